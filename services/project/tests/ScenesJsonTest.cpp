/*
 * Checks how a scene grid turns into the "scenes" JSON object and how that object, well formed or
 * not, is read into a grid. The reader is expected to pull stray positions inside, skip what it
 * cannot use and hand out new numbers instead of failing. Most texts are read into a fresh grid,
 * so what a test sees is the default grid plus what the text gave. Entries are applied in the
 * order of the text, which matters where two of them name the same cell, number or song.
 */
#include "ProjectFixtures.h"

namespace {

using namespace jorv;
using namespace jorv::ui::projectjson;
using jorv::test::project::expectSameGrid;
using jorv::test::project::hasKey;
using jorv::test::project::keysOf;
using jorv::test::project::parse;
using jorv::test::project::richGrid;
using Strings = std::vector<std::string>;

// Starts from a default grid of five rows and five columns, so members that the text lacks show
// their defaults.
SceneGrid scenesJsonRead(const std::string& text)
{
    SceneGrid g;
    scenesFromVar(parse(text), g);
    return g;
}

TEST(ScenesJson, UntouchedGridsAreRecognised)
{
    EXPECT_TRUE(gridUntouched(SceneGrid {}));
    using Touch = void (*)(SceneGrid&);
    const Touch touches[] = {
        [](SceneGrid& g) { g.rows[2] = "Chorus"; },
        [](SceneGrid& g) { g.cols[0] = "A"; },
        [](SceneGrid& g) { g.cellAt(1, 1)->occupied = true; },
        [](SceneGrid& g) { g.songs[4].steps.push_back({}); },
        [](SceneGrid& g) { g.nextNumber = 2; },
        [](SceneGrid& g) { g.addRow(); },
        [](SceneGrid& g) { g.addCol(); },
    };
    // Each change is made alone on a fresh grid, so each has to be enough by itself.
    // SessionFile::toJson leaves out "scenes" for an untouched grid, so a change that
    // gridUntouched overlooked would be lost on saving.
    for (Touch touch : touches) {
        SceneGrid g;
        touch(g);
        EXPECT_FALSE(gridUntouched(g));
    }
}

TEST(ScenesJson, OccupiedCellsAreWrittenWithTheirConditionalKeys)
{
    SceneGrid g;
    g.cellAt(2, 3)->occupied = true;
    const juce::var v = scenesVar(g);
    EXPECT_EQ(keysOf(v), (Strings {"rows", "cols", "nextNumber", "cells"}));
    ASSERT_EQ(v["cells"].size(), 1);
    const juce::var cell = v["cells"][0];
    // "name" is written even when empty. The cell was marked occupied directly and has no number,
    // so "number" is left out along with the other conditional keys.
    EXPECT_EQ(keysOf(cell), (Strings {"row", "col", "name", "running", "session"}));
    EXPECT_EQ(static_cast<int>(cell["row"]), 2);
    EXPECT_EQ(static_cast<int>(cell["col"]), 3);
    EXPECT_EQ(cell["running"].size(), 0);

    const juce::var rich = scenesVar(richGrid());
    EXPECT_TRUE(hasKey(rich, "songs"));
    const juce::var drop = rich["cells"][0];
    EXPECT_EQ(keysOf(drop),
        (Strings {"row", "col", "name", "number", "running", "silent", "knobs", "variant", "fills", "session"}));
    EXPECT_EQ(drop["running"].size(), 2);
    EXPECT_EQ(keysOf(drop["variant"][0]), (Strings {"player", "notes", "roles"}));
    EXPECT_EQ(keysOf(drop["fills"][0]), (Strings {"player", "notes"})) << "no roles without degree notes";
    EXPECT_FALSE(hasKey(drop["session"]["players"][0], "pan")) << "snapshots hold the short form";
    EXPECT_EQ(rich["songs"][0]["plan"].toString(), "1:8:2 1:4::1");
}

TEST(ScenesJson, RichGridRoundTripsThroughText)
{
    const SceneGrid g = richGrid();
    const juce::String text = juce::JSON::toString(scenesVar(g));
    SceneGrid back;
    scenesFromVar(juce::JSON::parse(text), back);
    expectSameGrid(g, back);
    EXPECT_EQ(juce::JSON::toString(scenesVar(back)), text);
}

TEST(ScenesJson, CellEntriesArePulledIntoTheGrid)
{
    // Positions are pulled to the nearest edge: row 99 becomes 4, the last of five, and row -3
    // becomes 0. A missing row or column counts as 0, and the bare 5 is skipped.
    const SceneGrid g = scenesJsonRead(R"({"cells": [
        {"row": 99, "col": 1, "name": "far", "running": [0, 5, 99, -1]},
        {"row": -3, "col": 2},
        {},
        {"row": 1, "col": 1, "session": {"version": 2}},
        {"row": 3, "col": 3, "number": 7}, {"row": 3, "col": 4, "number": 7},
        {"row": 2, "col": 2, "number": 0},
        5
    ]})");
    ASSERT_EQ(g.rowCount(), 5);
    const SceneCell& far = *g.cellAt(4, 1);
    EXPECT_TRUE(far.occupied);
    EXPECT_EQ(far.name, "far");
    // Slots 99 and -1 are dropped, not pulled to an edge as rows and columns are, so just 0 and 5
    // are on.
    for (int i = 0; i < kSceneSlots; ++i)
        EXPECT_EQ(far.running[static_cast<std::size_t>(i)], i == 0 || i == 5) << i;
    EXPECT_TRUE(g.cellAt(0, 2)->occupied);
    const SceneCell& origin = *g.cellAt(0, 0);
    EXPECT_TRUE(origin.occupied) << "no row and no column: the first cell";
    EXPECT_EQ(origin.session.version, 0) << "no session: what an object without keys reads as";
    EXPECT_FALSE(g.cellAt(1, 1)->occupied) << "a newer snapshot leaves the cell out";
    // The first cell to claim a number keeps it, so the order of the entries decides who is
    // renumbered.
    EXPECT_EQ(g.cellAt(3, 3)->number, 7);
    EXPECT_NE(g.cellAt(3, 4)->number, 7) << "a repeated number is handed out afresh";
    EXPECT_GT(g.cellAt(2, 2)->number, 0) << "every occupied cell gets a number";
    int highest = 0;
    for (const SceneCell& c : g.cells)
        highest = std::max(highest, c.number);
    // The text gives no counter, so it has to be raised past the numbers in use, or the next
    // number handed out could repeat one.
    EXPECT_GT(g.nextNumber, highest);
}

TEST(ScenesJson, LaterEntriesForOneCellLayerOverEarlierOnes)
{
    // The second entry for a cell replaces some parts and adds to others. Its name wins, and knobs
    // goes back to false because the key is absent. Running slots add up, so both 1 and 6 are on,
    // and silent slot 2 stays. Variants are replaced player by player.
    const SceneGrid g = scenesJsonRead(R"({"cells": [
        {"row": 1, "col": 1, "name": "first", "knobs": true, "running": [1], "silent": [2],
         "variant": [{"player": 3, "notes": [{"start": 1}], "roles": {"notes": [[0, 1, 1, 0, 1, 0, 0, 0]]}},
                     {"player": 4, "notes": [{}]}]},
        {"row": 1, "col": 1, "name": "second", "running": [6],
         "variant": [{"player": 3}, {"player": 24, "notes": [{}]}, {"notes": [{}]}]}
    ]})");
    const SceneCell& c = *g.cellAt(1, 1);
    EXPECT_EQ(c.name, "second");
    EXPECT_FALSE(c.knobs);
    EXPECT_TRUE(c.running[1]);
    EXPECT_TRUE(c.running[6]);
    EXPECT_TRUE(c.silent[2]);
    EXPECT_TRUE(c.variant.notes[3].empty()) << "player 3 without notes is emptied";
    EXPECT_TRUE(c.variant.roles[3] == harmony::DegreePart {});
    EXPECT_EQ(c.variant.notes[4].size(), 1u) << "only the earlier entry named player 4";
}

TEST(ScenesJson, NamesSongsAndCounter)
{
    // An empty list gives one row, the least a grid can have, while an absent key or one that is
    // no list leaves the default five.
    EXPECT_EQ(scenesJsonRead(R"({"rows": []})").rowCount(), 1);
    EXPECT_EQ(scenesJsonRead("{}").rowCount(), 5);
    EXPECT_EQ(scenesJsonRead(R"({"cols": "abc"})").colCount(), 5);
    const SceneGrid named = scenesJsonRead(R"({"rows": ["Intro", 7, null, {}], "cols": ["A"]})");
    EXPECT_EQ(named.rows, (std::vector<std::string> {"Intro", "7", "", ""}));
    // Four rows by one column make four cells, and there is one song for each row, so both lists
    // have to follow the names that were read.
    EXPECT_EQ(named.cells.size(), 4u);
    EXPECT_EQ(named.songs.size(), 4u);

    std::string wide = R"({"rows": [)";
    for (int i = 0; i < 1000; ++i)
        wide += i == 0 ? "\"\"" : ",\"\"";
    wide += "]}";
    EXPECT_EQ(scenesJsonRead(wide).rowCount(), kMaxSceneRows);

    const SceneGrid songs = scenesJsonRead(R"({"songs": [{"row": 7, "plan": "0:8"}, {"row": 1, "plan": "0:8 4:2"},
        {"row": 2, "plan": "0:8"}, {"row": 2, "plan": "1:16"}, {"row": 3}]})");
    EXPECT_EQ(formatSongPlan(songs.songs[1]), "0:8 4:2") << "steps naming unoccupied cells stay";
    EXPECT_EQ(formatSongPlan(songs.songs[2]), "1:16") << "a later entry replaces the plan";
    EXPECT_TRUE(songs.songs[3].empty());

    for (const char* json : {R"({"nextNumber": 0})", "{}", R"({"nextNumber": -5})"})
        EXPECT_EQ(scenesJsonRead(json).nextNumber, 1) << json;
    EXPECT_EQ(scenesJsonRead(R"({"nextNumber": 12})").nextNumber, 12);
}

} // namespace
