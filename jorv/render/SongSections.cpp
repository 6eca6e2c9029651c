/*
 * Turns places on the scene grid into a list of sections that each own a complete session. Rows
 * and columns are first listed as visits, and a song plan is converted to visits step by step. One
 * shared builder then walks the visits in order, copies each cell's session, applies its note
 * variants and carries a running tempo from section to section. The two public section functions
 * differ in the tempo rule they pass to that builder, so the order of the visits matters to the
 * result.
 */
#include "jorv/render/SongSections.h"

namespace jorv::render {

namespace {

// A null cell counts as not playable, so callers can pass the result of cellAt straight in.
bool playableCell(const SceneCell* cell)
{
    return cell != nullptr && cell->occupied && !cell->fill;
}

// Visits to missing or empty cells are dropped but still use up their index: with the second of
// three visits empty, the sections have indexes 0 and 2. Such visits leave the running tempo
// alone.
std::vector<SongSection> sectionsOf(
    const SceneGrid& grid, const std::vector<CellVisit>& visits, double bpm, bool fromPlan)
{
    std::vector<SongSection> out;
    double running = bpm;
    for (std::size_t v = 0; v < visits.size(); ++v) {
        const CellVisit& visit = visits[v];
        const SceneCell* cell = grid.cellAt(visit.row, visit.col);
        if (cell == nullptr || !cell->occupied)
            continue;

        SongSection section;
        section.index = static_cast<std::int32_t>(v);
        section.row = visit.row;
        section.col = visit.col;
        section.name = cell->name.empty() ? grid.cols[static_cast<std::size_t>(visit.col)] : cell->name;
        section.bars = visit.bars;
        section.session = cell->session;
        // The grid is const and the session is a copy, so the edits below never reach the cell.
        SessionData& session = section.session;
        const std::size_t players = std::min(session.players.size(), static_cast<std::size_t>(kSceneSlots));

        if (visit.variant && cell->hasVariant()) {
            section.variant = true;
            // A player whose variant is empty keeps the cell's main notes.
            for (std::size_t j = 0; j < players; ++j)
                if (!cell->variant.notes[j].empty())
                    session.players[j].notes = cell->variant.notes[j];
        }

        // Example with bpm 120 and cells of 90, 100 and 140, where only the second has knobs: a
        // plan gives 120, 100, 100, because the knob tempo runs on. Plain visits give 90, 90, 90.
        const double own = cell->session.bpm;
        double tempo = running;
        if (fromPlan)
            tempo = cell->knobs || !(running > 0.0) ? own : running;
        else if (out.empty())
            tempo = own > 0.0 ? own : bpm;
        running = tempo;
        session.bpm = tempo;

        // Slots beyond the session's players stay false from the array's initialiser.
        for (std::size_t j = 0; j < players; ++j)
            section.plays[j] = sceneSquareLit(*cell, static_cast<int>(j)) && session.players[j].hasSound();
        out.push_back(std::move(section));
    }
    return out;
}

} // namespace

std::vector<CellVisit> rowVisits(const SceneGrid& grid, int row)
{
    std::vector<CellVisit> out;
    if (row < 0 || row >= grid.rowCount() || grid.isFillRow(row))
        return out;
    for (int c = 0; c < grid.colCount(); ++c)
        if (playableCell(grid.cellAt(row, c)))
            out.push_back({row, c, 8, -1, false});
    return out;
}

std::vector<CellVisit> columnVisits(const SceneGrid& grid, int column)
{
    std::vector<CellVisit> out;
    if (column < 0 || column >= grid.colCount())
        return out;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (!grid.isFillRow(r) && playableCell(grid.cellAt(r, column)))
            out.push_back({r, column, 8, -1, false});
    return out;
}

// A column that appears in several steps gives one section per step, each with that step's bars
// and variant choice.
std::vector<SongSection> songSections(const SceneGrid& grid, int row, double bpm)
{
    if (row < 0 || row >= grid.rowCount())
        return {};
    std::vector<CellVisit> visits;
    for (const SongStep& step : grid.effectiveSongPlan(row).steps)
        visits.push_back({row, step.col, step.bars, step.section, step.variant});
    return sectionsOf(grid, visits, bpm, true);
}

std::vector<SongSection> cellSections(const SceneGrid& grid, const std::vector<CellVisit>& visits, double bpm)
{
    return sectionsOf(grid, visits, bpm, false);
}

bool playsNotes(const SessionData::Player& player)
{
    // A mode outside 1-4 plays as a loop.
    const bool loop = player.playMode < 1 || player.playMode > 4;
    // Notes alone do not decide for a loop: with loopFollowsRoll off it still counts as playing
    // its sample.
    return !player.notes.empty() && (!loop || player.loopFollowsRoll);
}

} // namespace jorv::render
