// How sharing (ShareFlow) chooses what the share sheet is on, and what it keeps between
// presses: the target a sheet opens on, the column a press of COLUMN goes to, a step to the
// next or previous shareable row or column, a target's name, the sentence of a missing
// sample, and the render key that says whether an earlier render may be sent again. Plain
// functions over the scene grid and the plan; JUCE-free.
#pragma once

#include "services/share/SharePlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jorv::share {

struct Pick {
    What what = What::SONG;
    int index = -1;
    friend bool operator==(const Pick&, const Pick&) = default;
};

// What the scenes panel and the song show at the moment the sheet opens.
struct GridFocus {
    int selectedRow = -1; // selected row header
    int selectedColumn = -1; // selected column header
    int songRow = -1; // the row song mode follows
    int landedRow = -1, landedColumn = -1; // the cell that landed last
};

// The row as a target: SONG when it has a song plan, else ROW (also beyond the grid).
Pick rowPick(const SceneGrid& grid, int row);

// The target a sheet opens on: the selected row header, the selected column header, the song
// row, the landed cell's row, the first shareable row, in that order of preference, each only
// when it can be shared; (SONG, -1) when no row can.
Pick defaultTarget(const SceneGrid& grid, const GridFocus& focus);

// The column COLUMN goes to: the selected column header, the landed cell's column, the first
// shareable column; -1 when there is none.
int columnTarget(const SceneGrid& grid, const GridFocus& focus);

// The neighbour of `current` in the ascending `list` (step below 1: the previous one, else
// the next one); -1 when there is none. `current` need not be in the list.
int stepTarget(const std::vector<int>& list, int current, int step);

// The target's display name: a column's name or "PART n", a row's name or "SONG n"; empty
// for an index outside the grid.
std::string targetName(const SceneGrid& grid, What what, int index);

// "A sample here is missing: <file>. Put it back, ..." for the plan's first missing path;
// empty when nothing is missing.
std::string missingSentence(const Plan& plan);

// The blocker the sheet shows: none while scenes load, else the first broken limit, else the
// missing-sample sentence.
std::string blockerText(const Plan& plan, const Totals& totals, bool notReady);

// The render key of a share: the target, the tempo, each section's cell, bars and clips, each
// clip's file and digest, and each MIDI part's file. Equal keys render the same package.
std::string renderKey(What what, int index, const Plan& plan);

// "#rrggbb" in lower case for a colour given as 0xAARRGGBB.
std::string colourText(std::uint32_t argb);

} // namespace jorv::share
