// Song mode, HOLD and fills on the real engine, clocked block by block with the main window's
// 40 ms poll: a song started while stopped starts the transport; a row's steps land exactly on
// the bars their lengths give, with the step's last bar named a fill bar, one-bar steps named
// whole and transitions published before they end; HOLD keeps the playing step and lets go of
// it where it stands; stopping the transport ends the song and clears the fill bars; the FILL
// key names the next bar while held (or fires the loaded fill cell); a fill cell plays one bar
// and the moment before it comes back, the song keeping its bars and arming nothing over the
// fill or its return; a fill whose samples still decode is not fired.
#include "ui/scenes/tests/SceneRig.h"

#include <gtest/gtest.h>

namespace jorv::ui::test {
namespace {

// The bar whose first frame a landing in the block starting at `start` held.
std::int64_t landingBar(const SceneRig& rig, std::int64_t start)
{
    const std::int64_t bar = rig.engineHost.transport.barAtOrAfter(start);
    EXPECT_LT(rig.barFrame(bar), start + rig.engineHost.block) << "no bar line in the landing's block";
    return bar;
}

// Row 0: three song cells, each a tone of its own on a player of its own, the first two with
// fill notes; row 4: fill cells (transitions) in columns 1 and 2.
void songGrid(SceneRig& rig)
{
    for (int c = 0; c < 3; ++c) {
        SceneCell& cell
            = rig.saveToneCell(0, c, c, "/s/step" + std::to_string(c) + ".wav", 0.3f, 500.0 * (c + 1), barOfNotes(c));
        cell.name = "step" + std::to_string(c);
        if (c < 2)
            cell.session.players[static_cast<std::size_t>(c)].fill = barOfNotes(12 + c);
    }
    for (int c : {1, 2}) {
        SceneCell& t = *rig.grid.cellAt(4, c);
        t = *rig.grid.cellAt(0, c);
        t.fill = true;
        t.name = "trans" + std::to_string(c);
        t.fills.notes[static_cast<std::size_t>(c)] = barOfNotes(20 + c);
    }
    rig.actions.transitionRow = 4;
}

TEST(SceneSong, StartingASongWhileStoppedStartsTheTransportAndArmsTheFirstStep)
{
    SceneRig rig(120, 256, false);
    songGrid(rig);
    rig.actions.startSong(0);
    EXPECT_TRUE(rig.transport().playing.load());
    EXPECT_EQ(rig.actions.songRow, 0);
    EXPECT_EQ(rig.actions.songNextStep, 0);
    EXPECT_EQ(rig.actions.marks.songRow, 0);
    EXPECT_EQ(rig.actions.marks.armedCol, 0);
    const std::int64_t landedIn = rig.runUntilLanded(1);
    const std::int64_t bar = landingBar(rig, landedIn);
    EXPECT_EQ(rig.actions.songStep, 0);
    EXPECT_EQ(rig.actions.songStepStartBar, bar);

    // The row's play button again stops it; an empty row or a fill row starts nothing.
    rig.actions.startSong(0);
    EXPECT_EQ(rig.actions.songRow, -1);
    rig.actions.startSong(2);
    rig.actions.startSong(4);
    rig.actions.startSong(9);
    EXPECT_EQ(rig.actions.songRow, -1);
}

TEST(SceneSong, ARowStepsOnItsBarsWithFillBarsAndTransitions)
{
    SceneRig rig;
    songGrid(rig);
    rig.grid.songs[0].steps = {SongStep {0, 2}, SongStep {1, 1}, SongStep {2, 3}};
    rig.runTo(1000);
    rig.actions.startSong(0);

    // Steps of 2, 1 and 3 bars from bar 1: bars 1, 3, 4, then 7 and 9 round again.
    const std::vector<std::int64_t> expected {1, 3, 4, 7, 9};
    const std::vector<std::string> cells {"step0", "step1", "step2", "step0", "step1"};
    std::vector<std::int64_t> bars;
    for (int n = 1; n <= 5; ++n) {
        const std::int64_t landedIn = rig.runUntilLanded(n);
        ASSERT_NE(landedIn, -1);
        bars.push_back(landingBar(rig, landedIn));
        EXPECT_EQ(rig.fake.landings.back(), cells[static_cast<std::size_t>(n - 1)]);
        if (n == 1) {
            // During step 0's first bar its last bar is named for the playing players with fills.
            rig.runTo(rig.barFrame(1) + 40000);
            EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), 2);
            EXPECT_EQ(rig.actions.namedFillBar, 2);
            rig.runTo(rig.barFrame(2) + 20000);
            EXPECT_EQ(rig.actions.marks.songBar, 2);
            EXPECT_EQ(rig.actions.marks.songBars, 2);
            EXPECT_EQ(rig.actions.marks.songStepKind, 1); // a fill bar, no transition in column 0
            // Step 1 is one bar: its whole bar is a fill bar for its lit players with fills,
            // and its transition cell is on the players.
            EXPECT_EQ(rig.engineHost.player(1).fillBar.get(), 3);
            EXPECT_EQ(rig.actions.transitionCol, 1);
            EXPECT_EQ(rig.fake.fills[1], barOfNotes(21));
        }
        if (n == 3) {
            rig.runTo(rig.barFrame(6) + 20000);
            EXPECT_EQ(rig.actions.transitionCol, 2);
            EXPECT_EQ(rig.fake.fills[2], barOfNotes(22));
            EXPECT_EQ(rig.actions.marks.songStepCol, 2);
            EXPECT_EQ(rig.actions.marks.songBar, 3);
            EXPECT_EQ(rig.actions.marks.songStepKind, 2); // a fill bar with a transition
        }
    }
    EXPECT_EQ(bars, expected);
    // Every landing brought the interface in line with the step's cell.
    EXPECT_EQ(rig.fake.notes[2], barOfNotes(2));
    EXPECT_EQ(rig.fake.paths[1], "/s/step1.wav");
}

TEST(SceneSong, HoldKeepsThePlayingStepAndLetsGoWhereItStands)
{
    SceneRig rig;
    songGrid(rig);
    rig.grid.songs[0].steps = {SongStep {0, 2}, SongStep {1, 2}};
    rig.runTo(1000);
    rig.actions.startSong(0);
    rig.runUntilLanded(1); // bar 1
    rig.actions.setHold(true);
    EXPECT_TRUE(rig.actions.marks.hold);
    rig.runTo(rig.barFrame(5) + 20000);
    EXPECT_EQ(rig.landed(), 1); // the step repeats: nothing was armed
    EXPECT_EQ(rig.actions.marks.songBar, 1); // bar 5 is the step's first bar again
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), -1); // no fill bars while holding
    rig.actions.setHold(false);
    const std::int64_t landedIn = rig.runUntilLanded(2);
    EXPECT_EQ(landingBar(rig, landedIn), 7);
    EXPECT_EQ(rig.fake.landings.back(), "step1");
}

TEST(SceneSong, StoppingTheTransportEndsTheSongAndClearsItsFillBars)
{
    SceneRig rig;
    songGrid(rig);
    rig.grid.songs[0].steps = {SongStep {0, 4}};
    rig.runTo(1000);
    rig.actions.startSong(0);
    rig.runUntilLanded(1);
    rig.runTo(rig.barFrame(3) + 20000); // the step's third bar names its fourth
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), 4);
    // A one-step plan of four bars arms itself again on its fourth bar.
    const std::int64_t again = rig.runUntilLanded(2);
    EXPECT_EQ(landingBar(rig, again), 5);
    rig.transport().setPlaying(false);
    rig.poll();
    EXPECT_EQ(rig.actions.songRow, -1);
    EXPECT_EQ(rig.actions.marks.songStepCol, -1);
    for (int p = 0; p < kScenePlayerCount; ++p)
        EXPECT_EQ(rig.engineHost.player(p).fillBar.get(), -1) << p;
}

TEST(SceneSong, TheFillKeyNamesTheNextBarWhileHeld)
{
    SceneRig rig;
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.3f);
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    rig.runUntilLanded(1); // player 0 plays from bar 1
    rig.fake.fills[0] = barOfNotes(3);
    rig.runTo(rig.barFrame(1) + 20000);
    rig.actions.setFillHeld(true);
    EXPECT_TRUE(rig.actions.fillHeld);
    EXPECT_TRUE(rig.actions.marks.fillHeld);
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), 2);
    rig.runTo(rig.barFrame(2) + 20000);
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), 3); // named again on every poll
    rig.runTo(rig.barFrame(3) + 20000);
    rig.actions.setFillHeld(false); // held for more than a bar: what is named after bar 3 goes
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), -1);
    EXPECT_FALSE(rig.actions.marks.fillHeld);
    rig.runTo(rig.barFrame(5));
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), -1);

    // With a fill cell loaded in the strips, the key fires that cell and holds nothing.
    SceneCell& fill = rig.saveToneCell(4, 0, 1, "/s/f.wav", 0.3f);
    fill.fill = true;
    rig.actions.applyFillCell(4, 0);
    rig.actions.setFillHeld(true);
    EXPECT_FALSE(rig.actions.fillHeld);
    EXPECT_TRUE(rig.actions.marks.fillHeld);
    EXPECT_TRUE(rig.actions.fillPending);
    EXPECT_EQ(rig.actions.marks.armedRow, 4);
}

TEST(SceneSong, AFillPlaysOneBarAndTheSongKeepsItsBarsArmingNothingOverIt)
{
    SceneRig rig;
    songGrid(rig);
    rig.grid.songs[0].steps = {SongStep {0, 4}, SongStep {1, 2}};
    SceneCell& fill = rig.saveToneCell(3, 0, 5, "/s/fill.wav", 0.3f, 3000.0);
    fill.fill = true;
    fill.name = "fill";
    rig.runTo(1000);
    rig.actions.startSong(0);
    rig.runUntilLanded(1); // step 0: bars 1 to 4
    rig.runTo(rig.barFrame(3) + 20000);
    rig.actions.fireFillCell(3, 0, SceneScope::Whole);
    EXPECT_TRUE(rig.fake.logged("fill: \"fill\" armed at bar 4 \xc2\xb7 song step 0"));
    EXPECT_EQ(rig.actions.marks.fillRow, 3);

    // The fill lands on the step's last bar; the song arms nothing over it or its return.
    EXPECT_EQ(landingBar(rig, rig.runUntilLanded(2)), 4);
    EXPECT_TRUE(rig.fake.logged("fill: playing bar 4 \xc2\xb7 back on bar 5"));
    rig.runTo(rig.barFrame(4) + 80000);
    EXPECT_EQ(rig.actions.songNextStep, -1);
    EXPECT_EQ(rig.actions.marks.armedRow, -1);
    EXPECT_EQ(landingBar(rig, rig.runUntilLanded(3)), 5);
    EXPECT_TRUE(rig.fake.logged("fill: back on bar 5 \xc2\xb7 the song keeps its bars"));
    EXPECT_EQ(rig.fake.landings, (std::vector<std::string> {"step0", "fill", "back"}));
    EXPECT_EQ(rig.actions.marks.liveRow, -1);
    EXPECT_EQ(rig.actions.songStepStartBar, 2);
    // The step plays its full four bars: step 1 comes on bar 6.
    EXPECT_EQ(landingBar(rig, rig.runUntilLanded(4)), 6);
    EXPECT_EQ(rig.fake.landings.back(), "step1");
}

TEST(SceneSong, AFillWhoseSamplesStillDecodeIsNotFired)
{
    SceneRig rig;
    SceneCell& fill = rig.saveToneCell(3, 0, 1, "/s/ready.wav", 0.3f);
    fill.fill = true;
    fill.name = "fx";
    fill.session.players[2].kit.paths[3] = "/kits/snare.wav";
    fill.running[2] = true;
    rig.actions.fireFillCell(3, 0, SceneScope::Players);
    EXPECT_TRUE(rig.fake.logged("fill: \"fx\" not fired -- still decoding: player 3 (snare.wav)"));
    EXPECT_FALSE(rig.actions.fillPending);
    EXPECT_FALSE(rig.actions.armedPending);
    EXPECT_EQ(rig.fake.decodes, (std::vector<std::string> {"/kits/snare.wav"}));
    rig.actions.sampleDecoded("/kits/snare.wav", nullptr); // a failed decode still counts
    rig.actions.fireFillCell(3, 0, SceneScope::Players);
    EXPECT_TRUE(rig.actions.fillPending);
    EXPECT_EQ(rig.actions.fillReturnScope, SceneScope::Players);
    EXPECT_EQ(rig.actions.fillReturnCell.name, "back");
}

TEST(SceneSong, HoldClearsTheFillBarsAfterTheCurrentBar)
{
    SceneRig rig;
    rig.runTo(100000); // bar 1
    rig.engineHost.player(0).fillBar.set(1);
    rig.engineHost.player(1).fillBar.set(2);
    rig.engineHost.player(2).fillBar.set(7);
    rig.actions.namedFillBar = 2;
    rig.actions.previousFillBar = 1;
    rig.actions.setHold(true);
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), 1);
    EXPECT_EQ(rig.engineHost.player(1).fillBar.get(), -1);
    EXPECT_EQ(rig.engineHost.player(2).fillBar.get(), -1);
    EXPECT_EQ(rig.actions.namedFillBar, -1);
    EXPECT_EQ(rig.actions.previousFillBar, 1);
    // Stale marks go on the next poll once their bar has passed.
    rig.runTo(rig.barFrame(2) + 1000);
    EXPECT_EQ(rig.engineHost.player(0).fillBar.get(), -1);
    EXPECT_EQ(rig.actions.previousFillBar, -1);
}

} // namespace
} // namespace jorv::ui::test
