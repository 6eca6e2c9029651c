// The arrangement model of a session: a rectangle of scene cells, each a whole session
// snapshot plus which players take part in it. A row is a song: its cells are the song's
// sections from left to right and the row's song plan says in which order and for how many
// bars they play. A row whose first occupied cell is a fill holds fills and has no plan.
//
// Message thread only. The engine never reads the grid: firing a cell builds a scene
// payload from a copy of it.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/SongPlan.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/DegreePart.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jorv {

// Player slots of a cell.
inline constexpr int kSceneSlots = SessionData::kPlayerSlots;

// Upper bounds of a grid. A cell holds a whole session snapshot and 48 part lists, so a
// project naming millions of rows or columns would exhaust memory while it is read; the
// bounds are far above what the scenes panel and the producer make (a handful of songs of
// a few sections) and keep the largest grid at 8192 cells.
inline constexpr int kMaxSceneRows = 128;
inline constexpr int kMaxSceneCols = 64;

// Order numbers are kept at or below this value; larger ones (only a damaged project has
// them) are handed out afresh by stampAll, so the counter can never overflow.
inline constexpr std::int32_t kMaxSceneNumber = 1000000000;

// Notes and degree roles per player slot.
struct ScenePartSet {
    std::array<std::vector<Note>, kSceneSlots> notes;
    std::array<harmony::DegreePart, kSceneSlots> roles;
};

struct SceneCell {
    bool occupied = false; // every other field is meaningless while false
    std::string name; // empty: the column's name stands for it
    std::int32_t number = 0; // order number; 0 none
    SessionData session; // the snapshot
    std::array<bool, kSceneSlots> running {}; // the player takes part in the scene
    std::array<bool, kSceneSlots> silent {}; // a taking-part player is set up but does not play
    bool knobs = false; // lands as a whole scene, with tempo and session-wide settings
    bool fill = false;
    ScenePartSet fills; // played when the cell serves as a fill
    ScenePartSet variant; // played when a song step asks for the variant

    SceneCell() = default;

    // Any of the 24 variant note lists is non-empty (the variant's roles are not consulted).
    bool hasVariant() const;
};

// The slot is 0-23, the cell occupied, the slot running and not silent.
bool sceneSquareLit(const SceneCell& cell, int slot);

// Flips a running square between lit and silent, or starts a square whose snapshot player
// has something to play (SessionData::Player::hasSound). False, and no change, for a slot
// outside 0-23, an empty cell, or a slot without a player or without anything to play.
bool toggleSceneSquare(SceneCell& cell, int slot);

struct SceneGrid {
    std::vector<std::string> rows; // one name per row; its length is the row count
    std::vector<std::string> cols; // one name per column
    std::vector<SceneCell> cells; // rows x cols, row-major: cell (r, c) at r * cols + c
    std::vector<SongPlan> songs; // one stored plan per row; empty: the default plan
    std::int32_t nextNumber = 1; // the next order number to hand out

    // 5 x 5, all names empty, 25 empty cells, 5 empty plans, nextNumber 1.
    SceneGrid();

    // A grid of these row and column names with empty cells and plans, for the project
    // reader: names beyond kMaxSceneRows and kMaxSceneCols are dropped.
    SceneGrid(std::vector<std::string> rowNames, std::vector<std::string> colNames);

    int rowCount() const { return static_cast<int>(rows.size()); }
    int colCount() const { return static_cast<int>(cols.size()); }

    // The cell at (row, col), or null outside the grid.
    SceneCell* cellAt(int row, int col);
    const SceneCell* cellAt(int row, int col) const;

    bool rowHasCells(int row) const;
    // The fill flag of the row's leftmost occupied cell; false when the row has none.
    bool isFillRow(int row) const;

    // The plan the row plays: empty for an invalid or fill row; the stored plan when there
    // is one (without steps whose column lies outside the grid); else one 8-bar step per
    // occupied cell, left to right.
    SongPlan effectiveSongPlan(int row) const;

    // Every step of the row's plan that plays `col` gets bars limited to 1...128; an empty
    // stored plan is first replaced by the default plan. Nothing for a fill row.
    void setSongBars(int row, int col, int bars);

    // Brings a stored plan back in line with the row's occupied cells: steps of empty or
    // missing cells go, cells that no step plays get an 8-bar step before the first step
    // whose column is not smaller. Nothing for an invalid or fill row or an empty plan.
    void reconcileSongPlan(int row);

    // Stores a row's plan as read from a project: steps whose column lies outside the grid
    // are dropped (steps naming unoccupied cells stay). False for an invalid row.
    bool setSongPlan(int row, SongPlan plan);

    // The cell becomes an empty default cell, then the row is reconciled.
    void clearCell(int row, int col);

    // The cell's order number, handing out a new one when it has none; 0 for an empty cell.
    int stamp(int row, int col);
    // A new number above every number handed out, also when the cell has one; 0 for an
    // empty cell.
    int stampNew(int row, int col);
    // Repairs the numbers after a project has been read: the first cell in reading order
    // keeps a contested number, later ones and unnumbered ones get fresh numbers.
    void stampAll();

    // Append a row or a column, or insert a row before `at` (clamped to 0...rows). False, and
    // no change, when the grid already has kMaxSceneRows rows or kMaxSceneCols columns.
    bool addRow();
    bool addCol();
    bool insertRow(int at);

    // Restores the invariants on a grid whose members were filled directly: at most
    // kMaxSceneRows rows and kMaxSceneCols columns (cells keep their row and column),
    // exactly rows x cols cells and one plan per row, no plan step outside the grid, and a
    // counter of at least 1.
    void enforceBounds();
};

} // namespace jorv
