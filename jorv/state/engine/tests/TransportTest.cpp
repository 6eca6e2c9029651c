/*
 * Tests a transport that counts frames, maps them to beats through a list of tempo segments, and
 * takes play and tempo requests that land when a block begins. The usual path is a request through
 * setBpm or setPlaying, then beginBlock to apply it, then advance to move the position, after
 * which the atomics and lookups are checked. Play generation rises once per applied start, so the
 * tests use it to tell a restart from play simply going on. The single-threaded cases pin exact
 * numbers, while the last two run real threads to check that readers see a whole map and that a
 * start begins at frame 0.
 */
#include "jorv/state/engine/Transport.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using jorv::GridEvent;
using jorv::TempoSegment;
using jorv::Transport;

namespace {

// A transport prepared for 48 kHz, optionally at a given tempo (applied at frame 0).
std::unique_ptr<Transport> makeTransport(double bpm = 124.0, double rate = 48000.0)
{
    auto t = std::make_unique<Transport>();
    t->prepare(rate);
    t->setBpm(bpm);
    // The tempo request waits until a block begins. The position is still 0 here, so the change
    // replaces the first segment and the map keeps a single one.
    t->beginBlock();
    return t;
}

// One played block of the audio host's calling order.
void runBlock(Transport& t, int frames)
{
    // beginBlock has to come first: it picks up a waiting start, and advance then counts the
    // frames. In the other order the first block after a start would not be counted.
    t.beginBlock();
    t.advance(frames);
}

} // namespace

TEST(Transport, FreshClockAt124)
{
    Transport t;
    t.prepare(48000.0);
    EXPECT_NEAR(t.framesPerBeat(), 60.0 * 48000.0 / 124.0, 1e-9);
    EXPECT_NEAR(t.framesPerBeat(), 23225.8, 0.01);
    EXPECT_NEAR(t.framesPerBar(), 4.0 * 60.0 * 48000.0 / 124.0, 1e-9);
    EXPECT_EQ(t.beatAt(0), 0.0);
    // A bar at 124 BPM is about 92903.23 frames, and the lookup gives the whole frame 92903.
    EXPECT_EQ(t.frameAtBar(1), 92903);
    EXPECT_EQ(t.bpm(), 124.0);
    EXPECT_EQ(t.segmentCount.load(), 1);
}

TEST(Transport, SampleRateOfZeroOrLessFallsBackTo48k)
{
    // NaN and infinity belong here too. Neither satisfies rate <= 0, so that comparison alone
    // would let them through and framesPerBeat would no longer be finite.
    for (double rate :
        {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Transport t;
        t.prepare(rate);
        EXPECT_EQ(t.sampleRate.load(), 48000.0) << rate;
        EXPECT_TRUE(std::isfinite(t.framesPerBeat())) << rate;
    }
    Transport t;
    t.prepare(44100.0);
    EXPECT_EQ(t.sampleRate.load(), 44100.0);
}

TEST(Transport, TempoRequestsAreClampedAndTheNewestWins)
{
    // Tempos are held to 40 to 300, infinities included. NaN neither changes the tempo nor cancels
    // an earlier request, so 100 followed by NaN still lands as 100.
    const struct {
        std::vector<double> requests;
        double expected;
    } cases[] = {
        {{20.0}, 40.0},
        {{500.0}, 300.0},
        {{90.0, 133.0}, 133.0}, // two requests before one block: only the second lands
        {{std::numeric_limits<double>::infinity()}, 300.0},
        {{-std::numeric_limits<double>::infinity()}, 40.0},
        {{100.0, std::numeric_limits<double>::quiet_NaN()}, 100.0}, // NaN is no request
        {{std::numeric_limits<double>::quiet_NaN()}, 124.0},
    };
    for (const auto& c : cases) {
        Transport t;
        t.prepare(48000.0);
        for (double r : c.requests)
            t.setBpm(r);
        EXPECT_EQ(t.bpm(), 124.0) << "nothing changes before the block";
        t.beginBlock();
        EXPECT_EQ(t.bpm(), c.expected);
        // Zero in pendingBpm stands for no waiting request, which lies outside the accepted tempo
        // range.
        EXPECT_EQ(t.pendingBpm.load(), 0.0) << "a request is applied once";
    }
}

TEST(Transport, ApplyBpmClampsAndIgnoresNaN)
{
    Transport t;
    t.prepare(48000.0);
    // applyBpm acts at once, without the pending request or a beginBlock, yet keeps the same
    // limits as setBpm.
    t.applyBpm(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(t.bpm(), 124.0);
    t.applyBpm(1e9);
    EXPECT_EQ(t.bpm(), 300.0);
}

TEST(Transport, TempoChangesAtOneFrameReplaceTheNewestSegment)
{
    Transport t;
    t.prepare(48000.0);
    t.setPositionFromHost(96000); // stopped somewhere other than the segment start
    t.setBpm(100.0);
    t.beginBlock();
    // The first segment starts at frame 0 and the position is 96000, so this change has to append.
    // The next one finds a segment already starting at 96000 and overwrites its tempo.
    ASSERT_EQ(t.segmentCount.load(), 2);
    t.setBpm(140.0);
    t.beginBlock();
    EXPECT_EQ(t.segmentCount.load(), 2) << "a second change at the same frame adds no segment";
    EXPECT_EQ(t.bpm(), 140.0);
    EXPECT_EQ(t.segment(1).startFrame, 96000);
    t.setBpm(140.0);
    t.beginBlock();
    EXPECT_EQ(t.segmentCount.load(), 2) << "an unchanged tempo changes nothing";
}

TEST(Transport, FullMapCollapsesToOneSegmentKeepingTheBeat)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    // The first pass starts play and leaves a request for frame 1000. Each later pass applies the
    // request before it, so the loop appends 510 segments and the beginBlock after it the 511th,
    // which with the first segment makes 512.
    for (int i = 0; i < 511; ++i) {
        runBlock(*t, 1000);
        t->setBpm(i % 2 ? 120.0 : 150.0);
    }
    t->beginBlock();
    ASSERT_EQ(t->segmentCount.load(), 512);
    // Moves off the newest segment's start; a change at the same frame would replace that segment
    // and never need room for another.
    t->advance(1000);

    const std::int64_t at = t->position.load();
    const double beatBefore = t->beatAt(at);
    // The request must differ from the current tempo, since an unchanged tempo leaves the map
    // alone and would not trigger the collapse.
    t->setBpm(t->bpm() == 120.0 ? 150.0 : 120.0);
    t->beginBlock();
    ASSERT_EQ(t->segmentCount.load(), 1);
    const TempoSegment s = t->segment(0);
    EXPECT_EQ(s.startFrame, at);
    // Exact equality is intended: the surviving segment starts at the beat the old map gave for
    // this frame, so the collapse causes no jump.
    EXPECT_EQ(s.startBeat, beatBefore);
    EXPECT_EQ(t->beatAt(at), beatBefore);
    // Earlier frames now extrapolate the one segment backwards.
    EXPECT_NEAR(t->beatAt(at - 2 * static_cast<std::int64_t>(t->framesPerBeat())), beatBefore - 2.0, 1e-9);
}

TEST(Transport, StartRewindsOnceStopFreezes)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    EXPECT_TRUE(t->playing.load()) << "the request reads true at once";
    runBlock(*t, 512);
    runBlock(*t, 512);
    EXPECT_EQ(t->position.load(), 1024);
    EXPECT_EQ(t->playGeneration.load(), 1);

    t->setPlaying(true); // already playing: nothing
    runBlock(*t, 512);
    EXPECT_EQ(t->position.load(), 1536);
    EXPECT_EQ(t->playGeneration.load(), 1);

    t->setPlaying(false);
    // There is no beginBlock between the stop and this call, so advance itself has to notice that
    // play was stopped.
    t->advance(512);
    EXPECT_EQ(t->position.load(), 1536) << "a stop freezes the position at once";
    runBlock(*t, 512);
    EXPECT_EQ(t->position.load(), 1536);
    EXPECT_FALSE(t->playingThisBlock());
}

TEST(Transport, StartResetsTheMapToTheCurrentTempo)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    runBlock(*t, 4800);
    t->setBpm(90.0);
    runBlock(*t, 4800);
    ASSERT_EQ(t->segmentCount.load(), 2);
    // Stop and start both arrive before the next block, yet this still counts as a new start: the
    // position rewinds and the generation goes from 1 to 2.
    t->setPlaying(false);
    t->setPlaying(true);
    t->beginBlock();
    EXPECT_EQ(t->position.load(), 0);
    EXPECT_EQ(t->playOrigin.load(), 0);
    EXPECT_EQ(t->playGeneration.load(), 2);
    ASSERT_EQ(t->segmentCount.load(), 1);
    const TempoSegment s = t->segment(0);
    EXPECT_EQ(s.startFrame, 0);
    EXPECT_EQ(s.startBeat, 0.0);
    // A start keeps the newest tempo, 90, and not the 120 of the first segment. prepare does the
    // opposite.
    EXPECT_EQ(s.bpm, 90.0);
}

// A start that arrives after the engine looked at the play state, but before the block's
// advance, must not count that silent block as played.
TEST(Transport, StartArrivingMidBlockPlaysFromFrameZeroOfTheNextBlock)
{
    auto t = makeTransport(120.0);
    t->beginBlock();
    ASSERT_FALSE(t->playingThisBlock()); // the engine renders this block as stopped
    t->setPlaying(true); // lands mid-block, from another thread
    t->advance(512);
    EXPECT_EQ(t->position.load(), 0) << "the silent block does not advance the clock";
    EXPECT_EQ(t->playGeneration.load(), 0) << "the start lands at the next block";

    t->beginBlock();
    EXPECT_TRUE(t->playingThisBlock());
    EXPECT_EQ(t->position.load(), 0);
    EXPECT_EQ(t->playGeneration.load(), 1);
    t->advance(512);
    EXPECT_EQ(t->position.load(), 512);
}

TEST(Transport, RestartArrivingMidBlockRewindsAtTheNextBlock)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    runBlock(*t, 512);
    t->beginBlock();
    ASSERT_EQ(t->position.load(), 512);
    // The play state reads the same before and after this pair, so comparing it from block to
    // block would miss the restart. The generation shows that it was seen.
    t->setPlaying(false); // stop and start again inside one block
    t->setPlaying(true);
    EXPECT_EQ(t->position.load(), 512) << "nothing moves inside the block";
    t->advance(512);
    t->beginBlock();
    EXPECT_EQ(t->position.load(), 0);
    EXPECT_EQ(t->playGeneration.load(), 2);
    EXPECT_TRUE(t->playingThisBlock());
}

TEST(Transport, StartAndStopBeforeABlockStillRewinds)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    runBlock(*t, 512);
    t->setPlaying(false);
    runBlock(*t, 512);
    t->setPlaying(true);
    t->setPlaying(false);
    // One beginBlock handles both requests: the start rewinds from 512 to 0, and the stop leaves
    // the block silent.
    t->beginBlock();
    EXPECT_FALSE(t->playingThisBlock());
    EXPECT_EQ(t->position.load(), 0) << "the start happened, even if play stopped again";
    EXPECT_EQ(t->playGeneration.load(), 2);
}

// The offline bounce drives a private transport from one thread.
TEST(Transport, OfflineBounceOnOneThread)
{
    Transport t;
    t.prepare(44100.0);
    t.setBpm(100.0);
    t.setPlaying(true);
    t.beginBlock();
    EXPECT_TRUE(t.playingThisBlock());
    EXPECT_EQ(t.bpm(), 100.0);
    EXPECT_EQ(t.playGeneration.load(), 1);
    // The first beginBlock has already applied the tempo and the start, so all ten advances count:
    // 10 * 441 = 4410 frames. At 26460 frames per beat that is a sixth of a beat.
    for (int i = 0; i < 10; ++i) {
        t.advance(441);
        t.beginBlock();
    }
    EXPECT_EQ(t.position.load(), 4410);
    EXPECT_NEAR(t.beatAt(t.position.load()), 4410.0 / (60.0 * 44100.0 / 100.0), 1e-12);
}

TEST(Transport, PrepareRewindsButKeepsPlayAndTheFirstSegmentTempo)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    runBlock(*t, 1000);
    t->setBpm(150.0);
    runBlock(*t, 1000);
    ASSERT_EQ(t->segmentCount.load(), 2);
    t->prepare(96000.0);
    EXPECT_EQ(t->position.load(), 0);
    EXPECT_EQ(t->segmentCount.load(), 1);
    // The 150 BPM segment is dropped with the rest of the map, and 120 from the first segment
    // stays. At 96 kHz that gives 60 * 96000 / 120 = 48000 frames per beat.
    EXPECT_EQ(t->bpm(), 120.0) << "the tempo of the last reset, not the newest";
    EXPECT_TRUE(t->playing.load());
    EXPECT_EQ(t->playGeneration.load(), 1);
    EXPECT_EQ(t->framesPerBeat(), 48000.0);
}

TEST(Transport, GridCrossingsAt120)
{
    auto t = makeTransport(120.0);
    ASSERT_EQ(t->framesPerBeat(), 24000.0);
    GridEvent ev[32];

    // A beat on the block's first frame belongs to the block, at offset 0.
    ASSERT_EQ(t->gridCrossings(24000, 512, ev, 32), 1);
    EXPECT_EQ(ev[0].frameOffset, 0);
    EXPECT_EQ(ev[0].beat, 1);
    EXPECT_EQ(ev[0].bar, 0);
    EXPECT_FALSE(ev[0].downbeat);

    // 23488 + 512 = 24000, one past the block's last frame. The beat is left to the next block, so
    // adjoining blocks report it once.
    EXPECT_EQ(t->gridCrossings(23488, 512, ev, 32), 0) << "the block ends exactly at the beat";

    // Beat 4 falls on frame 96000, which is 256 frames into this block. Four beats make a bar, so
    // it opens bar 1.
    ASSERT_EQ(t->gridCrossings(95744, 512, ev, 32), 1);
    EXPECT_EQ(ev[0].frameOffset, 256);
    EXPECT_EQ(ev[0].beat, 4);
    EXPECT_EQ(ev[0].bar, 1);
    EXPECT_TRUE(ev[0].downbeat);

    ASSERT_EQ(t->gridCrossings(-96000, 512, ev, 32), 1);
    EXPECT_EQ(ev[0].frameOffset, 0);
    EXPECT_EQ(ev[0].beat, -4);
    EXPECT_EQ(ev[0].bar, -1);
    EXPECT_TRUE(ev[0].downbeat);

    // Beats -3 .. 0 from a block that spans them: floor bars and two's-complement downbeats.
    ASSERT_EQ(t->gridCrossings(-3 * 24000, 3 * 24000 + 1, ev, 32), 4);
    // Bars round down: beat -3 is in bar -1, where integer division towards zero would say 0. The
    // extra frame in the block length brings in beat 0, at offset 72000.
    const std::int64_t bars[] = {-1, -1, -1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].beat, -3 + i);
        EXPECT_EQ(ev[i].bar, bars[i]);
        EXPECT_EQ(ev[i].downbeat, i == 3);
        EXPECT_EQ(ev[i].frameOffset, i * 24000);
    }

    // The block holds beats 0 to 9, but the list stops at three. An empty block, a null list or no
    // room for events gives 0.
    EXPECT_EQ(t->gridCrossings(0, 24000 * 10, ev, 3), 3) << "at most maxEvents";
    EXPECT_EQ(t->gridCrossings(0, 0, ev, 32), 0);
    EXPECT_EQ(t->gridCrossings(0, 512, nullptr, 32), 0);
    EXPECT_EQ(t->gridCrossings(0, 512, ev, 0), 0);
}

TEST(Transport, NegativeFramesExtrapolateTheFirstSegment)
{
    auto t = makeTransport(120.0);
    EXPECT_EQ(t->beatAt(-96000), -4.0);
    EXPECT_EQ(t->barAt(-96000), -1);
    // One frame before the start is a tiny negative beat, and rounding down puts it in bar -1, not
    // bar 0.
    EXPECT_EQ(t->barAt(-1), -1);
    EXPECT_EQ(t->frameAtBeat(-4.0), -96000);
}

TEST(Transport, BarAtOrAfter)
{
    auto t = makeTransport(120.0);
    EXPECT_EQ(t->barAtOrAfter(96000), 1) << "a frame on a bar start is that bar";
    // One frame past a bar start already moves on to the next bar, while frame -1 rounds up to bar
    // 0.
    EXPECT_EQ(t->barAtOrAfter(96001), 2);
    EXPECT_EQ(t->barAtOrAfter(95999), 1);
    EXPECT_EQ(t->barAtOrAfter(0), 0);
    EXPECT_EQ(t->barAtOrAfter(-1), 0);
}

TEST(Transport, LookupsFollowTheSegmentOfTheFrameAndOfTheBeat)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    runBlock(*t, 48000); // two beats at 120
    t->setBpm(60.0);
    runBlock(*t, 48000); // one beat at 60
    EXPECT_EQ(t->beatAt(24000), 1.0);
    EXPECT_EQ(t->beatAt(48000), 2.0);
    EXPECT_EQ(t->beatAt(96000), 3.0);
    EXPECT_EQ(t->frameAtBeat(1.0), 24000);
    EXPECT_EQ(t->frameAtBeat(3.0), 96000);
    // Bar 1 is beat 4. Beat 2 falls at the tempo change on frame 48000, and the two beats left
    // take 48000 frames each at 60 BPM, giving 144000.
    EXPECT_EQ(t->frameAtBar(1), 48000 + 2 * 48000);
    EXPECT_EQ(t->framesPerBeat(), 48000.0);
    GridEvent ev[4];
    // The block is placed with the segment that holds its first frame.
    ASSERT_EQ(t->gridCrossings(47990, 20, ev, 4), 1);
    EXPECT_EQ(ev[0].frameOffset, 10);
    EXPECT_EQ(ev[0].beat, 2);
}

TEST(Transport, ExtremeInputsStayFiniteAndDefined)
{
    auto t = makeTransport(300.0, 1.0); // a tiny rate: many beats per frame
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const std::int64_t small = std::numeric_limits<std::int64_t>::min();
    EXPECT_TRUE(std::isfinite(t->beatAt(big)));
    EXPECT_TRUE(std::isfinite(t->beatAt(small)));
    (void)t->barAt(big);
    (void)t->barAt(small);
    (void)t->barAtOrAfter(big);
    // NaN matches no frame and gives 0. The calls with infinities and the largest bar have no
    // asserted result; they only have to return.
    EXPECT_EQ(t->frameAtBeat(std::numeric_limits<double>::quiet_NaN()), 0);
    (void)t->frameAtBeat(std::numeric_limits<double>::infinity());
    (void)t->frameAtBeat(-std::numeric_limits<double>::infinity());
    (void)t->frameAtBar(std::numeric_limits<std::int64_t>::max());
    GridEvent ev[32];
    const int n = t->gridCrossings(0, 100, ev, 32);
    EXPECT_EQ(n, 32) << "five beats per frame fill the list";
    // At 0.2 frames per beat several beats share one frame, so offsets may repeat but must not go
    // backwards.
    for (int i = 1; i < n; ++i)
        EXPECT_GE(ev[i].frameOffset, ev[i - 1].frameOffset);
    (void)t->gridCrossings(big - 1000, 512, ev, 32);
    (void)t->gridCrossings(small, 512, ev, 32);
}

TEST(Transport, BlockOperationsNeverTouchTheHeap)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    GridEvent ev[32];
    // The transport and the event array are set up outside the lambda, so only the block
    // operations are counted.
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int i = 0; i < 600; ++i) {
            // The first change comes in the block that starts play, at frame 0, and adds no
            // segment. The other 599 each land 256 frames after the one before.
            t->setBpm(i % 2 ? 120.0 : 121.0);
            t->beginBlock();
            (void)t->gridCrossings(t->position.load(), 256, ev, 32);
            (void)t->beatAt(t->position.load());
            (void)t->barAtOrAfter(t->position.load());
            t->advance(256);
        }
    });
    EXPECT_TRUE(counts.clean());
    // 599 changes at distinct frames: 511 appends fill the map, the 512th collapses it, 87 follow.
    EXPECT_EQ(t->segmentCount.load(), 88);
}

// The audio thread appends tempo segments and collapses the map while another thread keeps
// querying it. The tempo alternates between two values a hair apart, so every consistent map
// maps frame f to about f / 24000 beats; a segment read half-written does not.
TEST(Transport, ReadersOnOtherThreadsAlwaysSeeAConsistentMap)
{
    auto t = makeTransport(120.0);
    t->setPlaying(true);
    // Uses up the start before the threads exist, so the position does not rewind while the
    // readers work.
    t->beginBlock();
    std::atomic<bool> done {false};
    std::atomic<int> badBeats {0}, badFrames {0}, badMaps {0}, reads {0};

    std::atomic<int> readersStarted {0};
    std::thread audio([&] {
        // Waits for both readers, so that the map does not change before they are ready to query
        // it.
        while (readersStarted.load() < 2) { }
        // Many collapses of the map, and enough overlap with the readers to mean something.
        for (long i = 0; i < 50'000'000 && (i < 20000 || reads.load() < 20000); ++i) {
            // Each request differs from the current tempo, so nearly every block appends and the
            // map collapses once in 512 changes, about 39 times in 20000 blocks.
            t->setBpm(i % 2 ? 120.0 : 120.0000001);
            t->beginBlock();
            t->advance(997);
        }
        done.store(true);
    });

    auto reader = [&](unsigned seed) {
        std::mt19937_64 rng(seed);
        std::vector<TempoSegment> map(Transport::kMaxSegments);
        readersStarted.fetch_add(1);
        while (!done.load()) {
            const std::int64_t limit = t->position.load() + 100000;
            // Frames run from 50000 before zero to just under 50000 past the position read above,
            // so lookups also reach before the first segment and beyond the newest.
            const std::int64_t f = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(limit)) - 50000;
            const double beat = t->beatAt(f);
            // The two slopes differ by under 1e-9, so the map drifts by less than that share of
            // all the beats played (collapses carry the drift back to early frames); a torn
            // read is off by a whole segment, hundreds of frames.
            const double ideal = static_cast<double>(f) / 24000.0;
            const double played = static_cast<double>(t->position.load()) / 24000.0;
            // Written as a negated <= so that a NaN beat counts as bad; a plain > would be false
            // for NaN and let it pass.
            if (!(std::abs(beat - ideal) <= 1e-9 * (played + std::abs(ideal)) + 1e-9))
                badBeats.fetch_add(1);
            const double b = static_cast<double>(f) / 24000.0;
            // Two frames allow for rounding to whole frames, and the rest grows with the drift
            // between the two tempos.
            const double frameSlack = 2.0 + 1e-9 * static_cast<double>(t->position.load());
            if (static_cast<double>(std::llabs(t->frameAtBeat(b) - f)) > frameSlack)
                badFrames.fetch_add(1);

            const int count = t->copyTempoMap(map.data(), Transport::kMaxSegments);
            bool ok = count >= 1 && count <= Transport::kMaxSegments;
            for (int i = 1; ok && i < count; ++i) {
                const TempoSegment& prev = map[static_cast<std::size_t>(i - 1)];
                const TempoSegment& s = map[static_cast<std::size_t>(i)];
                const double expected = prev.startBeat
                    + static_cast<double>(s.startFrame - prev.startFrame) / (60.0 * 48000.0 / prev.bpm);
                // The start beat is recomputed from the previous segment and must match exactly,
                // so a copy that mixes segments from two states of the map shows up. Neighbours
                // must differ in tempo because an unchanged tempo adds no segment.
                ok = s.startFrame > prev.startFrame && s.startBeat == expected && s.bpm != prev.bpm;
            }
            if (!ok)
                badMaps.fetch_add(1);
            reads.fetch_add(1);
        }
    };
    std::thread r1(reader, 1u), r2(reader, 2u);
    // The audio thread is joined first because it sets done, which is what lets the readers leave
    // their loops.
    audio.join();
    r1.join();
    r2.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(badBeats.load(), 0);
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(badMaps.load(), 0);
}

// The host thread clocks blocks while the message thread presses play at a random moment:
// the first block that plays must start at frame 0 with the new generation.
TEST(Transport, StartFromAnotherThreadNeverStartsLate)
{
    for (int trial = 0; trial < 200; ++trial) {
        auto t = makeTransport(120.0);
        std::atomic<bool> go {false};
        // Plain variables are enough: the audio thread writes them and this thread reads them only
        // after join.
        std::int64_t firstPosition = -1;
        std::int32_t firstGeneration = -1;
        std::thread audio([&] {
            go.store(true);
            // The bound ends the thread even if the start is never seen; both values then stay -1
            // and the assertions fail.
            for (long block = 0; block < 100'000'000; ++block) {
                t->beginBlock();
                if (t->playingThisBlock()) {
                    firstPosition = t->position.load();
                    firstGeneration = t->playGeneration.load();
                    return;
                }
                t->advance(64);
            }
        });
        while (!go.load()) { }
        // Delays the press a little more in each trial, from no spins up to 7363, so it lands at
        // different points of a block. volatile keeps the empty loop from being optimised away.
        for (volatile int spin = 0; spin < trial * 37; spin = spin + 1) { }
        t->setPlaying(true);
        audio.join();
        ASSERT_EQ(firstPosition, 0) << "trial " << trial;
        ASSERT_EQ(firstGeneration, 1) << "trial " << trial;
    }
}
