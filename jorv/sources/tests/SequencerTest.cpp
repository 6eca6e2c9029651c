// The pattern sequencer against a running transport: where notes start and end in frames,
// with latency, pre-roll, loop lengths, fills, follow patterns with their phase tags and
// chases, held-note limits, and the hand-back of every pattern it lets go.
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/sources/Sequencer.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace jorv {
namespace {

constexpr double kFpb = 24000.0; // 120 BPM at 48 kHz

using PatternPtr = std::shared_ptr<const Pattern>;

PatternPtr makePattern(std::vector<Note> notes, double lengthBeats = 4.0)
{
    auto p = std::make_shared<Pattern>();
    p->notes = std::move(notes);
    p->lengthBeats = lengthBeats;
    return p;
}

struct Event {
    std::int64_t frame; // absolute
    int note;
    bool operator==(const Event&) const = default;
};

std::int64_t frameOf(double beat)
{
    return static_cast<std::int64_t>(std::llround(beat * kFpb));
}

// A transport at 120 BPM and one playing synth player whose sequencer is clocked block by
// block the way the engine does it.
struct Rig {
    Transport transport;
    PlayerState state;
    Sequencer seq;
    int latency = 0;
    std::vector<double> origins = std::vector<double>(24, std::numeric_limits<double>::quiet_NaN());
    std::vector<Event> hits;
    std::vector<Event> ends;
    std::vector<float> velocities;
    int lastHitCount = 0;

    Rig()
    {
        transport.prepare(48000.0);
        transport.setBpm(120.0);
        transport.setPlaying(true);
        state.mode.set(static_cast<int>(PlayMode::Synth));
        state.playState.set(2);
        state.startBeat.set(0.0);
        // Clocking blocks never allocates: the records have room in advance.
        hits.reserve(4096);
        ends.reserve(4096);
        velocities.reserve(4096);
    }

    // Runs one block of n frames; returns the number of hits.
    int block(int n = 256)
    {
        transport.beginBlock();
        seq.syncPattern(state);
        seq.flushRetired(state);
        const std::int64_t start = transport.position.load();
        origins[static_cast<std::size_t>(state.id)] = state.playState.get() == 2 ? state.startBeat.get() : NAN;
        Sequencer::Hit h[32];
        const int count
            = seq.notesStartingIn(transport, state, start, n, h, 32, latency, PhaseOrigins {origins.data(), 24});
        for (int k = 0; k < count; ++k) {
            EXPECT_GE(h[k].offset, 0);
            EXPECT_LT(h[k].offset, n);
            hits.push_back({start + h[k].offset, h[k].note});
            velocities.push_back(h[k].velocity);
        }
        Sequencer::EndHit e[32];
        const int endCount = seq.noteEndsIn(transport, state, start, n, e, 32);
        for (int k = 0; k < endCount; ++k)
            ends.push_back({start + e[k].offset, e[k].note});
        transport.advance(n);
        lastHitCount = count;
        return count;
    }

    void runBlocks(int count, int n = 256)
    {
        for (int k = 0; k < count; ++k)
            block(n);
    }

    // Blocks until the transport reaches `frame`.
    void runTo(std::int64_t frame, int n = 256)
    {
        while (transport.position.load() < frame)
            block(static_cast<int>(std::min<std::int64_t>(n, frame - transport.position.load())));
    }

    std::vector<Event> hitsOf(int note) const
    {
        std::vector<Event> out;
        for (const Event& e : hits)
            if (e.note == note)
                out.push_back(e);
        return out;
    }
    std::vector<Event> endsOf(int note) const
    {
        std::vector<Event> out;
        for (const Event& e : ends)
            if (e.note == note)
                out.push_back(e);
        return out;
    }
};

TEST(Sequencer, APatternLoopsFromTheTopWithEveryHitOnItsFrame)
{
    for (int blockFrames : {256, 333, 1000}) {
        SCOPED_TRACE(blockFrames);
        Rig rig;
        rig.state.patterns.push(makePattern({{0.0, 1.0, 10, 0.8f}, {1.5, 0.25, 11, 2.0f}}));
        rig.runTo(frameOf(12.0), blockFrames);
        EXPECT_EQ(rig.hitsOf(10), (std::vector<Event> {{0, 10}, {96000, 10}, {192000, 10}}));
        EXPECT_EQ(rig.hitsOf(11), (std::vector<Event> {{36000, 11}, {132000, 11}, {228000, 11}}));
        EXPECT_EQ(rig.endsOf(10), (std::vector<Event> {{24000, 10}, {120000, 10}, {216000, 10}}));
        EXPECT_EQ(rig.endsOf(11), (std::vector<Event> {{42000, 11}, {138000, 11}, {234000, 11}}));
        EXPECT_FLOAT_EQ(rig.velocities[0], 0.8f);
        EXPECT_FLOAT_EQ(rig.velocities[1], 1.0f) << "velocities are clamped to 0-1";
    }
}

TEST(Sequencer, TheFirstHitOfAPatternPlayedFromTheTopIsAtOffsetZero)
{
    Rig rig;
    rig.state.patterns.push(makePattern({{0.0, 1.0, 3, 1.0f}}));
    ASSERT_EQ(rig.block(), 1);
    EXPECT_EQ(rig.hits[0], (Event {0, 3}));
    EXPECT_DOUBLE_EQ(rig.seq.beatReadout, 0.0);
    EXPECT_DOUBLE_EQ(rig.seq.barReadout, 0.0);
}

// Starts are scanned ahead by the latency so that they sound on their beat once the source's
// latency has passed; ends keep their own time.
TEST(Sequencer, StartsArriveEarlyByTheLatencyWhileEndsKeepTheirTime)
{
    for (int blockFrames : {256, 300}) {
        SCOPED_TRACE(blockFrames);
        Rig rig;
        rig.latency = 1000;
        rig.state.patterns.push(makePattern({{1.0, 0.5, 4, 1.0f}, {2.0, 1.0, 5, 1.0f}}));
        rig.runTo(frameOf(8.0), blockFrames);
        EXPECT_EQ(rig.hitsOf(4), (std::vector<Event> {{24000 - 1000, 4}, {120000 - 1000, 4}}));
        EXPECT_EQ(rig.endsOf(4), (std::vector<Event> {{36000, 4}, {132000, 4}}));
        EXPECT_EQ(rig.hitsOf(5), (std::vector<Event> {{48000 - 1000, 5}, {144000 - 1000, 5}}));
        EXPECT_EQ(rig.endsOf(5), (std::vector<Event> {{72000, 5}, {168000, 5}}));
    }
}

TEST(Sequencer, APlayerStartedInPreRollGetsItsFirstHitOnTheExactFrameOfBeatZero)
{
    Rig rig;
    rig.state.playState.set(0);
    rig.state.patterns.push(makePattern({{0.0, 1.0, 1, 1.0f}, {1.0, 1.0, 2, 1.0f}}));
    rig.runTo(frameOf(3.0), 333);
    // One beat before the bar line the player is made to play from bar 1.
    rig.state.startBeat.set(4.0);
    rig.state.playState.set(2);
    std::vector<double> readouts;
    while (rig.transport.position.load() < frameOf(6.0)) {
        const std::int64_t start = rig.transport.position.load();
        rig.block(333);
        if (start + 333 <= frameOf(4.0))
            EXPECT_DOUBLE_EQ(rig.seq.beatReadout, -1.0) << "no readout before the block holding beat 0";
        else if (start <= frameOf(4.0))
            EXPECT_DOUBLE_EQ(rig.seq.barReadout, 0.0);
    }
    ASSERT_FALSE(rig.hits.empty());
    EXPECT_EQ(rig.hits[0], (Event {frameOf(4.0), 1}));
    EXPECT_EQ(rig.hitsOf(2), (std::vector<Event> {{frameOf(5.0), 2}}));
}

// A start that the latency-shifted window has already passed: the notes it missed sound at
// once, at the first frame, and the rest keep their places.
TEST(Sequencer, NotesAStartMissedUnderLatencySoundAtOnce)
{
    Rig rig;
    rig.latency = 24000; // a whole beat
    rig.state.startBeat.set(0.5); // the player's beat 0 is half a beat ahead of the block
    rig.state.patterns.push(makePattern({{0.25, 0.1, 1, 1.0f}, {0.75, 0.1, 2, 1.0f}, {3.0, 0.1, 3, 1.0f}}));
    rig.block(256);
    ASSERT_EQ(rig.hitsOf(1).size(), 1u);
    EXPECT_EQ(rig.hitsOf(1)[0].frame, 0) << "missed: played at once";
    rig.runTo(frameOf(4.0));
    EXPECT_EQ(rig.hitsOf(2), (std::vector<Event> {{frameOf(0.75 + 0.5) - 24000, 2}}));
    EXPECT_EQ(rig.hitsOf(3), (std::vector<Event> {{frameOf(3.5) - 24000, 3}}));
}

struct LoopCase {
    const char* name;
    int seqLengthX100;
    int loopStartX100;
    double patternBeats;
    std::vector<double> expectedBeats; // of note 7 within the first 16 beats
};

TEST(Sequencer, LoopLengthAndLoopStartFollowThePlayersSettings)
{
    // Notes at beats 0 (note 7) and 5 (note 8) of the pattern.
    const std::vector<LoopCase> cases {
        {"pattern's own 8 beats", 0, 0, 8.0, {0.0, 8.0}},
        {"short patterns count as 4 beats", 0, 0, 2.0, {0.0, 4.0, 8.0, 12.0}},
        {"half a bar", 50, 0, 8.0, {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0}},
        {"loop start ignored without a length", 0, 100, 8.0, {0.0, 8.0}},
        {"loop from beat 4 for a bar", 100, 100, 8.0, {}},
        {"two bars from bar 0", 200, 0, 16.0, {0.0, 8.0}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.state.seqLengthBarsX100.set(c.seqLengthX100);
        rig.state.loopStartBarsX100.set(c.loopStartX100);
        rig.state.patterns.push(makePattern({{0.0, 0.1, 7, 1.0f}, {5.0, 0.1, 8, 1.0f}}, c.patternBeats));
        rig.runTo(frameOf(16.0));
        std::vector<Event> expected;
        for (double b : c.expectedBeats)
            expected.push_back({frameOf(b), 7});
        EXPECT_EQ(rig.hitsOf(7), expected);
    }

    // A loop starting at beat 4 of the pattern plays its note at beat 5 one beat into each pass.
    Rig rig;
    rig.state.seqLengthBarsX100.set(100);
    rig.state.loopStartBarsX100.set(100);
    rig.state.patterns.push(makePattern({{0.0, 0.1, 7, 1.0f}, {5.0, 0.1, 8, 1.0f}}, 8.0));
    rig.runTo(frameOf(12.0));
    EXPECT_EQ(rig.hitsOf(8), (std::vector<Event> {{frameOf(1.0), 8}, {frameOf(5.0), 8}, {frameOf(9.0), 8}}));
    EXPECT_DOUBLE_EQ(rig.seq.beatReadout, std::fmod(12.0 - 256.0 / kFpb, 4.0) + 4.0)
        << "the readout counts pattern beats from the loop start";
}

TEST(Sequencer, AZeroLengthNoteEndsOneFrameAfterItStarts)
{
    Rig rig;
    // The second note starts on the last frame of a 256-frame block.
    const double lastFrame = 255.0 / kFpb;
    rig.state.patterns.push(makePattern({{1.0, 0.0, 1, 1.0f}, {lastFrame, 0.0, 2, 1.0f}, {2.0, -3.0, 3, 1.0f}}));
    rig.runTo(frameOf(4.0));
    EXPECT_EQ(rig.hitsOf(1), (std::vector<Event> {{24000, 1}}));
    EXPECT_EQ(rig.endsOf(1), (std::vector<Event> {{24001, 1}}));
    EXPECT_EQ(rig.hitsOf(2), (std::vector<Event> {{255, 2}}));
    EXPECT_EQ(rig.endsOf(2), (std::vector<Event> {{256, 2}})) << "in the next block";
    EXPECT_EQ(rig.endsOf(3), (std::vector<Event> {{48001, 3}})) << "a negative length plays as zero";
}

TEST(Sequencer, AtMostThirtyTwoHitsPerBlockAndTheDroppedOnesNeverEnd)
{
    Rig rig;
    std::vector<Note> notes;
    for (int k = 0; k < 40; ++k)
        notes.push_back({0.0, 0.5, k, 1.0f});
    rig.state.patterns.push(makePattern(notes));
    EXPECT_EQ(rig.block(), 32);
    rig.runTo(frameOf(1.0));
    EXPECT_EQ(rig.ends.size(), 16u) << "sixteen of the 32 were held; the rest were forgotten";
    for (const Event& e : rig.ends)
        EXPECT_LT(e.note, 32);
}

TEST(Sequencer, ASeventeenthHeldNoteReplacesTheOneThatEndsFirst)
{
    Rig rig;
    std::vector<Note> notes;
    for (int k = 0; k < Sequencer::kMaxHeld + 1; ++k)
        notes.push_back({0.0, k == 1 ? 0.05 : 0.1 * (k + 1), k, 1.0f}); // note 1 ends first
    rig.state.patterns.push(makePattern(notes));
    rig.block();
    EXPECT_EQ(rig.seq.heldCount, Sequencer::kMaxHeld);
    rig.runTo(frameOf(3.5));
    EXPECT_EQ(rig.ends.size(), static_cast<std::size_t>(Sequencer::kMaxHeld));
    EXPECT_TRUE(rig.endsOf(1).empty()) << "the earliest-ending note was forgotten";
    EXPECT_EQ(rig.endsOf(16), (std::vector<Event> {{frameOf(1.7), 16}}));
}

TEST(Sequencer, ARetriggeredPitchEndsItsOldNoteWhereTheNewOneStarts)
{
    Rig rig;
    rig.state.patterns.push(makePattern({{0.0, 3.0, 5, 1.0f}, {1.0, 0.5, 5, 1.0f}}));
    rig.runTo(frameOf(4.0));
    EXPECT_EQ(rig.hitsOf(5), (std::vector<Event> {{0, 5}, {24000, 5}}));
    // The held note was re-used by the new one: one end, the new note's.
    EXPECT_EQ(rig.endsOf(5), (std::vector<Event> {{36000, 5}}));
}

// A fill replaces the pattern in its bar; its notes play within 0-4 beats and end at the bar's
// end at the latest. A second fill staged while the first plays takes the next bar.
TEST(Sequencer, FillsReplaceThePatternInTheirBars)
{
    Rig rig;
    std::vector<Note> everyBeat;
    for (int b = 0; b < 4; ++b)
        everyBeat.push_back({static_cast<double>(b), 0.5, 1, 1.0f});
    rig.state.patterns.push(makePattern(everyBeat));
    rig.state.fillBar.set(5);
    rig.state.fills.push(makePattern({{0.5, 10.0, 2, 1.0f}, {2.0, 0.5, 3, 1.0f}, {4.0, 0.5, 9, 1.0f}}));
    rig.runTo(frameOf(21.0));
    // During bar 5 a second fill is staged for bar 6.
    rig.state.fillBar.set(6);
    rig.state.fills.push(makePattern({{1.0, 0.5, 4, 1.0f}}));
    rig.runTo(frameOf(32.0));

    std::vector<Event> pattern;
    for (int b = 0; b < 32; ++b)
        if (b < 20 || b >= 28)
            pattern.push_back({frameOf(b), 1});
    EXPECT_EQ(rig.hitsOf(1), pattern) << "the pattern is silent in the fill bars";
    EXPECT_EQ(rig.hitsOf(2), (std::vector<Event> {{frameOf(20.5), 2}}));
    EXPECT_EQ(rig.endsOf(2), (std::vector<Event> {{frameOf(24.0), 2}})) << "cut at the bar's end";
    EXPECT_EQ(rig.hitsOf(3), (std::vector<Event> {{frameOf(22.0), 3}}));
    EXPECT_TRUE(rig.hitsOf(9).empty()) << "fill notes outside 0-4 beats never play";
    EXPECT_EQ(rig.hitsOf(4), (std::vector<Event> {{frameOf(25.0), 4}}));
    EXPECT_EQ(rig.seq.fillFrom, -1) << "the window closed after its last bar";
}

// Follow patterns take over at their bar with the phase their tag asks for.
TEST(Sequencer, AFollowLandsOnItsBarInThePhaseItsTagAsksFor)
{
    struct Case {
        int tag;
        int firstNote; // the follow's note heard at the landing
    };
    // The player started one beat into the song; the follow lands on song bar 8 (beat 32),
    // which is player beat 31. Another player (slot 3) started on song beat 2.
    for (const Case& c : {Case {-2, 0}, Case {-1, 3}, Case {3, 2}}) {
        SCOPED_TRACE(c.tag);
        Rig rig;
        rig.state.startBeat.set(1.0);
        rig.origins[3] = 2.0;
        rig.state.patterns.push(makePattern({{0.0, 0.5, 40, 1.0f}}));
        rig.state.followTag.set(c.tag);
        rig.state.followBar.set(8);
        rig.state.follows.push(
            makePattern({{0.0, 0.5, 0, 1.0f}, {1.0, 0.5, 1, 1.0f}, {2.0, 0.5, 2, 1.0f}, {3.0, 0.5, 3, 1.0f}}));
        rig.runTo(frameOf(36.0));
        const auto old = rig.hitsOf(40);
        ASSERT_FALSE(old.empty());
        EXPECT_LT(old.back().frame, frameOf(32.0)) << "the old pattern stops at the landing";
        std::vector<Event> after;
        for (const Event& e : rig.hits)
            if (e.frame >= frameOf(32.0))
                after.push_back(e);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[0], (Event {frameOf(32.0), c.firstNote}));
        EXPECT_NE(rig.seq.playing, nullptr) << "promoted in the block after the landing";
        EXPECT_EQ(rig.seq.lastFollowBar, 8);
    }
}

TEST(Sequencer, ALongNoteIsCutAtTheLandingUnlessTheFollowHasItThere)
{
    // The old pattern holds note 9 from beat 30 to 38 across the landing at bar 8.
    const PatternPtr old = makePattern({{30.0, 8.0, 9, 1.0f}}, 64.0);
    struct Case {
        const char* name;
        PatternPtr follow;
        bool returnToPattern; // an empty follow staged by a scene
        std::int64_t end;
        std::size_t hitsOf9;
    };
    const std::vector<Case> cases {
        {"a different note", makePattern({{0.0, 1.0, 1, 1.0f}}), false, frameOf(32.0), 1},
        {"a follow without notes", makePattern({}), false, frameOf(32.0), 1},
        {"the same note at another time", makePattern({{1.0, 1.0, 9, 1.0f}}), false, frameOf(32.0), 3},
        {"the same note in the same place", makePattern({{14.0, 8.0, 9, 1.0f}}, 16.0), false, frameOf(38.0), 1},
        {"back to the pattern, which holds the note", nullptr, true, frameOf(38.0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.state.patterns.push(PatternPtr(old));
        if (c.returnToPattern) {
            ASSERT_TRUE(rig.seq.stageFollow(rig.state, nullptr, -2, 8));
            EXPECT_EQ(rig.state.followBar.get(), 8);
            EXPECT_EQ(rig.state.followTag.get(), -2);
        } else {
            rig.state.followTag.set(-2);
            rig.state.followBar.set(8);
            rig.state.follows.push(PatternPtr(c.follow));
        }
        rig.runTo(frameOf(40.0));
        ASSERT_FALSE(rig.endsOf(9).empty());
        EXPECT_EQ(rig.endsOf(9)[0].frame, c.end);
        EXPECT_EQ(rig.hitsOf(9).size(), c.hitsOf9) << "a kept note is not started again";
    }
}

TEST(Sequencer, AFollowLandingInsideANoteStartsThatNoteAtTheLanding)
{
    // Landing on bar 9 (beat 36): the follow's note from its beat 3 to 5 is sounding there.
    for (int blockFrames : {256, 333}) {
        SCOPED_TRACE(blockFrames);
        Rig rig;
        rig.state.patterns.push(makePattern({{0.0, 0.25, 40, 1.0f}}));
        rig.state.followTag.set(-2);
        rig.state.followBar.set(9);
        rig.state.follows.push(makePattern({{3.0, 2.0, 6, 0.7f}, {2.0, 4.0, 7, 1.0f}, {4.0, 0.5, 8, 1.0f}}, 8.0));
        rig.runTo(frameOf(40.0), blockFrames);
        ASSERT_FALSE(rig.hitsOf(6).empty());
        EXPECT_EQ(rig.hitsOf(6)[0], (Event {frameOf(36.0), 6})) << "chased at the landing";
        EXPECT_EQ(rig.endsOf(6)[0], (Event {frameOf(37.0), 6})) << "ends where the note ends";
        EXPECT_EQ(rig.hitsOf(7)[0], (Event {frameOf(36.0), 7}));
        EXPECT_EQ(rig.hitsOf(8)[0], (Event {frameOf(36.0), 8})) << "starts right at the landing";
        EXPECT_EQ(rig.hitsOf(8).size(), 1u) << "a note starting at the landing is not chased as well";
    }
}

TEST(Sequencer, AFollowTakenAtOnceReplacesThePatternWithoutWaitingForItsBar)
{
    Rig rig;
    rig.state.patterns.push(makePattern({{0.0, 0.5, 1, 1.0f}}));
    auto follow = makePattern({{0.0, 0.5, 2, 1.0f}});
    rig.state.followBar.set(100);
    rig.state.follows.push(PatternPtr(follow));
    rig.block();
    EXPECT_EQ(rig.seq.follow, follow);
    rig.seq.takeFollowNow(rig.state);
    EXPECT_EQ(rig.seq.playing, follow);
    EXPECT_FALSE(rig.seq.followStaged);
    EXPECT_EQ(rig.seq.lastFollowBar, 100);
    rig.runTo(frameOf(8.0));
    EXPECT_EQ(rig.hitsOf(2), (std::vector<Event> {{frameOf(4.0), 2}}));
}

TEST(Sequencer, StoppedOrNonPlayingPlayersAndLoopPlayersWithoutRollPlayNothing)
{
    struct Case {
        const char* name;
        int mode;
        bool roll;
        int playState;
        bool transportPlaying;
        bool plays;
    };
    for (const Case& c :
        {Case {"synth playing", 3, false, 2, true, true}, Case {"armed", 3, false, 1, true, false},
            Case {"transport stopped", 3, false, 2, false, false}, Case {"loop without roll", 0, false, 2, true, false},
            Case {"loop with roll", 0, true, 2, true, true}, Case {"one-shot", 1, false, 2, true, true}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.state.mode.set(c.mode);
        rig.state.loopFollowsRoll.set(c.roll);
        rig.state.playState.set(static_cast<std::uint8_t>(c.playState));
        if (!c.transportPlaying)
            rig.transport.setPlaying(false);
        rig.state.patterns.push(makePattern({{0.0, 0.5, 1, 1.0f}}));
        rig.runBlocks(400);
        EXPECT_EQ(!rig.hits.empty(), c.plays);
        if (!c.plays)
            EXPECT_DOUBLE_EQ(rig.seq.beatReadout, -1.0);
    }
}

TEST(Sequencer, APositionResetForgetsHeldNotesAndTheFillWindowButKeepsThePatterns)
{
    Rig rig;
    auto p = makePattern({{0.0, 3.0, 1, 1.0f}});
    rig.state.patterns.push(PatternPtr(p));
    rig.state.fillBar.set(0);
    rig.state.fills.push(makePattern({{2.0, 0.5, 2, 1.0f}}));
    rig.block();
    EXPECT_EQ(rig.seq.fillFrom, 0);
    rig.seq.resetPosition();
    EXPECT_EQ(rig.seq.heldCount, 0);
    EXPECT_EQ(rig.seq.fillFrom, -1);
    EXPECT_FALSE(rig.seq.started);
    EXPECT_EQ(rig.seq.pattern, p);
    EXPECT_NE(rig.seq.fill, nullptr);
}

TEST(Sequencer, CuttingHeldNotesEndsThemThereButNeverOnTheirOwnNoteOnFrame)
{
    Rig rig;
    rig.state.patterns.push(makePattern({{0.0, 4.0, 1, 1.0f}, {1.0, 4.0, 2, 1.0f}}, 8.0));
    rig.runTo(frameOf(1.25));
    rig.seq.cutHeld(1.5);
    rig.seq.cutHeld(0.0); // no note straddles its start
    rig.runTo(frameOf(6.0));
    EXPECT_EQ(rig.endsOf(1), (std::vector<Event> {{frameOf(1.5), 1}}));
    EXPECT_EQ(rig.endsOf(2), (std::vector<Event> {{frameOf(1.5), 2}}));

    // A cut a fraction of a frame after a note started, in the block that started it.
    Rig same;
    same.state.patterns.push(makePattern({{100.0 / kFpb, 4.0, 3, 1.0f}}));
    same.transport.beginBlock();
    same.seq.syncPattern(same.state);
    Sequencer::Hit h[32];
    ASSERT_EQ(same.seq.notesStartingIn(same.transport, same.state, 0, 256, h, 32, 0, {}), 1);
    EXPECT_EQ(h[0].offset, 100);
    same.seq.cutHeld(100.2 / kFpb);
    Sequencer::EndHit e[32];
    ASSERT_EQ(same.seq.noteEndsIn(same.transport, same.state, 0, 256, e, 32), 1);
    EXPECT_EQ(e[0].offset, 101);
}

// Patterns let go of go back through the retire ring; with no room they wait where they are.
// Nothing is ever freed on the audio thread.
TEST(Sequencer, ReplacedPatternsGoBackThroughTheRetireRingAndNothingIsFreedMeanwhile)
{
    Rig rig;
    std::vector<std::weak_ptr<const Pattern>> made;
    const auto fresh = [&](int note) {
        auto p = makePattern({{0.0, 0.5, note, 1.0f}});
        made.push_back(p);
        return p;
    };
    // The retire ring is full: nothing can be let go beyond the parking places.
    for (std::size_t k = 0; k < decltype(rig.state.patternRetire)::capacity(); ++k)
        ASSERT_TRUE(rig.state.patternRetire.push(makePattern({})));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(rig.state.patterns.push(fresh(k)));
    ASSERT_TRUE(rig.state.fills.push(fresh(10)));
    ASSERT_TRUE(rig.state.follows.push(fresh(20)));
    PatternPtr extra = fresh(30);

    const test::HeapCounts heap = test::heapOpsDuring([&] {
        for (int k = 0; k < 4; ++k)
            rig.block();
        rig.seq.takeFollowNow(rig.state);
        EXPECT_FALSE(rig.seq.stagePattern(rig.state, std::move(extra)));
    });
    EXPECT_TRUE(heap.clean()) << heap.allocations << " allocations, " << heap.frees << " frees";
    EXPECT_NE(extra, nullptr) << "refused: the caller still holds it";
    EXPECT_FALSE(rig.state.patterns.empty()) << "the third pattern waits in its ring";
    for (const auto& w : made)
        EXPECT_FALSE(w.expired());

    // The message thread drains the ring; in later blocks everything comes back.
    std::vector<PatternPtr> back;
    const auto drain = [&] {
        PatternPtr p;
        while (rig.state.patternRetire.pop(p))
            back.push_back(std::move(p));
    };
    for (int round = 0; round < 4; ++round) {
        drain();
        rig.block();
    }
    EXPECT_TRUE(rig.state.patterns.empty());
    EXPECT_TRUE(rig.seq.stagePattern(rig.state, std::move(extra)));
    EXPECT_TRUE(rig.seq.stagePattern(rig.state, makePattern({})));
    rig.block();
    drain();
    back.clear();
    int alive = 0;
    for (const auto& w : made)
        alive += w.expired() ? 0 : 1;
    EXPECT_EQ(alive, 2) << "only the fill and the playing follow are still in use";
}

} // namespace
} // namespace jorv
