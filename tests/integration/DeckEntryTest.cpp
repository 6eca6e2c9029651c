/*
 * Checks the exact frame at which a deck's song enters, and how jumps, drift, tempo changes,
 * regrids and stops alter it. An entry is first planned (pending), then armed, and then lands, at
 * the earliest one lead plus one block after the block that plans it. Most tests step a DeckRig
 * with a ramp song, where heard() gives the song frame at a transport frame; the launch tests run
 * clicks through the engine in DeckHost. When home bar 0 is played on beat 0, song and transport
 * frames are equal, which keeps the expected numbers short.
 */
#include "jorv/state/track/DeckStretchParams.h"
#include "tests/integration/DeckHost.h"

#include <gtest/gtest.h>

namespace jorv::test {
namespace {

using track::DeckCommand;
using track::TrackDeck;

constexpr auto kB = static_cast<std::int64_t>(kBeat);

TEST(DeckEntry, ALaunchedDeckEntersOnTheMasterBarFrameExactly)
{
    DeckHost h;
    ASSERT_TRUE(h.loadSong(clickSong(20 * 48000)));
    h.startTransport();
    h.run(10);
    h.ps().launchCommand.store(1); // launch on the next bar line: master bar 1
    const std::int64_t bar = 4 * kB;
    h.runUntil(bar + 4 * kB);
    EXPECT_EQ(h.firstSoundAt(), bar);
    // Every later click sits on its master beat.
    for (std::int64_t beat = 1; beat < 3; ++beat) {
        // Checking the frame before the click as well catches an entry that is off by a single
        // frame either way. Adding origin turns a transport frame into a frame of the recorded
        // output.
        const std::int64_t at = bar + beat * kB;
        EXPECT_GT(std::fabs(h.musicL(h.origin + at)), 0.2f) << beat;
        EXPECT_LT(std::fabs(h.musicL(h.origin + at - 1)), 0.05f) << beat;
    }
    const track::DeckView v = h.view();
    EXPECT_EQ(v.phase, 4);
    EXPECT_TRUE(v.playing);
    EXPECT_EQ(v.rate, 1.0);
    EXPECT_EQ(v.positionBar, 1);
    EXPECT_EQ(h.engine->droppedBlocks(), 0);
    // The deck in the engine has more latency than the rig's delay stretcher, so the exact entry
    // above does not rest on a short lead.
    EXPECT_GT(h.channel(DeckHost::kPlayer).deck.latencyFrames(), DeckRig::kLatency);
}

TEST(DeckEntry, ADeckLoadedWhileStoppedLinesUpWithTheStretcherThePoolHandsItLater)
{
    // The pool serves the player, so the deck builds no stretcher of its own: at its load it
    // holds none and states the fallback lead. Its stretcher, slower than that lead, arrives
    // while the deck rests; the engine launches the deck by its stated lead, so the song must
    // still enter on the master's bar.
    constexpr int kSlow = 12000; // beyond the fallback lead of 8192 + 8192 / 4 + fade10 + 64
    DeckHost h;
    // Set before the load, since it is at the load that the deck would otherwise build a
    // stretcher.
    h.ps().watched.set(true);
    ASSERT_TRUE(h.loadSong(clickSong(20 * 48000)));
    h.step();
    ASSERT_EQ(h.deck().spare, nullptr);
    // A delay stretcher is primed as it stands, as the pool hands its stretchers over.
    ASSERT_TRUE(
        h.ps().stretchers.push(delayStretchers<kSlow>(48000, track::deckStretchParams(h.ps(), 1.0, kRate, kRate))));
    h.step();
    EXPECT_NE(h.deck().spare, nullptr) << "taken while the deck rests";
    // 12000 + 3000 + 480 + 64 = 15544 frames, against 10784 for the fallback. A launch still using
    // the old figure would come 4760 frames short.
    EXPECT_EQ(h.deck().latencyFrames(), kSlow + kSlow / 4 + h.deck().fade10 + 64);
    EXPECT_FALSE(h.deck().busy(h.ps())) << "then it rests again";

    h.startTransport();
    h.run(10);
    h.ps().launchCommand.store(1); // master bar 1
    const std::int64_t bar = 4 * kB;
    h.runUntil(bar + 2 * kB);
    EXPECT_EQ(h.firstSoundAt(), bar) << "the click of the song's bar 0 on the master's bar";
    EXPECT_GT(std::fabs(h.musicL(h.origin + bar)), 0.2f);
    EXPECT_GT(std::fabs(h.musicL(h.origin + bar + kB)), 0.2f);
}

TEST(DeckEntry, APlayEventEntersWithTheHomesOffsetIntoItsBar)
{
    // Master bar 9, home two beats into song bar 3: the song enters at bar 9's third beat.
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000), 120.0, 0.0, 3));
    r.step();
    DeckCommand home;
    home.kind = DeckCommand::kSeek;
    home.value = 14 * 0.5; // beat 14: bar 3 plus two beats
    // Sent before the seek: with a bar snap, beat 14 would fall back to beat 12 and the two beats
    // under test would be lost.
    r.quantize(2);
    r.send(home);
    r.startTransport();
    r.runUntil(30 * kB);
    r.play(36.0);
    r.runUntil(40 * kB);
    // Bar 9 starts at beat 36, and the home's two beats are added to it. Song and master bars then
    // stay lined up: song beat 16 falls on master beat 40.
    const std::int64_t e = 38 * kB;
    // The fade's first frame has gain 0, so the first sound is one frame later.
    EXPECT_EQ(r.firstSoundAt(), e - r.deck.fade10 + 1) << "the entry fades in over the 10 ms before its frame";
    for (std::int64_t f : {e, e + 1, e + 777, e + kB})
        EXPECT_EQ(r.heard(f), static_cast<double>(f - e + 14 * kB)) << f;
    EXPECT_EQ(r.jumpsIn(e, 40 * kB), 0);
    const track::DeckView v = r.view();
    EXPECT_EQ(v.phase, 4);
    EXPECT_EQ(v.homeBar, 3);
}

TEST(DeckEntry, APlayWhoseBeatHasPassedEntersAtOnceAsIfItHadStartedOnThatBeat)
{
    DeckRig r;
    // Home bar 1 starts at song beat 4 and is played on master beat 4, so the expected song frame
    // is the transport frame itself.
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000), 120.0, 0.0, 1));
    r.startTransport();
    r.runUntil(10 * kB);
    const std::int64_t now = r.transport.position.load();
    r.play(4.0); // beat 4 lies well before the event's frame
    r.step();
    // The play is handled in the block starting at now, and this is the earliest entry that block
    // can plan.
    const std::int64_t e = now + r.deck.lead + r.block;
    r.runUntil(e + 4 * kB);
    // Home bar 1 started on master beat 4: song beat 4 sounds at master beat 4 and on.
    for (std::int64_t f : {e, e + 1, e + 5000})
        EXPECT_EQ(r.heard(f), static_cast<double>(f)) << f;
    EXPECT_EQ(r.heard(e - 1 - r.deck.fade10), -1.0);
}

TEST(DeckEntry, AJumpTooCloseToTheNextBarLandsOnTheBarAfter)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(60 * 48000)));
    r.startTransport();
    r.play(0.0);
    r.runUntil(8 * kB - 700); // closer to bar 2 than the planning lead
    ASSERT_EQ(r.view().phase, 4);
    const std::int64_t now = r.transport.position.load();
    // Guards the setup: with a shorter lead the jump could still make bar 2, and the checks below
    // would test something else.
    ASSERT_LT(8 * kB - now, r.deck.lead + r.block);
    r.send(DeckCommand::kJumpBar, 5);
    r.step();
    EXPECT_EQ(r.view().targetBar, 5);
    EXPECT_EQ(r.view().markKind, 1);
    r.runUntil(13 * kB);
    EXPECT_EQ(r.heard(8 * kB), static_cast<double>(8 * kB)) << "bar 2 still plays on";
    EXPECT_EQ(r.heard(12 * kB), static_cast<double>(20 * kB)) << "bar 3 of the master is song bar 5";
    EXPECT_EQ(r.heard(12 * kB + 100), static_cast<double>(20 * kB + 100));
    EXPECT_EQ(r.view().targetBar, track::kNoBar);
}

TEST(DeckEntry, DriftBeyondTenMillisecondsIsCorrectedAndLessIsLeftAlone)
{
    for (const double ms : {9.0, 11.0}) {
        SCOPED_TRACE(ms);
        DeckRig r;
        ASSERT_TRUE(r.loadSong(rampSong(30 * 48000)));
        r.startTransport();
        r.play(0.0);
        r.runUntil(6 * kB);
        ASSERT_TRUE(r.deck.locked);
        ASSERT_FALSE(r.deck.entry.pending);
        // Moves the sounding lane back by hand, 432 frames for 9 ms and 528 for 11 ms, on either
        // side of the 480 frames that make 10 ms.
        r.deck.lanes[static_cast<std::size_t>(r.deck.sounding)].playPos -= ms * 48.0;
        // Read before the step, because the correction is planned from the start of the block that
        // finds the drift.
        const std::int64_t now = r.transport.position.load();
        r.step();
        if (ms < 10.0) {
            EXPECT_FALSE(r.deck.entry.pending);
            continue;
        }
        ASSERT_TRUE(r.deck.entry.pending);
        EXPECT_EQ(r.deck.entry.kind, TrackDeck::kCorrect);
        EXPECT_EQ(r.deck.entry.entryFrame, now + r.deck.lead + r.block);
        r.runUntil(12 * kB);
        EXPECT_EQ(r.heard(11 * kB), static_cast<double>(11 * kB)) << "back on the master's beat";
    }
}

TEST(DeckEntry, AMasterTempoChangeRelocksAQuarterSecondAfterTheLastChangeAtAHalfBeat)
{
    DeckRig r(256, nullptr); // the program's own spectral stretchers
    ASSERT_TRUE(r.loadSong(rampSong(60 * 48000), 120.0));
    // Set before the start, so the first entry already has the rate 126 / 120 = 1.05 and no relock
    // is due.
    r.transport.setBpm(126.0);
    r.startTransport();
    r.play(0.0);
    ASSERT_TRUE(r.runUntilPhase(4));
    r.run(40);
    EXPECT_NEAR(r.view().rate, 126.0 / 120.0, 1e-12);
    EXPECT_FALSE(r.deck.entry.pending);

    r.transport.setBpm(124.0);
    r.run(20);
    // This second change arrives while the first still waits for its quarter second, so the wait
    // must begin again from here.
    r.transport.setBpm(128.0);
    r.step();
    // The step has already moved the transport on; one block back is the start of the block that
    // saw the new tempo.
    const std::int64_t changed = r.transport.position.load() - r.block;
    bool planned = false;
    for (int i = 0; i < 200 && !planned; ++i) {
        const std::int64_t now = r.transport.position.load();
        r.step();
        if (r.deck.entry.pending && r.deck.entry.kind == TrackDeck::kRelock) {
            planned = true;
            EXPECT_GE(now - changed, 12000) << "not before 250 ms have passed";
            // The deck looks at the time once a block, so the plan may come a little after 12000
            // frames, but within two blocks.
            EXPECT_LT(now - changed, 12000 + 2 * r.block);
            EXPECT_DOUBLE_EQ(r.deck.entry.entryBeat - std::floor(r.deck.entry.entryBeat), 0.5);
        }
    }
    EXPECT_TRUE(planned);
    ASSERT_TRUE(r.runUntilPhase(4));
    r.run(100);
    EXPECT_NEAR(r.view().rate, 128.0 / 120.0, 1e-12);
    for (float v : r.outL)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DeckEntry, StoppingWhileAnEntryIsArmedCancelsItAndFadesOverFiveMilliseconds)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000)));
    r.startTransport();
    r.play(0.0);
    r.runUntil(6 * kB);
    r.send(DeckCommand::kJumpBar, 4);
    for (int i = 0; i < 400 && !r.deck.entry.armed; ++i)
        r.step();
    ASSERT_TRUE(r.deck.entry.armed);
    r.stopEvent();
    // The stop takes effect at the start of the next block, so the fade is counted from this
    // frame.
    const std::int64_t at = r.transport.position.load();
    r.step();
    EXPECT_FALSE(r.deck.entry.pending);
    // The fade lasts 240 frames, so the gain is one half after 120. The ramp stores frame k as k +
    // 1, hence 121.
    EXPECT_NEAR(r.sampleAt(at + 120), 0.5f * static_cast<float>((at + 121) / kRampScale), 2e-6f);
    EXPECT_EQ(r.sampleAt(at + r.deck.fade5), 0.0f);
    // The fade ends inside the first block; the deck counts as stopped from the block after.
    r.step();
    EXPECT_FALSE(r.deck.isSounding());
    EXPECT_EQ(r.view().phase, 1);
    EXPECT_FALSE(r.view().playing);
    EXPECT_EQ(r.firstSoundAt(at + r.deck.fade5), -1);
}

TEST(DeckEntry, TwoDecksSharingAnEngineArmOneImmediateSpectralEntryPerBlock)
{
    DeckRig a, b;
    std::int32_t tokens = 1;
    // The counter is the number of starts still allowed in this block. A deck that arms an entry
    // takes one, and a deck that finds 0 keeps its entry pending.
    a.deck.setStartCounter(&tokens);
    b.deck.setStartCounter(&tokens);
    for (DeckRig* r : {&a, &b}) {
        ASSERT_TRUE(r->loadSong(rampSong(30 * 48000)));
        r->startTransport();
        r->play(0.0);
        r->runUntil(6 * kB);
        r->quantize(2);
        r->send(DeckCommand::kJumpBar, 3);
    }
    // One engine block: the counter is set once, then both decks run.
    tokens = 1;
    // The order decides who wins: a runs first and takes the only start, so b has to wait.
    a.step();
    b.step();
    EXPECT_TRUE(a.deck.entry.armed);
    EXPECT_FALSE(b.deck.entry.armed);
    EXPECT_TRUE(b.deck.entry.pending);
    // The next block's allowance goes to b, as a has nothing left to arm.
    tokens = 1;
    a.step();
    b.step();
    EXPECT_TRUE(b.deck.entry.armed || b.deck.phase == 4);
    EXPECT_EQ(tokens, 0);
}

TEST(DeckEntry, ARegridWhileLockedKeepsTheBarAndBeatCountOnTheNewGrid)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000)));
    r.startTransport();
    r.play(0.0);
    r.runUntil(5 * kB + kB / 2);
    DeckCommand g;
    g.kind = DeckCommand::kGrid;
    // The downbeat moves from 0 to 0.5 s, which is 24000 frames. Beat 8 of the new grid is
    // therefore song frame 9 * 24000.
    g.grid = {120.0, 0.5}; // every bar now starts one beat later in the song
    r.send(g);
    r.step();
    EXPECT_EQ(r.deck.entry.kind, TrackDeck::kEdit);
    // A step of 1.0 lets the edit enter on a whole beat and not wait for a bar line.
    EXPECT_EQ(r.deck.entry.step, 1.0);
    r.runUntil(10 * kB);
    EXPECT_EQ(r.heard(5 * kB + 100), static_cast<double>(5 * kB + 100)) << "the old grid until the next beat";
    EXPECT_EQ(r.heard(8 * kB + 100), static_cast<double>(9 * kB + 100)) << "master beat 8 is song beat 8 again";
    EXPECT_EQ(r.view().phase, 4);
    EXPECT_EQ(r.view().positionBar, 2);
}

TEST(DeckEntry, ASongWithoutAGridPlaysFreeThenGlidesAndLocksOnceItIsGridded)
{
    DeckRig r;
    // A tempo of 0 means no grid: the deck plays in phase 2 and has no beat or bar to show.
    ASSERT_TRUE(r.loadSong(rampSong(60 * 48000), 0.0));
    r.startTransport();
    r.play(0.0);
    ASSERT_TRUE(r.runUntilPhase(2));
    EXPECT_TRUE(std::isnan(r.view().positionBeat));
    EXPECT_EQ(r.view().positionBar, track::kNoBar);
    DeckCommand g;
    g.kind = DeckCommand::kGrid;
    g.grid = {120.0, 0.0};
    r.send(g);
    r.step();
    // Phase 3 is the glide towards the master's bars; phase 4 follows when the deck has locked.
    EXPECT_EQ(r.view().phase, 3);
    ASSERT_TRUE(r.runUntilPhase(4, 2000));
    EXPECT_TRUE(r.deck.locked);
    r.run(10);
    const std::int64_t f = r.transport.position.load() - 1000;
    // Free play may have put the song any number of bars away from the master, so only the place
    // within a bar of 96000 frames is compared.
    EXPECT_EQ(std::fmod(r.heard(f), 4.0 * kB), std::fmod(static_cast<double>(f), 4.0 * kB))
        << "song bars line up with master bars";
}

} // namespace
} // namespace jorv::test
