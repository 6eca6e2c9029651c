// What a scene-grid row, column or song plan plays, as a list of song sections, each with
// the whole session it sounds with. The share plan renders its clips from these sessions.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jorv::render {

// One visit of a grid cell.
struct CellVisit {
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::int32_t bars = 8;
    std::int32_t count = -1; // the song step's number; -1 none
    bool variant = false; // play the cell's note variants

    friend bool operator==(const CellVisit&, const CellVisit&) = default;
};

struct SongSection {
    std::int32_t index = 0; // position of its visit in the list it came from
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::string name; // the cell's name, or its column's
    std::int32_t bars = 8;
    bool variant = false; // the cell's note variants were applied
    SessionData session; // the cell's snapshot at the section's tempo, variants applied
    std::array<bool, SessionData::kPlayerSlots> plays {}; // the player sounds in this section
};

// The row's occupied cells that are not fills, left to right, 8 bars each; nothing for a
// fill row or a row outside the grid.
std::vector<CellVisit> rowVisits(const SceneGrid& grid, int row);

// The column's occupied cells that are not fills, outside fill rows, top to bottom.
std::vector<CellVisit> columnVisits(const SceneGrid& grid, int column);

// The row's song plan as sections. A section keeps the running tempo (from `bpm`) unless
// its cell carries its own knob settings or no tempo runs yet.
std::vector<SongSection> songSections(const SceneGrid& grid, int row, double bpm);

// Visits as sections: the first takes its cell's tempo (or `bpm` when the cell has none),
// the others keep it.
std::vector<SongSection> cellSections(const SceneGrid& grid, const std::vector<CellVisit>& visits, double bpm);

// The player plays notes: it has notes and is not a loop, or its loop follows its notes.
bool playsNotes(const SessionData::Player& player);

} // namespace jorv::render
