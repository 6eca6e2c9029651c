// The scene grid object: row and column names, the occupied cells with their snapshots and
// parts, the rows' song plans and the order-number counter.
#include "services/project/ProjectJson.h"

#include "jorv/engine/SceneGrid.h"

#include <algorithm>

namespace jorv::ui::projectjson {

namespace {

juce::var scenesJsonNames(const std::vector<std::string>& names)
{
    juce::Array<juce::var> list;
    for (const std::string& n : names)
        list.add(textVar(n));
    return juce::var(list);
}

// The names of an array, or `fallback` when the value is no array; an empty array still
// gives one unnamed row or column.
std::vector<std::string> scenesJsonNamesFrom(const juce::var& value, std::vector<std::string> fallback)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return fallback;
    std::vector<std::string> names;
    // Names beyond the grid's bounds are dropped by the grid itself; reading them all
    // would only cost memory.
    const int n = std::min(list->size(), std::max(kMaxSceneRows, kMaxSceneCols));
    for (int i = 0; i < n; ++i)
        names.push_back(textOf(list->getReference(i)));
    if (names.empty())
        names.emplace_back();
    return names;
}

// Lists the set slots instead of writing a row of booleans: flags 0 and 3 give [0, 3], and none
// set gives an empty list.
juce::var scenesJsonFlags(const std::array<bool, kSceneSlots>& flags)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < kSceneSlots; ++i)
        if (flags[static_cast<std::size_t>(i)])
            list.add(i);
    return juce::var(list);
}

// Sets flags but clears none, so the caller has to pass an array that is all false. The fallback
// of -1 fails the range test, so an element without a usable number sets nothing.
void scenesJsonReadFlags(const juce::var& value, std::array<bool, kSceneSlots>& flags)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return;
    for (const juce::var& e : *list)
        if (const int i = intOf(e, -1); i >= 0 && i < kSceneSlots)
            flags[static_cast<std::size_t>(i)] = true;
}

// Part objects of the players whose note list is not empty; void when there are none.
juce::var scenesJsonParts(const ScenePartSet& set)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < kSceneSlots; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // The notes decide whether a player is written: roles without notes are left out with
        // them.
        if (set.notes[s].empty())
            continue;
        ObjectBuilder o;
        o.add("player", i).add("notes", notesVar(set.notes[s]));
        if (!set.roles[s].notes.empty())
            o.add("roles", rolesVar(set.roles[s]));
        list.add(o.build());
    }
    return list.isEmpty() ? juce::var() : juce::var(list);
}

void scenesJsonReadParts(const juce::var& value, ScenePartSet& set)
{
    const juce::Array<juce::var>* list = value.getArray();
    if (list == nullptr)
        return;
    for (const juce::var& e : *list) {
        const juce::var player = valueAt(e, "player");
        if (player.isVoid() || player.isUndefined())
            continue;
        const int i = intOf(player, -1);
        if (i < 0 || i >= kSceneSlots)
            continue;
        const auto s = static_cast<std::size_t>(i);
        // Assigned, not added to: a later entry for the same player replaces the notes and roles
        // of an earlier one.
        set.notes[s] = notesFromVar(valueAt(e, "notes"));
        set.roles[s] = rolesFromVar(valueAt(e, "roles"));
    }
}

// Writes an occupied cell; scenesVar has already passed over the others. Number, silent, knobs,
// fill and the part lists appear only when set, and readCell takes a missing one as 0, false or
// empty.
juce::var cellVar(const SceneCell& cell, int row, int col)
{
    ObjectBuilder o;
    o.add("row", row).add("col", col).add("name", cell.name);
    if (cell.number > 0)
        o.add("number", cell.number);
    o.add("running", scenesJsonFlags(cell.running));
    if (std::any_of(cell.silent.begin(), cell.silent.end(), [](bool b) { return b; }))
        o.add("silent", scenesJsonFlags(cell.silent));
    if (cell.knobs)
        o.add("knobs", true);
    if (cell.fill)
        o.add("fill", true);
    if (const juce::var v = scenesJsonParts(cell.variant); !v.isVoid())
        o.add("variant", v);
    if (const juce::var f = scenesJsonParts(cell.fills); !f.isVoid())
        o.add("fills", f);
    o.add("session", sessionVar(cell.session, false));
    return o.build();
}

// Expects a grid that already has its final size and whose cells are still empty. The session is
// read before the cell is touched, because it can be refused; a refused cell then stays
// unoccupied.
void readCell(const juce::var& e, SceneGrid& grid)
{
    if (!e.isObject())
        return; // a stray number or text in the list describes no cell
    // A place outside the grid is pulled to its edge: row 9 of five rows becomes row 4. The clamp
    // needs at least one row and one column, which is why scenesJsonNamesFrom gives a name even
    // for an empty array.
    const int row = std::clamp(getI(e, "row", 0), 0, grid.rowCount() - 1);
    const int col = std::clamp(getI(e, "col", 0), 0, grid.colCount() - 1);
    SceneCell* cell = grid.cellAt(row, col);
    if (cell == nullptr)
        return;

    // A missing "session" reads like an object without keys (the getters see nothing).
    SessionData session;
    juce::String refused;
    // The reason is dropped here: one cell with a session from a newer version does not fail the
    // whole project.
    if (!sessionFromVar(valueAt(e, "session"), session, refused))
        return;
    cell->session = std::move(session);

    cell->occupied = true;
    cell->name = textAt(e, "name");
    cell->number = std::max(0, getI(e, "number", 0));
    cell->knobs = getB(e, "knobs", false);
    cell->fill = getB(e, "fill", false);
    scenesJsonReadFlags(valueAt(e, "running"), cell->running);
    scenesJsonReadFlags(valueAt(e, "silent"), cell->silent);
    scenesJsonReadParts(valueAt(e, "variant"), cell->variant);
    scenesJsonReadParts(valueAt(e, "fills"), cell->fills);
}

} // namespace

// True for a five by five grid with no names, cells, song plans or used numbers.
// SessionFile::toJson then leaves "scenes" out, so a new grid field that is saved has to be tested
// here too, or its content could be lost on saving.
bool gridUntouched(const SceneGrid& grid)
{
    const auto blank = [](const std::vector<std::string>& names) {
        return std::all_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); });
    };
    return grid.rowCount() == 5 && grid.colCount() == 5 && blank(grid.rows) && blank(grid.cols)
        && std::none_of(grid.cells.begin(), grid.cells.end(), [](const SceneCell& c) { return c.occupied; })
        && std::all_of(grid.songs.begin(), grid.songs.end(), [](const SongPlan& p) { return p.empty(); })
        && grid.nextNumber < 2;
}

// Walks the cells row by row, so equal grids give equal text. Each cell carries its own row and
// col, so empty cells need no placeholder.
juce::var scenesVar(const SceneGrid& grid)
{
    ObjectBuilder o;
    o.add("rows", scenesJsonNames(grid.rows))
        .add("cols", scenesJsonNames(grid.cols))
        .add("nextNumber", grid.nextNumber);

    juce::Array<juce::var> cells;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            if (const SceneCell* cell = grid.cellAt(r, c); cell != nullptr && cell->occupied)
                cells.add(cellVar(*cell, r, c));
    o.add("cells", juce::var(cells));

    juce::Array<juce::var> songs;
    // Bounded by both counts, so a plan list shorter than the rows is not read past its end, and
    // plans beyond the last row are not written.
    const int plans = std::min(grid.rowCount(), static_cast<int>(grid.songs.size()));
    for (int r = 0; r < plans; ++r)
        if (const SongPlan& plan = grid.songs[static_cast<std::size_t>(r)]; !plan.empty())
            songs.add(ObjectBuilder().add("row", r).add("plan", formatSongPlan(plan)).build());
    if (!songs.isEmpty())
        o.add("songs", juce::var(songs));
    return o.build();
}

// Builds a whole new grid and moves it over the caller's at the end. The names come first because
// they set the size that cells and plans are checked against.
void scenesFromVar(const juce::var& object, SceneGrid& grid)
{
    const SceneGrid plain;
    SceneGrid next(scenesJsonNamesFrom(valueAt(object, "rows"), plain.rows),
        scenesJsonNamesFrom(valueAt(object, "cols"), plain.cols));

    if (const juce::Array<juce::var>* cells = valueAt(object, "cells").getArray())
        for (const juce::var& e : *cells)
            readCell(e, next);

    if (const juce::Array<juce::var>* songs = valueAt(object, "songs").getArray()) {
        for (const juce::var& e : *songs) {
            const int row = getI(e, "row", -1);
            // Unlike a cell, a plan for a row outside the grid is dropped; clamping it could
            // overwrite the last row's own plan.
            if (row < 0 || row >= next.rowCount())
                continue;
            next.setSongPlan(row, parseSongPlan(textAt(e, "plan")));
        }
    }

    const int counter = getI(object, "nextNumber", 1);
    // Zero and negative counters become 1, which gridUntouched still counts as unused.
    next.nextNumber = counter < 2 ? 1 : counter;
    next.stampAll();
    grid = std::move(next);
}

} // namespace jorv::ui::projectjson
