/*
 * Keeps the grid's names, cells, song plans and order numbers consistent with one another. The
 * lengths of the name vectors define the grid's size, so lookups check against them and structural
 * edits first restore matching lengths, then change names, cells and plans together. Plans refer
 * to cells only by column, which is why clearing a cell ends in a pass over its row's plan. Order
 * numbers come from one shared counter that is moved past the numbers met while stamping.
 */
#include "jorv/engine/SceneGrid.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace jorv {

namespace {

constexpr int kDefaultRows = 5;
constexpr int kDefaultCols = 5;
constexpr std::int32_t kDefaultBars = 8;

// Callers check the slot before casting it to an unsigned index, because a negative slot would
// become a huge one.
bool validSlot(int slot)
{
    return slot >= 0 && slot < kSceneSlots;
}

// Only the upper end is limited: callers compute in 64 bits, so adding 1 to the largest 32-bit
// number cannot overflow, and they pass values of at least 1.
std::int32_t saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

SongStep defaultStep(int col)
{
    SongStep step;
    step.col = col;
    step.bars = kDefaultBars;
    return step;
}

} // namespace

bool SceneCell::hasVariant() const
{
    return std::any_of(variant.notes.begin(), variant.notes.end(), [](const auto& list) { return !list.empty(); });
}

bool sceneSquareLit(const SceneCell& cell, int slot)
{
    if (!validSlot(slot) || !cell.occupied)
        return false;
    const auto s = static_cast<std::size_t>(slot);
    return cell.running[s] && !cell.silent[s];
}

bool toggleSceneSquare(SceneCell& cell, int slot)
{
    if (!validSlot(slot) || !cell.occupied)
        return false;
    const auto s = static_cast<std::size_t>(slot);
    // A square that already runs stays running and only its silent flag flips, so whether its
    // player has a sound is not asked again.
    if (cell.running[s]) {
        cell.silent[s] = !cell.silent[s];
        return true;
    }
    if (s >= cell.session.players.size() || !cell.session.players[s].hasSound())
        return false;
    cell.running[s] = true;
    // A silent flag may remain from earlier; clearing it makes the newly started square lit.
    cell.silent[s] = false;
    return true;
}

SceneGrid::SceneGrid()
    : rows(kDefaultRows)
    , cols(kDefaultCols)
    , cells(static_cast<std::size_t>(kDefaultRows * kDefaultCols))
    , songs(kDefaultRows)
{
}

SceneGrid::SceneGrid(std::vector<std::string> rowNames, std::vector<std::string> colNames)
    : rows(std::move(rowNames))
    , cols(std::move(colNames))
{
    // Names are cut before the cells are sized, so even a huge name list allocates at most 128 x
    // 64 cells.
    if (rows.size() > static_cast<std::size_t>(kMaxSceneRows))
        rows.resize(kMaxSceneRows);
    if (cols.size() > static_cast<std::size_t>(kMaxSceneCols))
        cols.resize(kMaxSceneCols);
    cells.resize(rows.size() * cols.size());
    songs.resize(rows.size());
}

SceneCell* SceneGrid::cellAt(int row, int col)
{
    // The cast only removes the const added by as_const on this non-const grid. The pointer leads
    // into the cells vector, so adding or inserting rows or columns can invalidate it.
    return const_cast<SceneCell*>(std::as_const(*this).cellAt(row, col));
}

const SceneCell* SceneGrid::cellAt(int row, int col) const
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= colCount())
        return nullptr;
    const std::size_t i = static_cast<std::size_t>(row) * cols.size() + static_cast<std::size_t>(col);
    // The members are public and may be filled directly, so the cells can be fewer than the names
    // promise; the index is checked as well as the row and column.
    return i < cells.size() ? &cells[i] : nullptr;
}

bool SceneGrid::rowHasCells(int row) const
{
    for (int c = 0; c < colCount(); ++c)
        if (const SceneCell* cell = cellAt(row, c); cell != nullptr && cell->occupied)
            return true;
    return false;
}

bool SceneGrid::isFillRow(int row) const
{
    for (int c = 0; c < colCount(); ++c)
        if (const SceneCell* cell = cellAt(row, c); cell != nullptr && cell->occupied)
            return cell->fill;
    return false;
}

SongPlan SceneGrid::effectiveSongPlan(int row) const
{
    if (row < 0 || row >= rowCount() || isFillRow(row))
        return {};
    const auto r = static_cast<std::size_t>(row);
    if (r < songs.size() && !songs[r].empty()) {
        // A column outside the grid cannot be played; such a step can only have been
        // stored around setSongPlan, and is left out rather than handed to playback.
        SongPlan plan = songs[r];
        const int width = colCount();
        // If this removes the last step, the result is an empty plan; the default plan does not
        // take its place.
        std::erase_if(plan.steps, [width](const SongStep& s) { return s.col < 0 || s.col >= width; });
        return plan;
    }
    SongPlan plan;
    for (int c = 0; c < colCount(); ++c)
        if (const SceneCell* cell = cellAt(row, c); cell != nullptr && cell->occupied)
            plan.steps.push_back(defaultStep(c));
    return plan;
}

void SceneGrid::setSongBars(int row, int col, int bars)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= colCount() || isFillRow(row))
        return;
    const auto r = static_cast<std::size_t>(row);
    if (r >= songs.size())
        return;
    // The default plan has to be stored before one section can differ from it. With cells in
    // columns 0 and 2, setting column 2 to 4 bars stores 8 bars for column 0 and 4 for column 2.
    if (songs[r].empty())
        songs[r] = effectiveSongPlan(row);
    const std::int32_t limited = std::clamp(bars, kMinSectionBars, kMaxSectionBars);
    for (SongStep& step : songs[r].steps)
        if (step.col == col)
            step.bars = limited;
}

void SceneGrid::reconcileSongPlan(int row)
{
    if (row < 0 || row >= rowCount() || isFillRow(row))
        return;
    const auto r = static_cast<std::size_t>(row);
    if (r >= songs.size() || songs[r].empty())
        return;
    std::vector<SongStep>& steps = songs[r].steps;
    std::erase_if(steps, [&](const SongStep& step) {
        const SceneCell* cell = cellAt(row, step.col);
        return cell == nullptr || !cell->occupied;
    });
    for (int c = 0; c < colCount(); ++c) {
        const SceneCell* cell = cellAt(row, c);
        if (cell == nullptr || !cell->occupied)
            continue;
        if (std::any_of(steps.begin(), steps.end(), [c](const SongStep& s) { return s.col == c; }))
            continue;
        // The stored order need not follow the columns. If the steps play columns 0, 3, 1 and
        // column 2 is new, the first column not below 2 is 3, giving 0, 2, 3, 1.
        const auto at = std::find_if(steps.begin(), steps.end(), [c](const SongStep& s) { return s.col >= c; });
        steps.insert(at, defaultStep(c));
    }
}

// A fill row's plan is stored too, but effectiveSongPlan returns nothing for that row while it
// counts as a fill row.
bool SceneGrid::setSongPlan(int row, SongPlan plan)
{
    if (row < 0 || row >= rowCount())
        return false;
    const auto r = static_cast<std::size_t>(row);
    if (r >= songs.size())
        songs.resize(rows.size());
    const int colsNow = colCount();
    std::erase_if(plan.steps, [colsNow](const SongStep& s) { return s.col < 0 || s.col >= colsNow; });
    songs[r] = std::move(plan);
    return true;
}

void SceneGrid::clearCell(int row, int col)
{
    SceneCell* cell = cellAt(row, col);
    if (cell == nullptr)
        return;
    *cell = SceneCell {};
    // This must follow the reset, since the pass drops steps by the occupied flag. Clearing the
    // leftmost cell can also change whether the row counts as a fill row.
    reconcileSongPlan(row);
}

int SceneGrid::stamp(int row, int col)
{
    SceneCell* cell = cellAt(row, col);
    if (cell == nullptr || !cell->occupied)
        return 0;
    const std::int64_t next = std::max<std::int64_t>(1, nextNumber);
    if (cell->number > 0) {
        // A number the cell already has pulls the counter past it: with the counter at 3 and a
        // cell numbered 7, the cell keeps 7 and the counter becomes 8.
        nextNumber = saturate(std::max<std::int64_t>(next, std::int64_t {cell->number} + 1));
        return cell->number;
    }
    cell->number = saturate(next);
    nextNumber = saturate(next + 1);
    return cell->number;
}

int SceneGrid::stampNew(int row, int col)
{
    SceneCell* cell = cellAt(row, col);
    if (cell == nullptr || !cell->occupied)
        return 0;
    const std::int64_t next = std::max<std::int64_t>(1, nextNumber);
    // The cell's own number counts as well, in case the counter lags behind it: counter 3 and
    // number 7 give 8, and the counter becomes 9.
    cell->number = saturate(std::max<std::int64_t>(next, std::int64_t {cell->number} + 1));
    nextNumber = saturate(std::int64_t {cell->number} + 1);
    return cell->number;
}

void SceneGrid::stampAll()
{
    // A counter or a number beyond kMaxSceneNumber can only come from a damaged project;
    // such numbers count as none so that new ones never overflow.
    const auto usable = [](std::int32_t n) { return n > 0 && n <= kMaxSceneNumber; };
    std::int64_t next = std::max<std::int64_t>(1, nextNumber);
    if (next > std::int64_t {kMaxSceneNumber} + 1)
        next = 1;
    std::int32_t largest = 0;
    for (const SceneCell& cell : cells)
        if (usable(cell.number))
            largest = std::max(largest, cell.number);
    // The counter passes the largest usable number before any cell is renumbered, so a fresh
    // number cannot collide with one further on in the grid. Numbers 3, 3, 0 with the counter at 1
    // become 3, 4, 5, and the counter ends at 6.
    nextNumber = saturate(std::max<std::int64_t>(next, std::int64_t {largest} + 1));

    std::unordered_set<std::int32_t> seen;
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < colCount(); ++c) {
            SceneCell* cell = cellAt(r, c);
            if (cell == nullptr || !cell->occupied)
                continue;
            if (!usable(cell->number) || seen.count(cell->number) != 0)
                cell->number = 0;
            if (cell->number == 0)
                stamp(r, c);
            seen.insert(cell->number);
        }
    }
}

bool SceneGrid::addRow()
{
    enforceBounds();
    if (rowCount() >= kMaxSceneRows)
        return false;
    rows.emplace_back();
    // Cells lie row after row, so a new last row only extends the vector; this relies on
    // enforceBounds having made its length exactly rows x cols.
    cells.resize(cells.size() + cols.size());
    songs.emplace_back();
    return true;
}

bool SceneGrid::addCol()
{
    enforceBounds();
    if (colCount() >= kMaxSceneCols)
        return false;
    const std::size_t oldCols = cols.size();
    const std::size_t newCols = oldCols + 1;
    // A wider row shifts the index of each cell after the first row, so the cells are moved into a
    // new layout. Going from 2 to 3 columns, cell (1, 0) moves from index 2 to 3.
    std::vector<SceneCell> laid(rows.size() * newCols);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < oldCols; ++c)
            laid[r * newCols + c] = std::move(cells[r * oldCols + c]);
    cells = std::move(laid);
    cols.emplace_back();
    return true;
}

bool SceneGrid::insertRow(int at)
{
    enforceBounds();
    if (rowCount() >= kMaxSceneRows)
        return false;
    const auto r = static_cast<std::size_t>(std::clamp(at, 0, rowCount()));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(r), std::string {});
    // With 5 columns, inserting at row 2 puts five empty cells at index 10. The plans shift by the
    // same row, so each song keeps its own plan.
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(r * cols.size());
    cells.insert(first, cols.size(), SceneCell {});
    songs.insert(songs.begin() + static_cast<std::ptrdiff_t>(r), SongPlan {});
    return true;
}

void SceneGrid::enforceBounds()
{
    const std::size_t oldRows = rows.size();
    const std::size_t oldCols = cols.size();
    const std::size_t newRows = std::min(oldRows, static_cast<std::size_t>(kMaxSceneRows));
    const std::size_t newCols = std::min(oldCols, static_cast<std::size_t>(kMaxSceneCols));
    // This compares against the old sizes, so it must be worked out before the names are cut. Only
    // a matching layout lets r * oldCols + c find the right cell when columns are dropped.
    const bool laidOut = cells.size() == oldRows * oldCols;
    if (laidOut && newCols != oldCols) {
        std::vector<SceneCell> laid(newRows * newCols);
        for (std::size_t r = 0; r < newRows; ++r)
            for (std::size_t c = 0; c < newCols; ++c)
                laid[r * newCols + c] = std::move(cells[r * oldCols + c]);
        cells = std::move(laid);
    } else {
        // Dropping whole rows from the end keeps the layout; a grid whose cells never
        // matched its size cannot be laid out better than front to back.
        cells.resize(newRows * newCols);
    }
    rows.resize(newRows);
    cols.resize(newCols);
    songs.resize(newRows);
    // Cutting columns can strand steps that played them, so the plans are filtered against the new
    // width.
    const auto width = static_cast<std::int32_t>(newCols);
    for (SongPlan& plan : songs)
        std::erase_if(plan.steps, [width](const SongStep& s) { return s.col < 0 || s.col >= width; });
    nextNumber = std::max<std::int32_t>(1, nextNumber);
}

} // namespace jorv
