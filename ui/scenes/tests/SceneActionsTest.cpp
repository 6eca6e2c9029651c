// Scene presses on the real engine, clocked block by block: a press lands its cell's sound on
// the exact frame of the next bar (the next block while stopped), the newer of two presses is
// the one that lands, the interface's copies of every lit player equal the landed cell
// afterwards, a players-only press keeps the live sounds, dragging a press away re-arms what
// waited, un-arms or reverts to the moment before it, grid edits keep a pending landing's
// interface side (and only drop the marks of cells that moved or went), a revert's landing
// does not move the song on, a press during a fill's return is the cell that is taken in, and
// what the audio thread hands back is freed.
#include "ui/scenes/tests/SceneRig.h"

#include <gtest/gtest.h>

namespace jorv::ui::test {
namespace {

constexpr std::int64_t kFirstSoundAfterBar = 1; // a loop's first frame is its fade-in's silent one

TEST(SceneActions, APressLandsItsCellOnTheExactFrameOfTheNextBar)
{
    struct Case {
        double bpm;
        int block;
        std::int64_t pressAt;
        SceneScope scope;
    };
    for (const Case c : {Case {120, 256, 30000, SceneScope::Whole}, Case {124, 256, 150000, SceneScope::Players},
             Case {97, 500, 1000, SceneScope::Whole}, Case {173, 333, 100000, SceneScope::Players}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, blocks of " << c.block << ", pressed at " << c.pressAt);
        SceneRig rig(c.bpm, c.block);
        rig.runTo(c.pressAt);
        rig.saveToneCell(1, 2, 3, "/s/tone.wav", 0.5f, 1000.0, barOfNotes(5));
        rig.grid.cellAt(1, 2)->name = "verse";
        const std::int64_t bar = rig.bar() + 1;
        rig.actions.pressScene(1, 2, c.scope);
        EXPECT_TRUE(rig.actions.armedPending);
        EXPECT_EQ(rig.actions.marks.armedRow, 1);
        EXPECT_EQ(rig.actions.marks.armedCol, 2);

        const std::int64_t landedIn = rig.runUntilLanded(1);
        const std::int64_t barFrame = rig.barFrame(bar);
        EXPECT_LE(landedIn, barFrame);
        EXPECT_GT(landedIn + c.block, barFrame);
        rig.runTo(barFrame + rig.engineHost.latency() + 4 * c.block);
        EXPECT_EQ(rig.engineHost.firstSound(), barFrame + kFirstSoundAfterBar);

        // The interface took the cell in on that landing.
        EXPECT_FALSE(rig.actions.armedPending);
        EXPECT_EQ(rig.actions.marks.armedRow, -1);
        EXPECT_EQ(rig.actions.marks.liveRow, 1);
        EXPECT_EQ(rig.actions.marks.liveCol, 2);
        EXPECT_EQ(rig.fake.landings, (std::vector<std::string> {"verse"}));
        EXPECT_EQ(rig.fake.takes[3], 1);
        EXPECT_EQ(rig.fake.paths[3], "/s/tone.wav");
        EXPECT_EQ(rig.fake.samples[3], rig.actions.sceneSampleCache["/s/tone.wav"]);
        EXPECT_EQ(rig.fake.captions[3], "tone  \xc2\xb7  1.00 s");
        EXPECT_EQ(rig.fake.notes[3], barOfNotes(5));
        EXPECT_TRUE(rig.fake.logged("scenes: 2:3 landed on bar " + std::to_string(bar)));
    }
}

TEST(SceneActions, APressWhileStoppedLandsInTheNextBlock)
{
    SceneRig rig(120, 256, false);
    rig.engineHost.run(3);
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.5f);
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    EXPECT_NE(rig.runUntilLanded(1, 1), -1); // the very next block
    EXPECT_EQ(rig.actions.marks.liveRow, 0);
    EXPECT_EQ(rig.fake.takes[0], 1);
}

TEST(SceneActions, OfTwoPressesBeforeTheBarOnlyTheSecondLands)
{
    SceneRig rig;
    rig.runTo(20000);
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.25f);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    rig.runTo(40000);
    rig.actions.pressScene(0, 1, SceneScope::Whole);
    EXPECT_EQ(rig.actions.marks.armedCol, 1); // only the second blinks
    EXPECT_EQ(rig.actions.pressUndo.col, 1);
    rig.runUntilLanded(1);
    rig.runTo(96000 * 2);
    EXPECT_EQ(rig.landed(), 1);
    EXPECT_EQ(rig.actions.marks.liveCol, 1);
    EXPECT_EQ(rig.fake.takes[0], 0);
    EXPECT_EQ(rig.fake.takes[1], 1);
}

TEST(SceneActions, APlayersOnlyPressKeepsTheLiveSoundOfPlayersThatHaveOne)
{
    // Player 0 plays a sound of its own; player 1 has none: it takes the cell's whole player.
    SceneRig rig;
    rig.fake.paths[0] = "/s/live.wav";
    rig.fake.samples[0] = toneSample(0.1f);
    SceneCell& cell = rig.saveToneCell(0, 0, 0, "/s/cell0.wav", 0.5f, 1000.0, barOfNotes(2));
    cell.session.players[1].samplePath = "/s/cell1.wav";
    cell.session.players[1].notes = barOfNotes(7);
    cell.running[1] = true;
    rig.actions.sampleDecoded("/s/cell1.wav", toneSample(0.2f));

    rig.actions.pressScene(0, 0, SceneScope::Players);
    const SceneCell& armed = rig.actions.armedCell;
    EXPECT_EQ(rig.actions.armedScope, SceneScope::Players);
    EXPECT_EQ(armed.session.players[0].samplePath, "/s/live.wav");
    EXPECT_EQ(armed.session.players[0].notes, barOfNotes(2));
    EXPECT_EQ(armed.session.players[1].samplePath, "/s/cell1.wav");
    EXPECT_EQ(armed.session.players[1].notes, barOfNotes(7));

    rig.runUntilLanded(1);
    EXPECT_EQ(rig.fake.paths[0], "/s/live.wav"); // kept: the path did not change
    EXPECT_EQ(rig.fake.captions[0], "");
    EXPECT_EQ(rig.fake.paths[1], "/s/cell1.wav");
    EXPECT_EQ(rig.fake.notes[1], barOfNotes(7));
    EXPECT_EQ(rig.fake.scopes, (std::vector<SceneScope> {SceneScope::Players}));
}

TEST(SceneActions, TheInterfaceTakesInWhatTheLandedCellSaysOfEachLitPlayer)
{
    SceneRig rig(120, 256, false);
    rig.fake.paths[2] = "/s/old.wav";
    rig.fake.samples[2] = toneSample(0.1f);
    rig.fake.paths[3] = "/s/gone.wav";
    rig.fake.samples[3] = toneSample(0.1f);
    rig.fake.ducker[4] = true; // a kit's kick that keyed the ducker
    rig.engineHost.player(4).isSidechainSource.set(true);
    rig.fake.ducker[5] = true;
    rig.fake.kicks[5] = true;
    rig.engineHost.player(5).isSidechainSource.set(true);

    SceneCell cell;
    cell.occupied = true;
    cell.session = rig.fake.captureProject();
    auto& players = cell.session.players;
    players[0].samplePath = "/s/missing.wav"; // its decode failed: an empty cache entry
    players[1].samplePath = "/s/new.wav";
    players[2].samplePath = "/s/old.wav"; // unchanged: stays
    players[3].samplePath.clear(); // empty: the sample goes
    players[4].playMode = 0;
    players[5].playMode = 0;
    for (int p = 0; p <= 5; ++p)
        cell.running[static_cast<std::size_t>(p)] = true;
    players[6].samplePath = "/s/unlit.wav"; // not lit: untouched
    rig.actions.sampleDecoded("/s/missing.wav", nullptr);
    auto fresh = toneSample(0.3f);
    std::vector<float> longer(96000 + 480, 0.1f);
    rig.actions.sampleDecoded("/s/new.wav", jorv::test::makeSample(longer, {}));

    rig.actions.applySceneUi(cell, SceneScope::Players);
    EXPECT_EQ(rig.fake.captions[0], "missing: missing.wav");
    EXPECT_EQ(rig.fake.samples[0], nullptr);
    EXPECT_EQ(rig.fake.paths[0], "/s/missing.wav");
    EXPECT_EQ(rig.fake.captions[1], "new  \xc2\xb7  2.01 s");
    EXPECT_EQ(rig.fake.paths[2], "/s/old.wav");
    EXPECT_NE(rig.fake.samples[2], nullptr);
    EXPECT_EQ(rig.fake.paths[3], "");
    EXPECT_EQ(rig.fake.samples[3], nullptr);
    EXPECT_EQ(rig.fake.takes[6], 0);
    // Players-only: a keyed player out of KIT mode stops keying; its sidechain goes unless
    // its sample is a kick.
    EXPECT_FALSE(rig.fake.ducker[4]);
    EXPECT_FALSE(rig.engineHost.player(4).isSidechainSource.get());
    EXPECT_TRUE(rig.fake.logged("kit: player 5 left KIT by a scene, its kick no longer keys the ducker"));
    EXPECT_FALSE(rig.fake.ducker[5]);
    EXPECT_TRUE(rig.engineHost.player(5).isSidechainSource.get());

    // The leader line only when the master player is lit in the cell.
    rig.fake.master = 1;
    players[1].notes = barOfNotes(0);
    rig.actions.applySceneUi(cell, SceneScope::Whole);
    EXPECT_TRUE(rig.fake.logged("scenes: a cell landed -- the leader, strip 2, plays new, 4 notes (option 1)"));
    rig.fake.logs.clear();
    rig.fake.master = 7;
    rig.actions.applySceneUi(cell, SceneScope::Whole);
    EXPECT_TRUE(rig.fake.logs.empty());
}

// ---- Dragging a press away ----

TEST(SceneActions, DraggingAPressAwayBeforeItsBarArmsAgainWhatWaited)
{
    SceneRig rig;
    rig.runTo(10000);
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.25f);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.actions.armScene(0, 0, SceneScope::Whole, 2, nullptr); // waits for bar 2
    rig.actions.pressScene(0, 1, SceneScope::Whole);
    EXPECT_EQ(rig.actions.marks.armedCol, 1);
    rig.runTo(30000);
    rig.actions.cancelScenePress(0, 1);
    EXPECT_EQ(rig.actions.marks.armedRow, 0);
    EXPECT_EQ(rig.actions.marks.armedCol, 0);
    EXPECT_TRUE(
        rig.fake.logged("scenes: press on 1:2 dragged before its bar - the jump that was waiting is armed again"));
    const std::int64_t landedIn = rig.runUntilLanded(1);
    EXPECT_LE(landedIn, rig.barFrame(2));
    EXPECT_GT(landedIn + 256, rig.barFrame(2));
    rig.runTo(rig.barFrame(3));
    EXPECT_EQ(rig.landed(), 1);
    EXPECT_EQ(rig.actions.marks.liveCol, 0);
    EXPECT_EQ(rig.fake.takes[1], 0); // the pressed cell never landed

    // A second drag of the same cell does nothing: the record is spent.
    rig.fake.logs.clear();
    rig.actions.cancelScenePress(0, 1);
    EXPECT_TRUE(rig.fake.logs.empty());
}

TEST(SceneActions, DraggingAPressAwayWithNothingWaitingUnArmsIt)
{
    SceneRig rig;
    rig.runTo(10000);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.actions.pressScene(0, 1, SceneScope::Whole);
    rig.actions.cancelScenePress(0, 1);
    EXPECT_FALSE(rig.actions.armedPending);
    EXPECT_EQ(rig.actions.marks.armedRow, -1);
    EXPECT_TRUE(rig.fake.logged("scenes: press on 1:2 dragged before its bar - un-armed"));
    // The moment before the press lands at once, in place of the pressed cell.
    const std::int64_t landedIn = rig.runUntilLanded(1);
    EXPECT_LT(landedIn, 10000 + 4 * 256);
    rig.runTo(96000 * 2);
    EXPECT_EQ(rig.landed(), 1);
    EXPECT_EQ(rig.fake.takes[1], 0);
    EXPECT_EQ(rig.engineHost.firstSound(), -1);
}

TEST(SceneActions, DraggingAPressAwayAfterItLandedRevertsAndArmsAgainWhatWaited)
{
    SceneRig rig;
    rig.runTo(10000);
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.25f);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.fake.notes[5] = barOfNotes(9); // the moment before the press
    rig.actions.armScene(0, 0, SceneScope::Whole, 3, nullptr); // waits for bar 3
    rig.actions.pressScene(0, 1, SceneScope::Whole); // lands on bar 1, replacing it
    rig.runUntilLanded(1);
    EXPECT_EQ(rig.actions.marks.liveCol, 1);
    rig.fake.notes[5].clear();
    rig.runTo(rig.barFrame(1) + 20000);

    rig.actions.cancelScenePress(0, 1);
    EXPECT_TRUE(rig.actions.revertPending);
    EXPECT_TRUE(rig.fake.logged("scenes: press on 1:2 dragged after it landed - reverting to the moment before the "
                                "press (playing, bar 1)"));
    rig.runUntilLanded(2);
    EXPECT_FALSE(rig.actions.revertPending);
    EXPECT_TRUE(rig.fake.logged("scenes: reverted to the moment before the press"));
    EXPECT_EQ(rig.fake.landings.back(), "before the press");
    EXPECT_EQ(rig.fake.notes[5], barOfNotes(9)); // the interface shows the moment again
    EXPECT_EQ(rig.actions.marks.liveRow, -1); // nothing was live before the press
    // The jump that waited before the press waits again, for its own bar.
    EXPECT_EQ(rig.actions.marks.armedCol, 0);
    const std::int64_t landedIn = rig.runUntilLanded(3);
    EXPECT_LE(landedIn, rig.barFrame(3));
    EXPECT_GT(landedIn + 256, rig.barFrame(3));
    EXPECT_EQ(rig.actions.marks.liveCol, 0);
}

TEST(SceneActions, AFillCellDraggedAwayRevertsEvenBeforeItsBar)
{
    SceneRig rig;
    rig.runTo(10000);
    SceneCell& fill = rig.saveToneCell(2, 0, 0, "/s/fill.wav", 0.5f);
    fill.fill = true;
    rig.actions.pressScene(2, 0, SceneScope::Whole);
    EXPECT_TRUE(rig.actions.fillPending);
    rig.actions.cancelScenePress(2, 0);
    EXPECT_TRUE(rig.actions.revertPending);
    EXPECT_FALSE(rig.actions.fillPending);
    EXPECT_TRUE(rig.fake.logged("scenes: press on 3:1 dragged after it landed - reverting to the moment before the "
                                "press (playing, bar 0)"));
    rig.runUntilLanded(1);
    EXPECT_EQ(rig.fake.landings, (std::vector<std::string> {"before the press"}));
}

TEST(SceneActions, APressThatArmedNothingStillLeavesARecordToDragAway)
{
    SceneRig rig;
    rig.runTo(10000);
    SceneCell& cell = rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.5f);
    cell.session.players[1].samplePath = "/s/not-yet.wav"; // not decoded yet: not ready
    cell.running[1] = true;
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    EXPECT_FALSE(rig.actions.armedPending);
    EXPECT_TRUE(rig.actions.pressUndo.active);
    rig.actions.cancelScenePress(0, 0);
    EXPECT_TRUE(rig.fake.logged("scenes: press on 1:1 dragged before its bar - un-armed"));
}

TEST(SceneActions, ARevertsLandingLeavesTheSongStepToTheCellArmedAgain)
{
    SceneRig rig;
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.25f);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.saveToneCell(0, 2, 2, "/s/c.wav", 0.5f);
    rig.grid.songs[0].steps = {SongStep {0, 2}, SongStep {1, 2}, SongStep {2, 2}};
    rig.runTo(1000);
    rig.actions.startSong(0);
    rig.runUntilLanded(1); // step 0 from bar 1
    rig.runTo(rig.barFrame(2) + 30000); // its last bar: step 1 is armed for bar 3
    ASSERT_EQ(rig.actions.songNextStep, 1);
    // A press on the song row's third cell jumps the song there, on bar 3.
    rig.actions.pressScene(0, 2, SceneScope::Whole);
    EXPECT_EQ(rig.actions.songNextStep, 2);
    rig.runUntilLanded(2);
    EXPECT_EQ(rig.actions.songStep, 2);
    rig.runTo(rig.barFrame(3) + 20000);

    // Dragged away after it landed: the song comes back to step 0 with step 1 waiting, and the
    // revert's own landing does not make step 1 the playing one.
    rig.actions.cancelScenePress(0, 2);
    EXPECT_EQ(rig.actions.songStep, 0);
    EXPECT_EQ(rig.actions.songNextStep, 1);
    rig.runUntilLanded(3);
    EXPECT_FALSE(rig.actions.revertPending);
    EXPECT_EQ(rig.actions.songStep, 0);
    EXPECT_EQ(rig.actions.songNextStep, 1);
    EXPECT_EQ(rig.actions.marks.armedCol, 1);
    // Step 1's cell, armed again for its bar that has passed, lands at once and moves the song.
    rig.runUntilLanded(4);
    EXPECT_EQ(rig.actions.songStep, 1);
    EXPECT_EQ(rig.actions.songNextStep, -1);
}

// ---- Grid edits under a pending landing ----

TEST(SceneActions, AGridEditKeepsThePendingLandingsInterfaceSide)
{
    struct Case {
        const char* edit;
        bool markStays;
        bool liveMarked;
    };
    for (const Case c : {Case {"rename", true, true}, Case {"move the row", false, false},
             Case {"clear the cell", false, false}, Case {"add a row", true, true}}) {
        SCOPED_TRACE(c.edit);
        SceneRig rig;
        rig.runTo(10000);
        rig.saveToneCell(1, 1, 2, "/s/a.wav", 0.5f, 1000.0, barOfNotes(4));
        rig.actions.pressScene(1, 1, SceneScope::Whole);
        const std::string edit = c.edit;
        if (edit == "rename") {
            rig.grid.cellAt(1, 1)->name = "chorus";
        } else if (edit == "move the row") {
            std::swap(rig.grid.cells[5 + 1], rig.grid.cells[1]); // row 1 and row 0 trade cells
        } else if (edit == "clear the cell") {
            rig.grid.clearCell(1, 1);
        } else {
            rig.grid.addRow();
        }
        rig.actions.gridChanged();
        EXPECT_TRUE(rig.actions.armedPending);
        EXPECT_EQ(rig.actions.marks.armedRow, c.markStays ? 1 : -1);
        rig.runUntilLanded(1);
        // Whatever happened to the grid, the interface now shows what the engine plays.
        EXPECT_EQ(rig.fake.takes[2], 1);
        EXPECT_EQ(rig.fake.notes[2], barOfNotes(4));
        EXPECT_EQ(rig.fake.paths[2], "/s/a.wav");
        EXPECT_EQ(rig.actions.marks.liveRow, c.liveMarked ? 1 : -1);
    }
}

TEST(SceneActions, AGridEditDropsTheMarksOfCellsThatMovedAndStopsASongWhenRowsChange)
{
    SceneRig rig;
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.5f);
    rig.saveToneCell(0, 1, 1, "/s/b.wav", 0.5f);
    rig.actions.startSong(0);
    rig.runUntilLanded(1);
    EXPECT_EQ(rig.actions.marks.liveCol, 0);
    rig.grid.cols[1] = "verse"; // a rename changes no place
    rig.actions.gridChanged();
    EXPECT_EQ(rig.actions.songRow, 0);
    EXPECT_EQ(rig.actions.marks.liveCol, 0);
    std::swap(rig.grid.cells[0], rig.grid.cells[1]); // a column move
    rig.actions.gridChanged();
    EXPECT_EQ(rig.actions.marks.liveRow, -1);
    EXPECT_EQ(rig.actions.songRow, 0);
    rig.grid.addRow();
    rig.actions.gridChanged();
    EXPECT_EQ(rig.actions.songRow, -1);
    EXPECT_EQ(rig.actions.marks.songRow, -1);
}

// ---- A press while a fill's return waits ----

TEST(SceneActions, APressWhileAFillsReturnWaitsIsTheCellTheInterfaceTakesIn)
{
    SceneRig rig;
    rig.runTo(10000);
    SceneCell& fill = rig.saveToneCell(3, 0, 0, "/s/fill.wav", 0.5f, 500.0, barOfNotes(1));
    fill.fill = true;
    fill.name = "fill";
    rig.saveToneCell(0, 0, 1, "/s/a.wav", 0.5f, 1000.0, barOfNotes(2));
    rig.grid.cellAt(0, 0)->name = "verse";
    rig.actions.fireFillCell(3, 0, SceneScope::Whole);
    rig.runUntilLanded(1); // the fill lands on bar 1: the return waits for bar 2
    EXPECT_TRUE(rig.actions.fillReturning);
    rig.runTo(rig.barFrame(1) + 20000);
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    EXPECT_FALSE(rig.actions.fillReturning); // the press replaced the return in the engine
    rig.runUntilLanded(2);
    EXPECT_EQ(rig.fake.landings, (std::vector<std::string> {"fill", "verse"}));
    EXPECT_EQ(rig.actions.marks.liveRow, 0);
    rig.runTo(rig.barFrame(4));
    EXPECT_EQ(rig.landed(), 2);
}

// ---- What the audio thread hands back ----

TEST(SceneActions, DrainingFreesSpentPayloadsAndWhatPlayersHandedBack)
{
    SceneRig rig(120, 256, false);
    rig.saveToneCell(0, 0, 0, "/s/a.wav", 0.5f);
    rig.actions.pressScene(0, 0, SceneScope::Whole);
    rig.engineHost.step();
    ASSERT_EQ(rig.landed(), 1);
    auto& player = rig.engineHost.player(0);
    ASSERT_TRUE(player.sampleRetire.push(toneSample(0.1f)));
    ASSERT_TRUE(player.patternRetire.push(std::make_shared<const Pattern>()));
    rig.actions.drainSceneRetirement();
    EXPECT_EQ(rig.engine().takeRetiredScene(), nullptr);
    EXPECT_TRUE(player.sampleRetire.empty());
    EXPECT_TRUE(player.patternRetire.empty());
}

} // namespace
} // namespace jorv::ui::test
