/*
 * Picks the row or column a share is on and turns a plan into the words and the key that go with
 * it. The pickers ask targets() for the shareable indices and test the focus values against them
 * in a fixed order, so an unset or unshareable choice falls through to the next one. The text
 * helpers take names and missing paths from the grid or the plan and fall back to numbered names.
 * Nothing is stored between calls, so an answer depends on the arguments alone.
 */
#include "ui/share/ShareChoice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace jorv::share {

namespace {

// An unset focus is -1, so a negative value is turned away before the list is searched.
bool holds(const std::vector<int>& list, int value)
{
    return value >= 0 && std::find(list.begin(), list.end(), value) != list.end();
}

std::string fixed6(double x)
{
    char buffer[64];
    // A huge value does not fit 64 characters in fixed form; to_chars then reports an error and
    // the fallback text is used. 120.5 becomes 120.500000 whatever the locale.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0.000000");
}

// The last path component, either separator.
std::string fileNameOf(const std::string& path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

Pick rowPick(const SceneGrid& grid, int row)
{
    // The songs list may be shorter than the rows, so the row is checked against both before it is
    // used as an index.
    if (row >= 0 && row < grid.rowCount() && static_cast<std::size_t>(row) < grid.songs.size()
        && !grid.songs[static_cast<std::size_t>(row)].empty())
        return {What::SONG, row};
    return {What::ROW, row};
}

Pick defaultTarget(const SceneGrid& grid, const GridFocus& focus)
{
    const auto rows = targets(grid, What::ROW);
    const auto columns = targets(grid, What::COLUMN);
    if (holds(rows, focus.selectedRow))
        return rowPick(grid, focus.selectedRow);
    if (holds(columns, focus.selectedColumn))
        return {What::COLUMN, focus.selectedColumn};
    if (holds(rows, focus.songRow))
        return rowPick(grid, focus.songRow);
    if (holds(rows, focus.landedRow))
        return rowPick(grid, focus.landedRow);
    if (!rows.empty())
        return rowPick(grid, rows.front());
    return {What::SONG, -1};
}

int columnTarget(const SceneGrid& grid, const GridFocus& focus)
{
    const auto columns = targets(grid, What::COLUMN);
    if (holds(columns, focus.selectedColumn))
        return focus.selectedColumn;
    if (holds(columns, focus.landedColumn))
        return focus.landedColumn;
    return columns.empty() ? -1 : columns.front();
}

int stepTarget(const std::vector<int>& list, int current, int step)
{
    int found = -1;
    for (const int entry : list) {
        // For the list {1, 4, 6} and current 4, step -1 ends with 1 and step 1 returns 6; a
        // current of 5 gives 4 or 6.
        if (step < 1 && entry < current)
            found = entry; // the list is ascending: the last smaller one wins
        if (step >= 1 && entry > current)
            return entry;
    }
    return found;
}

std::string targetName(const SceneGrid& grid, What what, int index)
{
    if (what == What::COLUMN) {
        if (index < 0 || index >= grid.colCount())
            return {};
        const auto& name = grid.cols[static_cast<std::size_t>(index)];
        return name.empty() ? "PART " + std::to_string(index + 1) : name;
    }
    if (index < 0 || index >= grid.rowCount())
        return {};
    const auto& name = grid.rows[static_cast<std::size_t>(index)];
    return name.empty() ? "SONG " + std::to_string(index + 1) : name;
}

std::string missingSentence(const Plan& plan)
{
    if (plan.missing.empty())
        return {};
    return "A sample here is missing: " + fileNameOf(plan.missing.front())
        + ". Put it back, or turn its player off in a snap.";
}

std::string blockerText(const Plan& plan, const Totals& totals, bool notReady)
{
    if (notReady)
        return {};
    if (auto broken = blocker(plan, totals); !broken.empty())
        return broken;
    return missingSentence(plan);
}

std::string renderKey(What what, int index, const Plan& plan)
{
    std::string key = std::to_string(static_cast<int>(what)) + ":" + std::to_string(index) + "|" + fixed6(plan.bpm);
    // Sections and clips are added in plan order, so the same clips in another order give another
    // key.
    for (std::size_t s = 0; s < plan.sections.size(); ++s) {
        const auto& section = plan.sections[s];
        key += "|" + std::to_string(section.row) + "." + std::to_string(section.col) + ":"
            + std::to_string(section.bars);
        for (int p = 0; p < kPlayers; ++p) {
            // A section past the end of clipOf writes -1 for its players instead of reading
            // outside the list.
            const int clip = s < plan.clipOf.size() ? plan.clipOf[s][static_cast<std::size_t>(p)] : -1;
            key += "," + std::to_string(clip);
        }
    }
    for (const auto& clip : plan.clips)
        key += "|" + clip.file + "=" + std::to_string(clip.digest);
    for (const auto& midi : plan.midi)
        key += "|" + midi.file;
    return key;
}

std::string colourText(std::uint32_t argb)
{
    // Room for the hash sign, six digits and the terminator. The mask drops the alpha, so
    // 0xFF12ABCD gives #12abcd.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return buffer;
}

} // namespace jorv::share
