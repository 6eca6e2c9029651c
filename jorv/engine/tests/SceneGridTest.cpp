/*
 * Builds small scene grids and checks what their operations leave behind. A grid keeps its cells
 * in one flat vector, row after row, beside the row names, the column names and one song plan per
 * row, and these sizes have to agree. The tests follow how occupied cells shape a row's default
 * plan, how stored plans are edited and reconciled, and how cells get their numbers from a shared
 * counter. The later ones change the shape of the grid, push it to its bounds, or fill its vectors
 * directly and expect enforceBounds to bring them back in step.
 */
#include "jorv/engine/SceneGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using jorv::formatSongPlan;
using jorv::parseSongPlan;
using jorv::SceneCell;
using jorv::SceneGrid;
using jorv::SessionData;

namespace {

// An occupied cell whose name tells where it was made.
void occupy(SceneGrid& grid, int row, int col, bool fill = false)
{
    SceneCell* cell = grid.cellAt(row, col);
    // A failed ASSERT leaves only this helper, not the test that called it. It spares the lines
    // below a null pointer, but the test itself runs on.
    ASSERT_NE(cell, nullptr) << row << "," << col;
    cell->occupied = true;
    cell->fill = fill;
    cell->name = std::to_string(row) + "," + std::to_string(col);
}

std::string effective(const SceneGrid& grid, int row)
{
    // Plans are compared as text: steps separated by spaces, each starting with column:bars, so
    // "2:8" plays column 2 for 8 bars.
    return formatSongPlan(grid.effectiveSongPlan(row));
}

std::string stored(const SceneGrid& grid, int row)
{
    // Reads the vector itself, with no fallback to the default plan and no check of the row. The
    // row must therefore exist, and an empty text means that nothing is stored.
    return formatSongPlan(grid.songs[static_cast<std::size_t>(row)]);
}

void expectLaidOut(const SceneGrid& grid)
{
    // A cell's place is row * columns + column, so a wrong count would put cells in other rows or
    // outside the vector.
    EXPECT_EQ(grid.cells.size(), grid.rows.size() * grid.cols.size());
    EXPECT_EQ(grid.songs.size(), grid.rows.size());
}

// A cell whose snapshot holds a player at `slot` as given.
SceneCell cellWithPlayer(int slot, const SessionData::Player& player)
{
    SceneCell cell;
    cell.occupied = true;
    // A new session has no players, so the vector must grow before a slot is written. The slot has
    // to be 0 to 23.
    cell.session.players.resize(24);
    cell.session.players[static_cast<std::size_t>(slot)] = player;
    return cell;
}

} // namespace

TEST(SceneGrid, ANewGridIsFiveByFiveAndEmpty)
{
    const SceneGrid grid;
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.colCount(), 5);
    expectLaidOut(grid);
    EXPECT_EQ(grid.nextNumber, 1);
    // Runs from one row before the grid to one row after it: rows that don't exist answer just
    // like empty ones.
    for (int r = -1; r <= 5; ++r) {
        EXPECT_FALSE(grid.rowHasCells(r)) << r;
        EXPECT_FALSE(grid.isFillRow(r)) << r;
        EXPECT_TRUE(grid.effectiveSongPlan(r).empty()) << r;
    }
    for (const std::string& name : grid.rows)
        EXPECT_TRUE(name.empty());
    for (const std::string& name : grid.cols)
        EXPECT_TRUE(name.empty());
    for (const SceneCell& cell : grid.cells) {
        EXPECT_FALSE(cell.occupied);
        EXPECT_EQ(cell.number, 0);
        EXPECT_EQ(cell.session.bpm, 124.0);
        EXPECT_TRUE(cell.session.players.empty());
        EXPECT_FALSE(cell.knobs);
        EXPECT_FALSE(cell.fill);
        EXPECT_FALSE(cell.hasVariant());
        for (int slot = 0; slot < 24; ++slot) {
            EXPECT_FALSE(cell.running[static_cast<std::size_t>(slot)]);
            EXPECT_FALSE(cell.silent[static_cast<std::size_t>(slot)]);
        }
    }
    for (const jorv::SongPlan& plan : grid.songs)
        EXPECT_TRUE(plan.empty());
}

TEST(SceneGrid, IndexesOutsideTheGridAnswerNothingAndChangeNothing)
{
    SceneGrid grid;
    occupy(grid, 1, 1);
    // Row and column need a check of their own. In a grid of 5 columns, row 0 column 5 works out
    // to index 5, which lies inside the vector but is cell 1,0. The smallest int would overflow if
    // it were multiplied by the column count before being checked.
    const std::pair<int, int> outside[]
        = {{-1, 0}, {0, -1}, {5, 0}, {0, 5}, {99, 99}, {std::numeric_limits<int>::min(), 0}};
    for (const auto& [r, c] : outside) {
        EXPECT_EQ(grid.cellAt(r, c), nullptr) << r << "," << c;
        // Numbers start at 1, which leaves 0 free to mean that no number was given.
        EXPECT_EQ(grid.stamp(r, c), 0);
        EXPECT_EQ(grid.stampNew(r, c), 0);
        grid.clearCell(r, c);
        grid.setSongBars(r, c, 16);
        grid.reconcileSongPlan(r);
    }
    EXPECT_EQ(grid.nextNumber, 1);
    EXPECT_TRUE(grid.cellAt(1, 1)->occupied);
    for (const jorv::SongPlan& plan : grid.songs)
        EXPECT_TRUE(plan.empty());
    EXPECT_FALSE(grid.setSongPlan(5, parseSongPlan("0:8")));
    EXPECT_FALSE(grid.setSongPlan(-1, parseSongPlan("0:8")));
}

TEST(SceneGridSongs, TheDefaultPlanFollowsTheOccupiedCells)
{
    SceneGrid grid;
    occupy(grid, 2, 0);
    occupy(grid, 2, 2);
    occupy(grid, 2, 3);
    EXPECT_TRUE(grid.rowHasCells(2));
    // One step of 8 bars for each occupied cell, from left to right. The empty column 1 gets none.
    EXPECT_EQ(effective(grid, 2), "0:8 2:8 3:8");
    EXPECT_TRUE(grid.songs[2].empty()) << "the default plan is not stored";

    // This plan runs against the column order and leaves out the occupied column 2, so a default
    // or reconciled plan could not pass for it.
    grid.songs[2] = parseSongPlan("3:4:1 0:2");
    EXPECT_EQ(effective(grid, 2), "3:4:1 0:2") << "a stored plan is the plan, whatever the cells";
}

TEST(SceneGridSongs, SettingBarsStoresTheDefaultPlanAndLimitsTheLength)
{
    // Lengths are held to 1 to 128 bars: 300 becomes 128, while 0 and -5 become 1. The 8s around
    // them show that the whole default plan was stored, not just the edited step.
    const std::pair<int, const char*> cases[] = {
        {300, "0:8 2:128 3:8"},
        {0, "0:8 2:1 3:8"},
        {-5, "0:8 2:1 3:8"},
        {16, "0:8 2:16 3:8"},
    };
    for (const auto& [bars, expected] : cases) {
        SceneGrid grid;
        occupy(grid, 1, 0);
        occupy(grid, 1, 2);
        occupy(grid, 1, 3);
        grid.setSongBars(1, 2, bars);
        EXPECT_EQ(stored(grid, 1), expected) << bars;
    }

    SceneGrid grid;
    occupy(grid, 0, 0);
    occupy(grid, 0, 1);
    // Column 1 is played twice, and the second step has a third field. Only the bars may change,
    // so its 3 has to survive.
    grid.songs[0] = parseSongPlan("1:4 0:8 1:2:3");
    grid.setSongBars(0, 1, 12);
    EXPECT_EQ(stored(grid, 0), "1:12 0:8 1:12:3") << "every step that plays the column";
    grid.setSongBars(0, 4, 12);
    EXPECT_EQ(stored(grid, 0), "1:12 0:8 1:12:3") << "a column no step plays changes nothing";
    grid.setSongBars(0, 5, 12);
    grid.setSongBars(0, -1, 12);
    EXPECT_EQ(stored(grid, 0), "1:12 0:8 1:12:3");

    SceneGrid empty;
    empty.setSongBars(3, 1, 4);
    EXPECT_TRUE(empty.songs[3].empty()) << "a row without cells has no plan to store";
}

TEST(SceneGridSongs, ReconcilingInsertsNewCellsAndDropsClearedOnes)
{
    SceneGrid grid;
    occupy(grid, 0, 0);
    occupy(grid, 0, 3);
    grid.songs[0] = parseSongPlan("3:4 0:8");
    // Column 1 is missing from the plan. Its step goes in front of 3, the first step with a higher
    // column, and the hand-made order of 3 before 0 stays.
    occupy(grid, 0, 1);
    grid.reconcileSongPlan(0);
    EXPECT_EQ(stored(grid, 0), "1:8 3:4 0:8");
    // No reconcile call follows: clearCell drops the step of the cleared column by itself.
    grid.clearCell(0, 3);
    EXPECT_EQ(stored(grid, 0), "1:8 0:8");

    // A new cell right of every step goes to the end; steps of cells outside the grid go.
    occupy(grid, 0, 4);
    grid.songs[0].steps.push_back({9, 2, -1, false});
    grid.songs[0].steps.push_back({-1, 2, -1, false});
    grid.reconcileSongPlan(0);
    EXPECT_EQ(stored(grid, 0), "1:8 0:8 4:8");

    // An empty stored plan stays empty: the default plan follows the cells by itself.
    grid.songs[1] = {};
    occupy(grid, 1, 2);
    grid.reconcileSongPlan(1);
    EXPECT_TRUE(grid.songs[1].empty());
    EXPECT_EQ(effective(grid, 1), "2:8");

    // Clearing the row's last cell leaves no steps.
    grid.songs[1] = parseSongPlan("2:3");
    grid.clearCell(1, 2);
    EXPECT_TRUE(grid.songs[1].empty());
    EXPECT_TRUE(grid.effectiveSongPlan(1).empty());
}

TEST(SceneGridSongs, AFillRowHasNoPlanAndKeepsWhatIsStored)
{
    SceneGrid grid;
    occupy(grid, 3, 1, true);
    occupy(grid, 3, 2);
    occupy(grid, 3, 4);
    // The plan is chosen to disagree with the cells: column 0 is empty, and the occupied columns 1
    // and 4 have no step. Reconciling would rewrite it, so an unchanged text proves that the row
    // was left alone.
    grid.songs[3] = parseSongPlan("2:4 0:8");
    EXPECT_TRUE(grid.isFillRow(3));
    EXPECT_TRUE(grid.effectiveSongPlan(3).empty());
    grid.setSongBars(3, 2, 16);
    grid.reconcileSongPlan(3);
    grid.clearCell(3, 4);
    EXPECT_EQ(stored(grid, 3), "2:4 0:8") << "neither bars nor reconciling touch a fill row";

    // Only the leftmost occupied cell decides.
    SceneGrid other;
    occupy(other, 0, 0);
    // The fill flag right of the first occupied cell has no effect on the plan, so this cell gets
    // a step like its neighbour.
    occupy(other, 0, 1, true);
    EXPECT_FALSE(other.isFillRow(0));
    EXPECT_EQ(effective(other, 0), "0:8 1:8");
}

TEST(SceneGridSquares, ToggleStartsSilencesAndRelightsASquare)
{
    // Whether a square can start depends on the mode. A loop or one-shot needs a sample path, a
    // synth needs nothing, and a kit needs a path on at least one pad, here pad 2 rather than the
    // first.
    SessionData::Player loop;
    SessionData::Player synth;
    synth.playMode = 3;
    SessionData::Player kit;
    kit.playMode = 4;
    SessionData::Player loadedKit = kit;
    loadedKit.kit.paths[2] = "/k/snare.wav";
    SessionData::Player sampled;
    sampled.playMode = 1;
    sampled.samplePath = "/s/hit.wav";

    struct Case {
        const char* name;
        SessionData::Player player;
        // Expected alike for the toggle's answer, the running flag and the lit state, since a
        // square that starts is not silent.
        bool starts;
    };
    const Case cases[] = {
        {"loop without a sample", loop, false},
        {"synth", synth, true},
        {"kit without pads", kit, false},
        {"kit with a pad", loadedKit, true},
        {"one-shot with a sample", sampled, true},
    };
    for (const Case& c : cases) {
        SceneCell cell = cellWithPlayer(7, c.player);
        EXPECT_EQ(jorv::toggleSceneSquare(cell, 7), c.starts) << c.name;
        EXPECT_EQ(cell.running[7], c.starts) << c.name;
        EXPECT_EQ(jorv::sceneSquareLit(cell, 7), c.starts) << c.name;
    }

    SceneCell cell = cellWithPlayer(7, synth);
    ASSERT_TRUE(jorv::toggleSceneSquare(cell, 7));
    EXPECT_TRUE(jorv::sceneSquareLit(cell, 7));
    // The answer says that the toggle did something, not that the square is lit. Once running, a
    // square stays running and further toggles flip only its silent flag. It is lit while it runs
    // and is not silent.
    EXPECT_TRUE(jorv::toggleSceneSquare(cell, 7)) << "a second toggle silences it";
    EXPECT_TRUE(cell.running[7]);
    EXPECT_TRUE(cell.silent[7]);
    EXPECT_FALSE(jorv::sceneSquareLit(cell, 7));
    EXPECT_TRUE(jorv::toggleSceneSquare(cell, 7)) << "a third lights it again";
    EXPECT_TRUE(jorv::sceneSquareLit(cell, 7));

    // A running square flips even when its player has nothing to play.
    SceneCell quiet = cellWithPlayer(1, loop);
    quiet.running[1] = true;
    EXPECT_TRUE(jorv::toggleSceneSquare(quiet, 1));
    EXPECT_TRUE(quiet.silent[1]);
}

TEST(SceneGridSquares, SlotsOutsideTheCellOrItsPlayersNeverStart)
{
    SessionData::Player synth;
    synth.playMode = 3;
    SceneCell cell = cellWithPlayer(0, synth);
    // Leaves players 0 to 2. Slot 5 still has its running and silent flags but no player behind
    // them, so checking against 24 alone is not enough.
    cell.session.players.resize(3);
    for (int slot : {-1, 24, 1000})
        EXPECT_FALSE(jorv::toggleSceneSquare(cell, slot)) << slot;
    EXPECT_FALSE(jorv::toggleSceneSquare(cell, 5)) << "no player at that slot";
    EXPECT_FALSE(cell.running[5]);

    SceneCell empty = cell;
    // The copy still has the synth in slot 0, and the square is set running. Being unoccupied is
    // then the one thing that stops the flip and the light.
    empty.occupied = false;
    empty.running[0] = true;
    EXPECT_FALSE(jorv::toggleSceneSquare(empty, 0));
    EXPECT_FALSE(empty.silent[0]) << "an empty cell changes nothing";
    EXPECT_FALSE(jorv::sceneSquareLit(empty, 0));
    EXPECT_FALSE(jorv::sceneSquareLit(cell, 24));
    EXPECT_FALSE(jorv::sceneSquareLit(cell, -1));
}

TEST(SceneGridCells, VariantCountsNotesOnlyAndClearingResetsEverything)
{
    SceneCell cell;
    cell.variant.roles[4].notes.resize(2);
    EXPECT_FALSE(cell.hasVariant()) << "roles are not consulted";
    cell.fills.notes[4].push_back({0.0, 1.0, 0, 1.0f});
    EXPECT_FALSE(cell.hasVariant());
    // Slot 23 is the last one, so the search for notes has to reach the end of the array.
    cell.variant.notes[23].push_back({0.0, 1.0, 0, 1.0f});
    EXPECT_TRUE(cell.hasVariant());

    SceneGrid grid;
    SceneCell& target = *grid.cellAt(2, 2);
    // The copy brings in variant notes, roles and fills. With the fields set below, almost nothing
    // is left at its default, so a part that clearCell missed would show.
    target = cell;
    target.occupied = true;
    target.name = "DROP";
    target.number = 6;
    target.knobs = true;
    target.running[3] = true;
    target.session.bpm = 90.0;
    grid.clearCell(2, 2);
    const SceneCell& cleared = *grid.cellAt(2, 2);
    EXPECT_FALSE(cleared.occupied);
    EXPECT_TRUE(cleared.name.empty());
    EXPECT_EQ(cleared.number, 0);
    EXPECT_FALSE(cleared.knobs);
    EXPECT_FALSE(cleared.running[3]);
    // The tempo goes back to that of a new session, not to 0.
    EXPECT_EQ(cleared.session.bpm, 124.0);
    EXPECT_FALSE(cleared.hasVariant());
    EXPECT_TRUE(cleared.fills.notes[4].empty());
    EXPECT_TRUE(cleared.variant.roles[4].notes.empty());
}

TEST(SceneGridStamps, StampHandsOutNumbersOnlyToOccupiedCells)
{
    SceneGrid grid;
    occupy(grid, 0, 0);
    occupy(grid, 0, 1);
    EXPECT_EQ(grid.stamp(1, 1), 0) << "an empty cell";
    EXPECT_EQ(grid.nextNumber, 1);
    EXPECT_EQ(grid.stamp(0, 0), 1);
    EXPECT_EQ(grid.stamp(0, 0), 1) << "a numbered cell keeps its number";
    EXPECT_EQ(grid.nextNumber, 2);
    // Sets a number past the counter, which stands at 2. Stamping keeps the 9 and moves the
    // counter to 10, so that counting up can't hand out 9 a second time.
    grid.cellAt(0, 1)->number = 9;
    EXPECT_EQ(grid.stamp(0, 1), 9);
    EXPECT_EQ(grid.nextNumber, 10) << "the counter moves above a number it finds";

    // Handing out 0 would leave the cell looking unnumbered, so the counter is raised to 1 first.
    grid.nextNumber = 0;
    occupy(grid, 1, 0);
    EXPECT_EQ(grid.stamp(1, 0), 1) << "a counter below 1 counts as 1";
    EXPECT_EQ(grid.nextNumber, 2);
}

TEST(SceneGridStamps, StampNewGoesAboveEverything)
{
    SceneGrid grid;
    occupy(grid, 0, 0);
    grid.cellAt(0, 0)->number = 10;
    grid.nextNumber = 4;
    // Unlike stamp, this replaces a number the cell already has. The counter says 4 but the cell
    // holds 10, so the new number is 11 and the counter moves to 12.
    EXPECT_EQ(grid.stampNew(0, 0), 11);
    EXPECT_EQ(grid.cellAt(0, 0)->number, 11);
    EXPECT_EQ(grid.nextNumber, 12);

    occupy(grid, 0, 1);
    grid.cellAt(0, 1)->number = 3;
    // Here the counter is ahead: it stands at 12 and the cell holds 3, so the cell gets 12.
    EXPECT_EQ(grid.stampNew(0, 1), 12);
    EXPECT_EQ(grid.nextNumber, 13);
    EXPECT_EQ(grid.stampNew(1, 1), 0) << "an empty cell";
    EXPECT_EQ(grid.nextNumber, 13);
}

TEST(SceneGridStamps, StampAllRepairsNumbersInReadingOrder)
{
    SceneGrid grid;
    occupy(grid, 0, 3);
    occupy(grid, 1, 0);
    occupy(grid, 1, 2);
    occupy(grid, 2, 4);
    occupy(grid, 3, 1);
    grid.cellAt(0, 3)->number = 7;
    grid.cellAt(1, 0)->number = 0;
    grid.cellAt(1, 2)->number = 7;
    grid.cellAt(2, 4)->number = -4;
    grid.cellAt(3, 1)->number = 2;
    grid.cellAt(4, 4)->number = 20; // an empty cell: counted, never changed
    grid.nextNumber = 1;
    // The highest number present is 20, in the empty cell, so new ones start at 21. Going row by
    // row, 0,3 keeps 7, 1,0 has none and gets 21, 1,2 repeats 7 and gets 22, 2,4 is negative and
    // gets 23, and 3,1 keeps its 2. The counter ends at 24.
    grid.stampAll();

    EXPECT_EQ(grid.cellAt(0, 3)->number, 7) << "the first in reading order keeps a contested number";
    EXPECT_EQ(grid.cellAt(1, 0)->number, 21);
    EXPECT_EQ(grid.cellAt(1, 2)->number, 22) << "the duplicate gets a number above every existing one";
    EXPECT_EQ(grid.cellAt(2, 4)->number, 23);
    EXPECT_EQ(grid.cellAt(3, 1)->number, 2);
    EXPECT_EQ(grid.cellAt(4, 4)->number, 20);
    EXPECT_EQ(grid.nextNumber, 24);

    grid.stampAll();
    EXPECT_EQ(grid.cellAt(1, 2)->number, 22) << "a repaired grid stays as it is";
    EXPECT_EQ(grid.nextNumber, 24);
}

// A damaged project can carry any 32-bit number; the counter must never wrap around.
TEST(SceneGridStamps, HugeNumbersNeverOverflowTheCounter)
{
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();

    SceneGrid grid;
    occupy(grid, 0, 0);
    occupy(grid, 0, 1);
    occupy(grid, 0, 2);
    grid.cellAt(0, 0)->number = top;
    grid.cellAt(0, 1)->number = 5;
    grid.nextNumber = top;
    // Both the counter and the first cell hold a value beyond the bound, so neither counts. The
    // highest number left is 5, which its cell keeps. The cells on either side get 6 and 7 in
    // reading order, and the counter ends at 8.
    grid.stampAll();
    EXPECT_EQ(grid.cellAt(0, 1)->number, 5);
    EXPECT_EQ(grid.cellAt(0, 0)->number, 6) << "a number beyond the bound counts as none";
    EXPECT_EQ(grid.cellAt(0, 2)->number, 7);
    EXPECT_EQ(grid.nextNumber, 8);

    SceneGrid direct;
    occupy(direct, 0, 0);
    occupy(direct, 0, 1);
    direct.cellAt(0, 0)->number = top;
    EXPECT_EQ(direct.stamp(0, 0), top);
    // One more than the largest 32-bit value would overflow a signed integer, so the counter stays
    // put.
    EXPECT_EQ(direct.nextNumber, top) << "held at the largest number, not wrapped";
    // There is no room above the top, so the same number comes back. The stampAll below is what
    // makes the two cells differ again.
    EXPECT_EQ(direct.stampNew(0, 0), top);
    EXPECT_GT(direct.stamp(0, 1), 0);
    direct.stampAll();
    EXPECT_NE(direct.cellAt(0, 0)->number, direct.cellAt(0, 1)->number);
    EXPECT_GT(direct.cellAt(0, 0)->number, 0);
    EXPECT_GT(direct.cellAt(0, 1)->number, 0);
    EXPECT_LE(direct.nextNumber, jorv::kMaxSceneNumber + 3);
}

TEST(SceneGridShape, AddColKeepsEveryCellAtItsRowAndColumn)
{
    SceneGrid grid({"a", "b"}, {"x", "y", "z"});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            occupy(grid, r, c);
    grid.songs[1] = parseSongPlan("2:4 0:8");
    // A fourth column changes where every row but the first begins: cell 1,0 moves from index 3 to
    // index 4. Appending empty cells at the end would mix up the rows, and the names written by
    // occupy would reveal it.
    ASSERT_TRUE(grid.addCol());
    EXPECT_EQ(grid.colCount(), 4);
    EXPECT_TRUE(grid.cols[3].empty());
    expectLaidOut(grid);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.cellAt(r, c)->name, std::to_string(r) + "," + std::to_string(c));
        EXPECT_FALSE(grid.cellAt(r, 3)->occupied);
    }
    EXPECT_EQ(grid.cellAt(1, 2)->name, "1,2");
    EXPECT_EQ(stored(grid, 1), "2:4 0:8");
}

TEST(SceneGridShape, AddRowAndInsertRow)
{
    SceneGrid grid;
    occupy(grid, 1, 1);
    // Written directly, which is fine as long as there are still five names, one for each row of
    // cells and each plan.
    grid.rows = {"r0", "r1", "r2", "r3", "r4"};
    grid.songs[1] = parseSongPlan("1:4");

    // A position past the end counts as the end, so the new row becomes row 5 and nothing moves.
    ASSERT_TRUE(grid.insertRow(99));
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_TRUE(grid.rows[5].empty());
    expectLaidOut(grid);

    // Name, cells and plan have to move down together. The cell made at 1,1 is now in row 2, and
    // its plan with it.
    ASSERT_TRUE(grid.insertRow(1));
    EXPECT_EQ(grid.rows[1], "");
    EXPECT_EQ(grid.rows[2], "r1");
    EXPECT_FALSE(grid.rowHasCells(1));
    EXPECT_EQ(grid.cellAt(2, 1)->name, "1,1") << "the rows below move down by one";
    EXPECT_TRUE(grid.songs[1].empty());
    EXPECT_EQ(stored(grid, 2), "1:4");

    // A negative position counts as 0, so every row moves down and the cell made at 1,1 reaches
    // row 3.
    ASSERT_TRUE(grid.insertRow(-3));
    EXPECT_EQ(grid.rows[0], "");
    EXPECT_EQ(grid.rows[1], "r0");
    EXPECT_EQ(grid.cellAt(3, 1)->name, "1,1");

    ASSERT_TRUE(grid.addRow());
    EXPECT_EQ(grid.rowCount(), 9);
    EXPECT_FALSE(grid.rowHasCells(8));
    EXPECT_TRUE(grid.songs[8].empty());
    expectLaidOut(grid);
}

TEST(SceneGridBounds, RowsAndColumnsStopAtTheirBounds)
{
    SceneGrid grid;
    while (grid.rowCount() < jorv::kMaxSceneRows)
        ASSERT_TRUE(grid.addRow());
    EXPECT_FALSE(grid.addRow());
    // Inserting obeys the same limit as adding, even at a valid position.
    EXPECT_FALSE(grid.insertRow(0));
    EXPECT_EQ(grid.rowCount(), jorv::kMaxSceneRows);

    SceneGrid wide;
    while (wide.colCount() < jorv::kMaxSceneCols)
        ASSERT_TRUE(wide.addCol());
    EXPECT_FALSE(wide.addCol());
    EXPECT_EQ(wide.colCount(), jorv::kMaxSceneCols);
    expectLaidOut(wide);
}

TEST(SceneGridBounds, AGridBuiltFromNamesIsCapped)
{
    // Too many names are cut off rather than refused. Uncapped, these would ask for 500 million
    // cells.
    const SceneGrid grid(std::vector<std::string>(100000, "song"), std::vector<std::string>(5000, "part"));
    EXPECT_EQ(grid.rowCount(), jorv::kMaxSceneRows);
    EXPECT_EQ(grid.colCount(), jorv::kMaxSceneCols);
    expectLaidOut(grid);

    const SceneGrid small({"a"}, {"x", "y"});
    EXPECT_EQ(small.rows, (std::vector<std::string> {"a"}));
    // The extra parentheses are needed because the macro would take the comma inside the braces as
    // the start of another argument.
    EXPECT_EQ(small.cols, (std::vector<std::string> {"x", "y"}));
    expectLaidOut(small);
    EXPECT_EQ(small.nextNumber, 1);
}

TEST(SceneGridBounds, AReadPlanLosesStepsOutsideTheGrid)
{
    SceneGrid grid;
    occupy(grid, 0, 0);
    // Columns 70, 1000000 and 5 are dropped, 5 being the first one past the edge. The call still
    // answers true, since it fails for a missing row and not for steps it leaves out.
    ASSERT_TRUE(grid.setSongPlan(0, parseSongPlan("0:8 70:4 2:8:1 1000000:8 4:2::1 5:8")));
    EXPECT_EQ(stored(grid, 0), "0:8 2:8:1 4:2::1") << "steps naming unoccupied cells inside the grid stay";
    EXPECT_EQ(effective(grid, 0), "0:8 2:8:1 4:2::1");

    // A plan stored around setSongPlan never hands playback a column outside the grid.
    grid.songs[2] = parseSongPlan("1:4 9:8 3:2");
    // The effective plan filters by itself, so column 9 is gone although setSongPlan never saw
    // this plan.
    EXPECT_EQ(effective(grid, 2), "1:4 3:2");

    jorv::SongPlan negative;
    negative.steps.push_back({-1, 8, -1, false});
    ASSERT_TRUE(grid.setSongPlan(1, negative));
    EXPECT_TRUE(grid.songs[1].empty());
}

TEST(SceneGridBounds, EnforceBoundsRepairsAGridFilledDirectly)
{
    SceneGrid grid;
    grid.rows.assign(130, "r");
    grid.cols.assign(66, "c");
    // Laid out for 66 columns, so cell 3,7 sits at 3 * 66 + 7 = 205. Fewer columns mean a new
    // index for each later row, so the cells must be moved and not just cut off at the end.
    grid.cells.assign(130 * 66, SceneCell {});
    grid.cells[3 * 66 + 7].name = "3,7";
    grid.cells[3 * 66 + 7].occupied = true;
    // The last column of row 3. If the vector were only read with fewer columns, this cell would
    // turn up in row 4.
    grid.cells[3 * 66 + 65].name = "3,65";
    grid.cells[129 * 66 + 2].occupied = true;
    // Column 65 lies outside the bound and 63 inside it, so one step goes and its neighbours keep
    // their order.
    grid.songs.assign(130, parseSongPlan("7:8 65:8 63:4"));
    grid.nextNumber = -5;
    grid.enforceBounds();

    EXPECT_EQ(grid.rowCount(), jorv::kMaxSceneRows);
    EXPECT_EQ(grid.colCount(), jorv::kMaxSceneCols);
    expectLaidOut(grid);
    EXPECT_EQ(grid.cellAt(3, 7)->name, "3,7") << "cells keep their row and column";
    for (const SceneCell& cell : grid.cells)
        EXPECT_NE(cell.name, "3,65") << "cells of dropped columns are gone";
    EXPECT_EQ(stored(grid, 3), "7:8 63:4");
    EXPECT_EQ(grid.nextNumber, 1);

    // Cells that never matched the names are padded or cut to fit.
    SceneGrid broken;
    // Three cells and no plans for a grid of 5 by 5. The names decide the shape, so the other
    // vectors are made to fit them.
    broken.cells.resize(3);
    broken.songs.clear();
    broken.enforceBounds();
    expectLaidOut(broken);
    EXPECT_EQ(broken.rowCount(), 5);

    // Operations on a broken grid stay inside its vectors.
    SceneGrid shortCells;
    // Only indexes 0 to 6 exist. Cell 4,4 would be index 24: inside the named grid but past the
    // vector, so cellAt has to check the real size too and answer null.
    shortCells.cells.resize(7);
    // Row 4 now has no plan entry at all, so the calls below must check the size of songs before
    // using it.
    shortCells.songs.resize(2);
    EXPECT_EQ(shortCells.cellAt(4, 4), nullptr);
    EXPECT_FALSE(shortCells.rowHasCells(4));
    shortCells.setSongBars(4, 0, 8);
    shortCells.reconcileSongPlan(4);
    EXPECT_TRUE(shortCells.effectiveSongPlan(4).empty());
    // Adding a row also repairs the layout: 6 rows of 5 columns end up with 30 cells and 6 plans.
    ASSERT_TRUE(shortCells.addRow());
    expectLaidOut(shortCells);
    EXPECT_EQ(shortCells.rowCount(), 6);
}
