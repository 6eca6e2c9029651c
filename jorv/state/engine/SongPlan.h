// The running order of one scene-grid row: which cell plays, for how many bars, as which
// kind of song section, and whether the cell's variant notes are used. A song wraps from
// its last step to its first.
//
// Text form (project files, the producer's log line, the dry run's report): steps separated
// by one space, each "col:bars", then ":section" and/or ":1" for the variant, e.g.
//   0:8   3:8:2   3:8:2:1   3:8::1
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jorv {

// Bounds of a step's length everywhere: reading, writing and editing.
inline constexpr int kMinSectionBars = 1;
inline constexpr int kMaxSectionBars = 128;

struct SongStep {
    std::int32_t col = 0; // column of the row's cell that this step plays
    std::int32_t bars = 8; // 1...128
    std::int32_t section = -1; // a library::SectionType value, -1 for none
    bool variant = false; // play the cell's variant notes where it has any

    friend bool operator==(const SongStep&, const SongStep&) = default;
};

// An empty plan means that no plan is stored (the grid then plays its default plan).
struct SongPlan {
    std::vector<SongStep> steps;

    bool empty() const { return steps.empty(); }
    friend bool operator==(const SongPlan&, const SongPlan&) = default;
};

// The text form; an empty plan gives an empty string. Bars are written within 1...128.
std::string formatSongPlan(const SongPlan& plan);

// Reads the text form and never fails: tokens it cannot read are skipped, the others keep
// their order. Tokens are separated by runs of space, tab, LF and CR only.
SongPlan parseSongPlan(std::string_view text);

// The step after `step`: -1 for an empty plan, 0 for a negative step, step + 1 while it
// exists, else 0 (the song wraps).
int songNextStep(const SongPlan& plan, int step);

// The bar within the step (from 0) for `bar` bars since the step's count began: a floor
// modulo by the step's length (at least 1), so negative bars count back from the end;
// 0 when `step` is not a step of the plan.
int songBarInStep(const SongPlan& plan, int step, std::int64_t bar);

// The first step that plays column `col`, searching cyclically from after + 1 when `after`
// is a step of the plan, else from 0; -1 when no step plays it.
int songStepNaming(const SongPlan& plan, int col, int after);

} // namespace jorv
