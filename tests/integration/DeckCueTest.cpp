/*
 * Sends cue, hot cue, seek and jump commands to a deck and checks where its home, loop and planned
 * start end up. A command takes effect when a later block runs, so the tests send, step, and then
 * read the view. DeckRig steps a deck by itself, while DeckHost runs it inside an engine with a
 * transport that can stop. The ramp songs hold their own frame numbers as sample values, so
 * heard() tells which song frame sounded at a transport frame.
 */
#include "tests/integration/DeckHost.h"

#include <gtest/gtest.h>

namespace jorv::test {
namespace {

using track::DeckCommand;
using track::TrackDeck;

// One beat is 24000 frames at 120 BPM and 48 kHz. It is a 64-bit integer like the transport's
// positions, so bar lines are exact frame numbers.
constexpr auto kB = static_cast<std::int64_t>(kBeat);
constexpr int kBarFrames = 4 * static_cast<int>(kBeat);

// Only queues the command: the cue is there once a block has run. On a stopped deck it also moves
// the home to the cue.
void setCue(DeckRig& r, double beat, double loopBars = 0.0)
{
    DeckCommand c;
    c.kind = DeckCommand::kSetCue;
    c.value = beat;
    c.loopBars = loopBars;
    r.send(c);
}

TEST(DeckCue, MovingTheHomeByBarsStaysInsideTheSong)
{
    // The home is held to bars 0 to L - 1: 6 + 5 = 11 becomes 9, and 6 - 9 = -3 becomes 0. The
    // transport stands still, so the jump moves the home itself and plans no entry.
    const struct {
        int from, by, expect;
    } cases[] = {{6, 3, 9}, {6, 5, 9}, {6, -4, 2}, {6, -9, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.by);
        DeckRig r;
        ASSERT_TRUE(r.loadSong(rampSong(10 * kBarFrames), 120.0, 0.0, c.from)); // L = 10
        r.send(DeckCommand::kJumpBars, c.by);
        r.step();
        EXPECT_EQ(r.view().homeBar, c.expect);
    }
}

TEST(DeckCue, AMoveByBarsInsideALoopKeepsTheWholeLoopInsideTheSong)
{
    // The start is held so that all four bars fit in the ten: 2 - 5 = -3 becomes 0, and 2 + 9 = 11
    // becomes 10 - 4 = 6. Holding only the start to the last bar would leave the end at 13.
    const struct {
        int by;
        double expectStartBar;
    } cases[] = {{-5, 0.0}, {9, 6.0}, {1, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        DeckRig r;
        ASSERT_TRUE(r.loadSong(rampSong(10 * kBarFrames)));
        r.startTransport();
        r.play(0.0);
        // Beat 9 is one beat into bar 2, so the loop has to reach back to the start of the bar it
        // was set in.
        r.runUntil(9 * kB);
        r.send(DeckCommand::kLoopIn, 0, 4.0); // bars 2 to 6
        r.step();
        ASSERT_EQ(r.view().loopStartBar, 2.0);
        r.send(DeckCommand::kJumpBars, c.by);
        // Beat 40 is more than one pass of four bars after the jump, so the position read below
        // has already wrapped at the moved loop's end.
        r.runUntil(40 * kB);
        const track::DeckView v = r.view();
        EXPECT_TRUE(v.loopShown);
        EXPECT_EQ(v.loopStartBar, c.expectStartBar);
        EXPECT_EQ(v.loopEndBar, c.expectStartBar + 4.0);
        EXPECT_GE(v.positionBar, static_cast<int>(c.expectStartBar));
        EXPECT_LT(v.positionBar, static_cast<int>(c.expectStartBar) + 4);
    }
}

TEST(DeckCue, ASeekOnAPlayingDeckJumpsToTheBarHoldingThatTime)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(20 * kBarFrames), 120.0, 0.3));
    r.startTransport();
    r.play(0.0);
    r.runUntil(2 * kB);
    r.send(DeckCommand::kSeek, 0, 12.3); // 24 beats after the first downbeat
    r.step();
    // (12.3 - 0.3) / 0.5 is 24 beats, bar 6. Forgetting the 0.3 s downbeat would give bar 6 too
    // (12.3 / 2 = 6.15), so it is the frame heard below, 590400 and not 576000, that proves the
    // offset is counted.
    EXPECT_EQ(r.view().targetBar, 6);
    EXPECT_EQ(r.view().markKind, 1);
    r.runUntil(8 * kB);
    // Song bar 6 starts at 12.3 s and lands on master bar 1.
    EXPECT_EQ(r.heard(4 * kB + 10), 12.3 * kRate + 10);
}

TEST(DeckCue, ASecondPressOfTheSameHotCueCancelsItsStartAndAnotherOneRetargetsIt)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(16 * kBarFrames)));
    r.startTransport();
    r.runUntil(kB / 2);
    r.send(DeckCommand::kHotCueJump, 3);
    r.step();
    EXPECT_TRUE(r.view().playing);
    // The state reads 2 for a start planned on a running master, 1 while it waits for a stopped
    // one and 0 after a cancel. hotCueBar counts in beats, so bar 1 reads 4.0.
    EXPECT_EQ(r.player.deck.hotCueStart.get(), 2);
    EXPECT_EQ(r.player.deck.hotCueBar.get(), 4.0) << "the start is planned for master bar 1";
    EXPECT_EQ(r.view().homeBar, 3);

    r.send(DeckCommand::kHotCueJump, 3);
    r.step();
    EXPECT_FALSE(r.view().playing);
    EXPECT_FALSE(r.deck.entry.pending);
    EXPECT_EQ(r.player.deck.hotCueStart.get(), 0);

    // Both presses come well before beat 4, so the second changes only which song bar enters, not
    // the master bar it enters on.
    r.send(DeckCommand::kHotCueJump, 2);
    r.step();
    r.send(DeckCommand::kHotCueJump, 5);
    r.step();
    EXPECT_TRUE(r.view().playing);
    EXPECT_EQ(r.view().homeBar, 5);
    r.runUntil(5 * kB);
    EXPECT_EQ(r.heard(4 * kB + 10), static_cast<double>(20 * kB + 10)) << "song bar 5 on master bar 1";
}

TEST(DeckCue, WithTheMasterStoppedAHotCueOnlyWaitsForTheMasterToStart)
{
    DeckHost h;
    ASSERT_TRUE(h.loadSong(clickSong(16 * kBarFrames)));
    h.step();
    h.send(DeckCommand::kHotCueJump, 2);
    h.step();
    EXPECT_EQ(h.ps().deck.hotCueStart.get(), 1);
    EXPECT_FALSE(h.view().playing);
    EXPECT_EQ(h.view().homeBar, 2);
    EXPECT_EQ(h.firstSound(), -1);

    h.startTransport();
    h.runUntil(2 * 4 * kB);
    EXPECT_EQ(h.ps().deck.hotCueStart.get(), 2) << "started with the master";
    EXPECT_TRUE(h.view().playing);
    EXPECT_EQ(h.view().phase, 4);
    EXPECT_GE(h.firstSoundAt(), 0);

    // The master stops: the deck stops and waits for the next start again.
    h.transport.setPlaying(false);
    h.run(4);
    EXPECT_EQ(h.ps().deck.hotCueStart.get(), 1);
    EXPECT_FALSE(h.view().playing);
}

TEST(DeckCue, CuePressOnAStoppedDeckSetsTheCueAtTheSnappedHome)
{
    // Snap 0 goes to bars, 1 to quarter beats and 2 leaves the home alone. Home 10 lies in the
    // middle of bar 2 and goes back to 8; home 10.3 is 41.2 sixteenths and goes to 41 of them,
    // 10.25.
    const struct {
        const char* what;
        int quantize;
        double cue, home, expect;
    } cases[] = {
        {"two beats past the cue, bar snap", 0, 8.0, 10.0, 8.0},
        {"a bar and a half past an earlier cue", 0, 0.0, 10.0, 8.0},
        {"sixteenth snap", 1, 0.0, 10.3, 10.25},
        {"no snap", 2, 0.0, 10.3, 10.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeckRig r;
        ASSERT_TRUE(r.loadSong(rampSong(16 * kBarFrames)));
        // The cue comes before the seek because setting it on a stopped deck moves the home there
        // too.
        setCue(r, c.cue);
        // The seek runs without a snap so the home lands exactly on the row's beat; the snap under
        // test is set only for the press.
        r.quantize(2);
        r.send(DeckCommand::kSeek, 0, c.home * 0.5);
        r.quantize(c.quantize);
        r.send(DeckCommand::kCuePress);
        r.step();
        const track::DeckView v = r.view();
        EXPECT_TRUE(v.cueSet);
        EXPECT_NEAR(v.cueBeat, c.expect, 1e-9);
        EXPECT_NEAR(v.homeBeat, c.expect, 1e-9);
        EXPECT_FALSE(v.playing) << "setting a cue does not play";
    }
}

TEST(DeckCue, HoldingTheCuePreviewsItAndReleasingGoesBackToIt)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(16 * kBarFrames)));
    setCue(r, 8.0);
    r.startTransport();
    r.quantize(2);
    r.send(DeckCommand::kCuePress);
    r.step();
    EXPECT_TRUE(r.view().cueHeld);
    EXPECT_TRUE(r.view().playing);
    r.run(20);
    EXPECT_EQ(r.view().positionBar, 2);
    EXPECT_GT(r.view().positionBeat, 8.0);
    r.send(DeckCommand::kCueRelease);
    r.run(2);
    const track::DeckView v = r.view();
    EXPECT_FALSE(v.cueHeld);
    EXPECT_FALSE(v.playing);
    EXPECT_EQ(v.homeBeat, 8.0);
    // Looks at the last block only: of the two run since the release, the first may still hold the
    // fade-out.
    EXPECT_EQ(r.firstSoundAt(r.transport.position.load() - r.block), -1);

    // While playing, the cue button stops the deck and takes it home to the cue.
    r.play(4.0 * static_cast<double>(r.transport.barAtOrAfter(r.transport.position.load()) + 1));
    // The play above names the bar after the coming one, which leaves room for the deck's lead.
    ASSERT_TRUE(r.runUntilPhase(4));
    r.run(50);
    r.send(DeckCommand::kCuePress);
    r.run(2);
    EXPECT_FALSE(r.view().playing);
    EXPECT_EQ(r.view().homeBeat, 8.0);
    EXPECT_EQ(r.view().phase, 1);
}

TEST(DeckCue, WhileAnEntryIsArmedAHotCueTogglesAndAJumpAlwaysDefers)
{
    // A failed ASSERT leaves only this lambda, not the test that called it.
    const auto armedRig = [](DeckRig& r) {
        ASSERT_TRUE(r.loadSong(rampSong(16 * kBarFrames)));
        r.startTransport();
        r.play(0.0);
        r.runUntil(2 * kB);
        r.send(DeckCommand::kJumpBar, 4);
        // An armed entry can no longer be changed, so commands sent from here on must wait in
        // deferredBar.
        for (int i = 0; i < 400 && !r.deck.entry.armed; ++i)
            r.step();
        ASSERT_TRUE(r.deck.entry.armed);
    };
    {
        DeckRig r;
        armedRig(r);
        // The first press defers bar 7 and the second takes it back. The third names the bar
        // already on its way, so it has nothing to defer.
        r.send(DeckCommand::kHotCueJump, 7);
        r.send(DeckCommand::kHotCueJump, 7);
        r.send(DeckCommand::kHotCueJump, 4); // the bar the armed jump already goes to
        r.step();
        EXPECT_EQ(r.deck.deferredBar, track::kNoBar);
    }
    {
        DeckRig r;
        armedRig(r);
        // Unlike a hot cue, a plain jump sent twice does not undo itself: bar 7 stays deferred.
        r.send(DeckCommand::kJumpBar, 7);
        r.send(DeckCommand::kJumpBar, 7);
        r.step();
        EXPECT_EQ(r.deck.deferredBar, 7);
        EXPECT_EQ(r.view().targetBar, 4) << "the armed jump is shown first";
        // Replayed once the armed jump lands: bar 4 first, then bar 7 a bar later.
        r.runUntil(16 * kB);
        EXPECT_EQ(r.heard(4 * kB + 10), static_cast<double>(16 * kB + 10));
        EXPECT_EQ(r.heard(8 * kB + 10), static_cast<double>(28 * kB + 10));
    }
}

} // namespace
} // namespace jorv::test
