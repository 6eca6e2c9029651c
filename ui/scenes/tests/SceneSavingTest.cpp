// Saving into scene cells and dropping players, and whether a cell may fire: a cell whose lit
// players' samples are loaded or cached is ready and queues nothing, an unlit player never
// blocks, a missing file blocks only until its decode came back and is queued once; saving a
// moment keeps the cell's name and number (or hands out the next one) and lights the players
// that play; held strips save their players (idle ones silent) and the prompt lists them;
// a player's square toggles between plays and off and refuses a player with nothing to play;
// whole players and sounds dropped on cells give the words the grid shows, and the prompt line
// names the drop's place (a cell, a row, a column or ALL) and what it changed, or says nothing
// when nothing changed; and the grid's words (snap words, tempo words, drop words, player
// names) read as designed.
#include "ui/scenes/SceneWords.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/scenes/tests/SceneRig.h"

#include <gtest/gtest.h>

namespace jorv::ui::test {
namespace {

TEST(SceneSaving, ACellIsReadyOnceEverySampleItsLitPlayersNeedIsAtHand)
{
    SceneRig rig;
    rig.fake.paths[0] = "/s/loaded.wav";
    rig.fake.samples[0] = toneSample(0.1f);
    SceneCell& cell = *rig.grid.cellAt(0, 0);
    cell.occupied = true;
    cell.session = rig.fake.captureProject();
    cell.running[0] = true; // loaded in its player
    cell.session.players[1].samplePath = "/s/unlit.wav"; // not lit: never blocks
    cell.session.players[2].samplePath = "/s/missing.wav";
    cell.session.players[3].kit.paths[0] = "/kits/kick.wav";
    EXPECT_TRUE(rig.actions.sceneIsReady(cell));
    rig.actions.ensureSceneSamples();
    EXPECT_TRUE(rig.fake.decodes.empty());
    EXPECT_EQ(rig.actions.sceneSampleCache.count("/s/loaded.wav"), 1u); // seeded from the player

    cell.running[2] = true;
    cell.running[3] = true;
    EXPECT_FALSE(rig.actions.scenePlayerReady(cell, 2));
    EXPECT_FALSE(rig.actions.scenePlayerReady(cell, 3));
    EXPECT_TRUE(rig.actions.scenePlayerReady(cell, 1));
    EXPECT_TRUE(rig.actions.scenePlayerReady(cell, 24)); // beyond the players
    rig.actions.ensureSceneSamples();
    rig.actions.ensureSceneSamples(); // twice before the first job returns: queued once
    EXPECT_EQ(rig.fake.decodes, (std::vector<std::string> {"/s/missing.wav", "/kits/kick.wav"}));
    rig.actions.sampleDecoded("/s/missing.wav", nullptr); // failed: counts as back
    EXPECT_TRUE(rig.actions.scenePlayerReady(cell, 2));
    EXPECT_FALSE(rig.actions.sceneIsReady(cell));
    rig.actions.sampleDecoded("/kits/kick.wav", toneSample(0.2f));
    EXPECT_TRUE(rig.actions.sceneIsReady(cell));
    EXPECT_TRUE(rig.actions.scenePathsLoading.empty());
    rig.actions.ensureSceneSamples();
    EXPECT_EQ(rig.fake.decodes.size(), 2u);
}

TEST(SceneSaving, SavingAMomentKeepsTheCellsNameAndNumberOrHandsOutTheNext)
{
    SceneRig rig(120, 256, false);
    SceneCell& named = *rig.grid.cellAt(1, 1);
    named.occupied = true;
    named.name = "drop";
    named.number = 7;
    rig.grid.nextNumber = 8;
    rig.actions.captureSceneInto(1, 1);
    EXPECT_EQ(rig.grid.cellAt(1, 1)->name, "drop");
    EXPECT_EQ(rig.grid.cellAt(1, 1)->number, 7);
    EXPECT_TRUE(rig.grid.cellAt(1, 1)->knobs);

    // Nobody plays: no player is lit. Player 2 plays: it alone is.
    rig.actions.captureSceneInto(0, 0);
    const SceneCell& quiet = *rig.grid.cellAt(0, 0);
    EXPECT_EQ(quiet.number, 8);
    for (int p = 0; p < kScenePlayerCount; ++p)
        EXPECT_FALSE(quiet.running[static_cast<std::size_t>(p)]) << p;
    rig.engineHost.player(2).playState.set(2);
    rig.actions.captureSceneInto(0, 1);
    EXPECT_EQ(rig.grid.cellAt(0, 1)->number, 9);
    EXPECT_TRUE(sceneSquareLit(*rig.grid.cellAt(0, 1), 2));
    EXPECT_FALSE(rig.grid.cellAt(0, 1)->running[3]);
    rig.actions.captureSceneInto(9, 0); // outside: nothing
    EXPECT_EQ(rig.grid.nextNumber, 10);
}

TEST(SceneSaving, DroppingPlayersGivesTheWordsOfWhatChanged)
{
    SceneRig rig(120, 256, false);
    rig.fake.paths[4] = "/s/bass.wav";
    rig.fake.samples[4] = toneSample(0.1f);
    rig.fake.notes[4] = barOfNotes(0);
    const SessionData now = rig.fake.captureProject();

    // An empty cell: a new cell in which only this player plays.
    EXPECT_EQ(rig.actions.dropPlayerOnScene(4, 0, 0, SceneScope::Whole, now), "ADDED");
    const SceneCell& made = *rig.grid.cellAt(0, 0);
    EXPECT_TRUE(made.occupied);
    EXPECT_EQ(made.number, 1);
    for (int p = 0; p < kScenePlayerCount; ++p)
        EXPECT_EQ(made.running[static_cast<std::size_t>(p)], p == 4) << p;
    EXPECT_EQ(rig.actions.sceneSampleCache.count("/s/bass.wav"), 1u);

    // Where it plays: SNAP replaces it whole, MIDI only its part.
    rig.fake.notes[4] = barOfNotes(3);
    const SessionData later = rig.fake.captureProject();
    EXPECT_EQ(rig.actions.dropPlayerOnScene(4, 0, 0, SceneScope::Players, later), "MIDI");
    EXPECT_EQ(rig.grid.cellAt(0, 0)->session.players[4].notes, barOfNotes(3));
    EXPECT_EQ(rig.actions.dropPlayerOnScene(4, 0, 0, SceneScope::Whole, later), "SNAP");
    // Another player into the same cell: ADDED, lit and not off.
    EXPECT_EQ(rig.actions.dropPlayerOnScene(5, 0, 0, SceneScope::Players, later), "ADDED");
    EXPECT_TRUE(sceneSquareLit(*rig.grid.cellAt(0, 0), 5));

    // A fill cell takes no whole player; its sound only where the player already plays.
    SceneCell& fill = *rig.grid.cellAt(4, 0);
    fill = *rig.grid.cellAt(0, 0);
    fill.fill = true;
    fill.session.players[4].notes = barOfNotes(9);
    const SceneCell before = fill;
    EXPECT_EQ(rig.actions.dropPlayerOnScene(4, 4, 0, SceneScope::Whole, later), "");
    EXPECT_EQ(rig.grid.cellAt(4, 0)->session.players[4].notes, before.session.players[4].notes);
    EXPECT_EQ(rig.actions.dropPlayerSoundOnScene(6, 4, 0, later), "");
    EXPECT_EQ(rig.actions.dropPlayerSoundOnScene(4, 4, 0, later), "SOUND");
    EXPECT_EQ(rig.grid.cellAt(4, 0)->session.players[4].notes, barOfNotes(9)); // its own part stays

    // A song cell: an unlit player comes in with its sound and no notes, silent.
    EXPECT_EQ(rig.actions.dropPlayerSoundOnScene(7, 0, 0, later), "ADDED");
    const SceneCell& song = *rig.grid.cellAt(0, 0);
    EXPECT_TRUE(song.running[7]);
    EXPECT_TRUE(song.silent[7]);
    EXPECT_TRUE(song.session.players[7].notes.empty());

    // Refusals: outside the grid, a player outside 0-23, an empty cell for a sound.
    EXPECT_EQ(rig.actions.dropPlayerOnScene(24, 0, 0, SceneScope::Whole, later), "");
    EXPECT_EQ(rig.actions.dropPlayerOnScene(1, 9, 0, SceneScope::Whole, later), "");
    EXPECT_EQ(rig.actions.dropPlayerSoundOnScene(1, 1, 1, later), "");
}

TEST(SceneSaving, DropsAndCopiesSayTheirPlaceAndWhatChanged)
{
    SceneRig rig(120, 256, false);
    rig.fake.paths[4] = "/s/bass.wav";
    rig.fake.samples[4] = toneSample(0.1f);
    for (const auto& [r, c] : std::vector<std::pair<int, int>> {{1, 0}, {1, 1}, {1, 2}, {3, 3}}) {
        SceneCell& cell = *rig.grid.cellAt(r, c);
        cell.occupied = true;
        cell.session = rig.fake.captureProject();
        rig.grid.stamp(r, c);
    }
    rig.grid.cellAt(1, 2)->running[4] = true;
    rig.grid.rows[1] = "verse";
    rig.grid.cols[3] = "drop";
    rig.grid.cellAt(3, 3)->name = "lift";
    const std::string dot = " \xc2\xb7 ";
    const std::string dash = " \xe2\x80\x94 ";
    using Panel = ScenesPanel;
    using Cells = std::vector<std::pair<int, int>>;

    // A sound: the place's name (or its number), the player, then how many cells changed how.
    struct SoundCase {
        int on;
        int index;
        Cells cells;
        std::string said;
    };
    const SoundCase sounds[] = {
        {Panel::onRow, 1, {{1, 0}, {1, 1}, {1, 2}},
            "VERSE" + dot + "P5 (5)" + dash + "2 added, silent" + dot + "1 new sound"},
        {Panel::onColumn, 0, {{1, 0}}, "PART 1" + dot + "P5 (5)" + dash + "1 new sound"},
        {Panel::onColumn, 3, {{3, 3}}, "DROP" + dot + "P5 (5)" + dash + "1 added, silent"},
        {Panel::onCell, 3, {{3, 3}}, "LIFT" + dot + "P5 (5)" + dash + "1 new sound"},
        {Panel::onAll, -1, {{1, 1}}, "ALL" + dot + "P5 (5)" + dash + "1 new sound"},
    };
    for (const auto& c : sounds) {
        EXPECT_EQ(rig.actions.dropSoundOnCells(4, c.on, c.index, c.cells), "SOUND") << c.said;
        EXPECT_EQ(rig.fake.prompts.back(), c.said);
    }
    rig.grid.cellAt(3, 3)->name.clear();
    EXPECT_EQ(rig.actions.dropSoundOnCells(4, Panel::onCell, 3, {{3, 3}}), "SOUND");
    EXPECT_EQ(rig.fake.prompts.back(), "FILL 4" + dot + "P5 (5)" + dash + "1 new sound");

    // A tempo: one cell by its name or snap words, a header with the count of snapshots.
    struct TempoCase {
        int on;
        int index;
        Cells cells;
        std::string said;
    };
    const TempoCase tempi[] = {
        {Panel::onCell, 0, {{1, 0}}, "SNAP 1" + dot + "96 BPM"},
        {Panel::onRow, 1, {{1, 0}, {1, 1}, {1, 2}}, "VERSE" + dot + "96 BPM" + dash + "3 snapshots"},
        {Panel::onColumn, 3, {{3, 3}}, "DROP" + dot + "96 BPM" + dash + "1 snapshot"},
        {Panel::onRow, 2, {{2, 0}, {3, 3}}, "SONG 3" + dot + "96 BPM" + dash + "1 snapshot"},
    };
    for (const auto& c : tempi) {
        EXPECT_EQ(rig.actions.dropTempoOnCells(96.0, c.on, c.index, c.cells), "BPM") << c.said;
        EXPECT_EQ(rig.fake.prompts.back(), c.said);
    }
    EXPECT_EQ(rig.grid.cellAt(1, 2)->session.bpm, 96.0);

    // Nothing changed: no word and nothing said.
    const std::size_t said = rig.fake.prompts.size();
    EXPECT_EQ(rig.actions.dropTempoOnCells(96.0, Panel::onCell, 0, {{0, 0}}), ""); // an empty cell
    EXPECT_EQ(rig.actions.dropTempoOnCells(96.0, Panel::onAll, -1, {}), "");
    EXPECT_EQ(rig.actions.dropSoundOnCells(30, Panel::onAll, -1, {{1, 0}}), ""); // no such player
    EXPECT_EQ(rig.actions.dropPlayerOnCell(4, 9, 0, SceneScope::Whole), ""); // outside the grid
    EXPECT_EQ(rig.fake.prompts.size(), said);

    // A whole player on a cell, then a copy of it: the snap words lead.
    EXPECT_EQ(rig.actions.dropPlayerOnCell(4, 1, 0, SceneScope::Players), "MIDI");
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1" + dash + "the part of P5 (5)");
    rig.actions.cellCopied(1, 0, 3, 3, true);
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xe2\x86\x92 SNAP 4" + dash + "replaced");
    EXPECT_TRUE(rig.fake.logged("scenes: 2:1 -> 4:4 replaced"));
}

TEST(SceneSaving, HeldStripsSaveTheirPlayersIdleOnesSilent)
{
    SceneRig rig(120, 256, false);
    rig.fake.shownBank = 1; // strips 0 and 2 are players 8 and 10
    rig.fake.held[0] = true;
    rig.fake.held[2] = true;
    rig.engineHost.player(8).playState.set(2);
    rig.actions.pressScene(3, 3, SceneScope::Whole); // leaves a record the save spends
    rig.actions.savePlayersHeldInto(1, 2, SceneScope::Whole);
    EXPECT_FALSE(rig.actions.pressUndo.active);
    const SceneCell& cell = *rig.grid.cellAt(1, 2);
    EXPECT_TRUE(sceneSquareLit(cell, 8));
    EXPECT_TRUE(cell.running[10]);
    EXPECT_TRUE(cell.silent[10]); // idle: saved silent
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xe2\x80\x94 saved 9 \xc2\xb7 11");

    // The part of a player that plays there already: its off flag is kept.
    rig.grid.cellAt(1, 2)->silent[8] = true;
    rig.fake.held[2] = false;
    rig.actions.savePlayersHeldInto(1, 2, SceneScope::Players);
    EXPECT_TRUE(rig.grid.cellAt(1, 2)->silent[8]);
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xe2\x80\x94 the part of 9");
}

TEST(SceneSaving, APlayersSquareTogglesBetweenPlaysAndOff)
{
    SceneRig rig(120, 256, false);
    SceneCell& cell = rig.saveToneCell(0, 0, 1, "/s/a.wav", 0.3f);
    ASSERT_EQ(cell.number, 1);
    rig.actions.pressSnapSquare(0, 0, 1);
    EXPECT_FALSE(sceneSquareLit(*rig.grid.cellAt(0, 0), 1));
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xc2\xb7 2 OFF \xe2\x80\x94 from the next press, sound kept");
    EXPECT_TRUE(rig.fake.logged("scenes: 1:1 SNAP 1 player 2 off"));
    rig.actions.pressSnapSquare(0, 0, 1);
    EXPECT_TRUE(sceneSquareLit(*rig.grid.cellAt(0, 0), 1));
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xc2\xb7 2 PLAYS \xe2\x80\x94 from the next press");

    // Player 3 has no sample, is no synth and holds no kit: nothing to light.
    rig.actions.pressSnapSquare(0, 0, 3);
    EXPECT_FALSE(rig.grid.cellAt(0, 0)->running[3]);
    EXPECT_EQ(rig.fake.prompts.back(), "SNAP 1 \xc2\xb7 nothing saved on 4");
    // A square lit from unlit asks for its samples.
    rig.grid.cellAt(0, 0)->session.players[3].samplePath = "/s/new.wav";
    rig.actions.pressSnapSquare(0, 0, 3);
    EXPECT_EQ(rig.fake.decodes, (std::vector<std::string> {"/s/new.wav"}));
}

TEST(SceneSaving, TheGridsWords)
{
    SceneCell cell;
    EXPECT_EQ(snapWords(cell), "SNAP");
    cell.number = 12;
    EXPECT_EQ(snapWords(cell), "SNAP 12");

    const std::pair<double, const char*> tempi[] = {{124.0, "124 BPM"}, {123.45, "123.5 BPM"}, {99.96, "100 BPM"},
        {120.04, "120 BPM"}, {87.25, "87.3 BPM"}, {0.0, "0 BPM"}};
    for (const auto& [bpm, words] : tempi)
        EXPECT_EQ(bpmWords(bpm), words) << bpm;

    EXPECT_EQ(droppedPlayerWords(4, "SNAP 3", "MIDI", "BASS"), "SNAP 3 \xe2\x80\x94 the part of BASS (5)");
    EXPECT_EQ(droppedPlayerWords(0, "SNAP", "SNAP", ""), "SNAP \xe2\x80\x94 all of (1)");
    EXPECT_EQ(droppedPlayerWords(9, "SNAP", "ADDED", "KICK"), "SNAP \xe2\x80\x94 added KICK (10)");

    EXPECT_EQ(playerDisplayName(4, 11, ""), "BASS");
    EXPECT_EQ(playerDisplayName(4, 11, " sub \xe2\x80\x93 mono"), "SUB");
    EXPECT_EQ(playerDisplayName(6, -1, ""), "MELODIES");
    EXPECT_EQ(playerDisplayName(99, -1, ""), "OTHERS");
}

} // namespace
} // namespace jorv::ui::test
