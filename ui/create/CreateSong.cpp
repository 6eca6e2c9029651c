/*
 * Turns a build's results into scene grid cells, with build.song holding what the separate
 * landings share: the song's row, a column per section, the anchor moment and the parts stored so
 * far. landSongRow must come first, because the later landings give up while build.song.row is
 * negative. The first landing to need the anchor captures it, and song, fill and transition cells
 * then start as copies of that moment with strips overwritten. FX notes take their own path:
 * placeFxNotes plans them per player, fxNotesFor cuts them to a section, and relayFxIfTempoMoved
 * plans them again from the kept shapes and rates.
 */
#include "ui/create/CreateSong.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/groove/GrooveLock.h"
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/library/SortRows.h"
#include "jorv/library/TextLines.h"
#include "jorv/pick/Ranking.h"
#include "jorv/state/engine/SongPlan.h"
#include "services/ai/FxPlan.h"
#include "services/project/FileKinds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace diag = jorv::ui::diag;

namespace {

// Built through CharPointer_UTF8 because a plain char pointer given to juce::String is read as
// ASCII, which would garble these multi-byte characters.
const juce::String csEmDash = juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "));
const juce::String csDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

// Compared with the raw integers in a player's mode and in a session's playMode, so the values
// must stay equal to the ones stored there.
constexpr int csLoopMode = 0;
constexpr int csSliceMode = 2;
constexpr int csSynthMode = 3;
constexpr int csKitMode = 4;

// A writer outside the name table gives "?", so a log line can be built from any result.
juce::String csRoleWord(int writer)
{
    return writer >= 0 && writer < static_cast<int>(jorv::ui::AiProducer::kSectionNames.size())
        ? juce::String(jorv::ui::AiProducer::kSectionNames[static_cast<std::size_t>(writer)])
        : juce::String("?");
}

} // namespace

namespace jorv::ui {

// Refuses before anything is changed when the song has too many columns or no row can be had. On
// success the row, the column map and the empty part stores are all in place, which applySong,
// landFillsRow and landTransRow build on.
void CreateSong::landSongRow(const jorv::ui::AiProducer::Sheet& sheet)
{
    // Holds section indices in column order: entry k becomes column k. With visits {0, 2}, section
    // 0 gets column 0, section 2 gets column 1, and section 1 keeps -1 and has no cell.
    const auto visits = sheet.song.firstVisits();
    if (static_cast<int>(visits.size()) > jorv::kMaxSceneCols) {
        diag::log("song: the song needs " + juce::String(static_cast<int>(visits.size()))
            + " columns, more than the grid can hold -- no song row");
        return;
    }

    // The first row with no cell, name or plan; else a new one.
    int row = -1;
    for (int r = 0; r < sceneGrid.rowCount() && row < 0; ++r)
        if (!sceneGrid.rowHasCells(r) && sceneGrid.rows[static_cast<std::size_t>(r)].empty()
            && sceneGrid.songs[static_cast<std::size_t>(r)].steps.empty())
            row = r;
    if (row < 0) {
        if (!sceneGrid.addRow()) {
            diag::log("song: the scene grid is full (" + juce::String(sceneGrid.rowCount())
                + " rows) -- no song row, the scenes stay as they are");
            return;
        }
        row = sceneGrid.rowCount() - 1;
    }

    // Columns for every section.
    while (sceneGrid.colCount() < static_cast<int>(visits.size()))
        if (!sceneGrid.addCol())
            break;

    // The row's name: the brief, cut at a word when it is long.
    juce::String name = build.brief.trim();
    // A name of up to 22 characters stays whole. "Dark techno with a rolling bass" is first cut to
    // "Dark techno with a rol", then at its last space, index 18, to "Dark techno with a". A last
    // space before index 9 is ignored, since cutting there would leave too little of the name.
    if (name.length() >= 23) {
        name = name.substring(0, 22);
        const int space = name.lastIndexOfChar(' ');
        if (space >= 9)
            name = name.substring(0, space);
    }
    sceneGrid.rows[static_cast<std::size_t>(row)] = name.toStdString();

    // The song build: its row, each section's column and empty parts of 16 beats.
    const std::size_t sections = sheet.song.sections.size();
    build.song.row = row;
    // -1 marks a section without a cell; refreshSongCell and landTransRow skip such sections.
    build.song.columns.assign(sections, -1);
    jorv::ui::AiProducer::SongResult::Cell empty;
    for (auto& part : empty.parts)
        part.lengthBeats = 16.0;
    // Both stores are reset together, so parts from an earlier song cannot show up in this one's
    // cells.
    build.song.sectionParts.assign(sections, empty);
    build.song.variantParts.assign(sections, empty);
    // The three entries of build.rows used here are the song row at 0, the FILLS row at 1 and the
    // TRANSITIONS row at 2.
    build.rows[0] = row;

    // One fresh, named cell per section.
    for (std::size_t k = 0; k < visits.size(); ++k) {
        const int s = visits[k];
        build.song.columns[static_cast<std::size_t>(s)] = static_cast<int>(k);
        // The grid may have stopped growing before it had enough columns. The column is still
        // recorded above, and refreshSongCell checks it against colCount before use.
        if (jorv::SceneCell* cell = sceneGrid.cellAt(row, static_cast<int>(k))) {
            *cell = jorv::SceneCell {};
            cell->name
                = jorv::ui::fromUtf8(sheet.song.sections[static_cast<std::size_t>(s)].name).toUpperCase().toStdString();
        }
    }

    // The song plan, kept with the row.
    const jorv::SongPlan plan = jorv::library::makeSongPlan(sheet.song, build.song.columns);
    // A stored plan with steps also marks the row as taken for the free-row search at the top of
    // this method.
    sceneGrid.songs[static_cast<std::size_t>(row)] = plan;

    juce::String line = "song: row " + juce::String(row + 1) + " \"" + name + "\"" + csDot + "cells:";
    for (std::size_t k = 0; k < visits.size(); ++k)
        if (const jorv::SceneCell* cell = sceneGrid.cellAt(row, static_cast<int>(k)))
            line << " " << jorv::ui::fromUtf8(cell->name);
    line << csDot << "plan " << jorv::ui::fromUtf8(jorv::formatSongPlan(plan));
    diag::log(line);

    // The scenes panel opens (or lays out again) on the new row.
    host.showScenes();
}

// Decides by the player's current mode. In the modes other than synth and kit, both the sample
// buffer and its path must be present.
bool CreateSong::soundingReady(int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    const int mode = engine.players[i]->mode.get();
    if (mode == csSynthMode)
        return true;
    if (mode == csKitMode)
        return book.kits[i].loaded();
    return book.samples[i] != nullptr && book.samplePaths[i].isNotEmpty();
}

// Changes no kept index when the grid refuses the row, so a caller can simply stop on false. On
// true, the row indices held in build.song, build.rows and fxCells have already moved, but a
// caller's own local copies have not.
bool CreateSong::insertCreateRow(int at, const std::string& name, const juce::String& area)
{
    // A name being edited goes into the row it was opened on, before the rows move.
    host.commitSceneRename();
    if (!sceneGrid.insertRow(at)) {
        diag::log(area + ": no room for a " + jorv::ui::fromUtf8(name) + " row -- the grid already has "
            + juce::String(sceneGrid.rowCount()) + " rows; nothing landed");
        return false;
    }
    sceneGrid.rows[static_cast<std::size_t>(at)] = name;
    host.sceneRowInserted(at);
    // Rows at or below the insertion point move down by one, and an unset -1 stays as it is. If
    // TRANSITIONS landed first at row 5 under a song at row 4, a later FILLS row inserted at 5
    // leaves the song at 4 and moves TRANSITIONS to 6.
    const auto down = [at](int& row) {
        if (row >= at)
            ++row;
    };
    down(build.song.row);
    down(build.song.fillsRow);
    for (int& row : build.rows)
        down(row);
    for (FxCell& cell : fxCells)
        down(cell.row);
    host.sceneGridEdited();
    return true;
}

// Later calls return at the guard, so the landings can all ask for the anchor without replacing
// the first capture. Strips changed afterwards therefore do not alter what the song's cells are
// built from.
void CreateSong::captureSongAnchor()
{
    const auto& song = build.sheet.song;
    if (build.song.row < 0 || build.song.row >= sceneGrid.rowCount() || build.song.anchorCaptured || song.anchor < 0
        || song.sections.empty())
        return;
    build.song.anchorMoment = host.captureProject();
    for (int p = 0; p < kPlayers; ++p)
        build.song.anchorPlaying[static_cast<std::size_t>(p)]
            = engine.players[static_cast<std::size_t>(p)]->playState.get() != 0;
    // Must be set before refreshSongCell below, which returns at once while no anchor is captured.
    build.song.anchorCaptured = true;
    // Buffers already in memory are handed over under their paths before ensureSceneSamples runs,
    // so the cells' paths have their samples at hand.
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        if (book.samples[i] != nullptr && book.samplePaths[i].isNotEmpty())
            host.cacheSceneSample(book.samplePaths[i].toStdString(), book.samples[i]);
    }
    host.ensureSceneSamples();
    refreshSongCell(song.anchor);
    host.repaintScenes();
    juce::String name;
    const auto column = static_cast<std::size_t>(song.anchor);
    if (column < build.song.columns.size())
        if (const jorv::SceneCell* cell = sceneGrid.cellAt(build.song.row, build.song.columns[column]))
            name = jorv::ui::fromUtf8(cell->name);
    diag::log("song: the anchor is on the strips" + csEmDash + "cell " + name + " captured");
}

// Rebuilds the whole cell rather than patching it, so it can run again after each arranger's
// result and gives the same cell for the same stores. Manual changes to the cell's session are
// lost; its name and number are kept.
void CreateSong::refreshSongCell(int section)
{
    const auto& song = build.sheet.song;
    if (build.song.row < 0 || section < 0 || section >= static_cast<int>(song.sections.size())
        || !build.song.anchorCaptured || section >= static_cast<int>(build.song.columns.size()))
        return;
    const int column = build.song.columns[static_cast<std::size_t>(section)];
    if (column < 0 || column >= sceneGrid.colCount() || build.song.row >= sceneGrid.rowCount())
        return;
    jorv::SceneCell& slot = *sceneGrid.cellAt(build.song.row, column);
    const auto& part = song.sections[static_cast<std::size_t>(section)];

    // Assembled apart from the grid because the name and number must be read from the old cell
    // before it is overwritten.
    jorv::SceneCell cell;
    cell.name = slot.name;
    cell.number = slot.number;
    cell.occupied = true;
    cell.session = build.song.anchorMoment;
    cell.session.mcp = jorv::SessionData::Progression {};
    // Starts from what was playing at the capture. The strip loop below then decides again for the
    // players that belong to the build, so the other players keep their anchor state.
    for (int p = 0; p < kPlayers && p < jorv::kSceneSlots; ++p)
        cell.running[static_cast<std::size_t>(p)] = build.song.anchorPlaying[static_cast<std::size_t>(p)];
    slot = std::move(cell);
    sceneGrid.stamp(build.song.row, column);
    jorv::SceneCell& out = *sceneGrid.cellAt(build.song.row, column);

    // The anchor section keeps the notes of the captured session: written parts are not laid over
    // it, though FX notes and variants still are.
    const bool isAnchor = section == song.anchor;
    const auto* parts = static_cast<std::size_t>(section) < build.song.sectionParts.size()
        ? &build.song.sectionParts[static_cast<std::size_t>(section)]
        : nullptr;
    const auto* variants = static_cast<std::size_t>(section) < build.song.variantParts.size()
        ? &build.song.variantParts[static_cast<std::size_t>(section)]
        : nullptr;
    const jorv::harmony::ChordTrack chords = host.sheetTrack();
    // Takes the notes by value, so the stored parts stay unlocked and a later rebuild does not
    // lock notes that were locked already.
    const auto locked = [this](std::vector<jorv::Note> notes) {
        if (host.bandGroove())
            jorv::groove::lockToGroove(notes, *host.bandGroove(), {1.0f, false});
        return notes;
    };

    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = build.player(strip);
        if (p >= static_cast<int>(out.session.players.size()))
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto s = static_cast<std::size_t>(strip);
        auto& held = out.session.players[i];
        const bool ready = soundingReady(p);
        // A strip plays in the sections that name it, when it has something to sound.
        out.running[i] = p < kPlayers && part.plays[s] && ready;

        if (!isAnchor && parts != nullptr && parts->written[s] && !parts->parts[s].notes.empty()) {
            const auto& written = parts->parts[s];
            // Four beats make a bar, rounded and held to 1 to 8 bars. 16 beats give 4 bars, stored
            // as 400; 6 beats give 1.5, rounded to 2; 40 beats give 10, held to 8.
            const int bars = std::clamp(static_cast<int>(std::lround(written.lengthBeats * 0.25)), 1, 8);
            held.notes = locked(written.notes);
            held.grooveLocked = host.bandGroove().has_value();
            held.roles = written.degrees;
            held.strum = written.strum;
            held.writtenOver = chords;
            held.seqLengthBarsX100 = bars * 100;
            // In loop mode the loop length stays as captured; only the sequence length follows the
            // written part.
            if (held.playMode != csLoopMode)
                held.loopLengthBarsX100 = bars * 100;
        }
        // Comes after the written part and overrides it: a ready FX strip runs in every section,
        // even one that does not name it, because its planned notes decide where it sounds. It
        // gets no variant and no groove lock, which would shift its notes off the seams they were
        // planned for.
        if (p < kPlayers && build.sheet.role[s] == jorv::ui::band::Role::fx && ready) {
            out.running[i] = true;
            held.notes = fxNotesFor(i, section, false);
            held.roles = {};
            held.grooveLocked = false;
            held.seqLengthBarsX100 = std::max(part.bars, 1) * 100;
            if (held.playMode != csLoopMode)
                held.loopLengthBarsX100 = held.seqLengthBarsX100;
        } else if (variants != nullptr && variants->written[s] && !variants->parts[s].notes.empty()) {
            out.variant.notes[i] = locked(variants->parts[s].notes);
            out.variant.roles[i] = variants->parts[s].degrees;
        }
    }
}

// Results may arrive in any order and each adds only the strips it wrote, so the stores grow until
// all arrangers have reported. A failed result still passes through here, to be counted, logged
// and noted in the progress.
void CreateSong::applySong(const jorv::ui::AiProducer::SongResult& result)
{
    // Cleared before the early return, so an arranger whose song row is gone does not stay
    // pending.
    if (result.writer >= 0 && result.writer < 32)
        build.arrangersPending &= ~(1 << result.writer);
    const auto& song = build.sheet.song;
    if (build.song.row < 0 || build.song.row >= sceneGrid.rowCount() || song.anchor < 0 || song.sections.empty()) {
        buildStatus({});
        return;
    }
    if (!build.song.anchorCaptured)
        captureSongAnchor();
    ++build.song.arrangedCount;

    const std::size_t sections = song.sections.size();
    if (build.song.sectionParts.size() < sections)
        build.song.sectionParts.resize(sections);
    if (build.song.variantParts.size() < sections)
        build.song.variantParts.resize(sections);

    const juce::String role = csRoleWord(result.writer);
    juce::String line = "song: " + role
        + (result.error.isNotEmpty() ? " arranger FAILED" + csEmDash + result.error : juce::String(" arranged"));
    const std::size_t n = std::min(sections, result.cells.size());
    for (std::size_t c = 0; c < n; ++c) {
        bool stored = false;
        int notes = 0;
        const auto& cell = result.cells[c];
        for (std::size_t k = 0; k < 8; ++k) {
            // Unwritten strips are left alone, which keeps the parts another arranger stored
            // earlier for the same section.
            if (cell.written[k]) {
                build.song.sectionParts[c].parts[k] = cell.parts[k];
                build.song.sectionParts[c].written[k] = true;
                notes += static_cast<int>(cell.parts[k].notes.size());
                stored = true;
            }
            if (c < result.variants.size() && result.variants[c].written[k]) {
                build.song.variantParts[c].parts[k] = result.variants[c].parts[k];
                build.song.variantParts[c].written[k] = true;
                stored = true;
            }
        }
        // True when a strip of this writer plays in the section even though nothing was stored for
        // it.
        bool writerPlays = false;
        for (std::size_t k = 0; k < 8; ++k)
            writerPlays = writerPlays || (build.sheet.sectionOf[k] == result.writer && song.sections[c].plays[k]);
        // Skips sections this writer has no part in. The anchor is rebuilt regardless.
        if (!stored && !writerPlays && static_cast<int>(c) != song.anchor)
            continue;
        // Must follow the storing above, since the rebuild reads the section and variant stores,
        // not the result.
        refreshSongCell(static_cast<int>(c));
        juce::String name;
        if (c < build.song.columns.size())
            if (const jorv::SceneCell* at = sceneGrid.cellAt(build.song.row, build.song.columns[c]))
                name = jorv::ui::fromUtf8(at->name);
        line << csDot << name << " " << notes << " notes";
    }
    diag::log(line);
    if (result.error.isNotEmpty()) {
        if (build.progress.note.isNotEmpty())
            build.progress.note << ", ";
        build.progress.note << role << " arranger failed; its strips play the anchor's parts";
    }
    host.repaintScenes();
    buildStatus({});
}

// Callers capture the anchor first, because the cell's session is a copy of it. A strip without
// fill notes keeps its anchor notes but is not set running; noteCount returns the notes on strips
// that took part.
jorv::SceneCell CreateSong::fillCellFrom(
    const jorv::library::FillIdea& fill, int& noteCount, const std::array<jorv::harmony::DegreePart, 8>* degrees) const
{
    jorv::SceneCell cell;
    cell.occupied = true;
    cell.fill = true;
    cell.name = fill.name;
    cell.session = build.song.anchorMoment;
    noteCount = 0;
    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = build.player(strip);
        if (p >= static_cast<int>(cell.session.players.size()))
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto s = static_cast<std::size_t>(strip);
        const auto& notes = fill.parts[s];
        const bool ready = soundingReady(p);
        auto& held = cell.session.players[i];
        if (p < jorv::kSceneSlots)
            cell.running[i] = p < kPlayers && !notes.empty() && ready;
        // An FX strip runs even without fill notes. Its anchor notes are then cleared, otherwise
        // the anchor section's FX would sound inside the fill; landTransRow adds the right ones.
        if (p < kPlayers && build.sheet.role[s] == jorv::ui::band::Role::fx && ready) {
            cell.running[i] = true;
            if (notes.empty()) {
                held.notes.clear();
                held.roles = {};
            }
        }
        if (notes.empty())
            continue;
        std::vector<jorv::Note> played = notes;
        if (host.bandGroove())
            jorv::groove::lockToGroove(played, *host.bandGroove(), {1.0f, false});
        held.notes = std::move(played);
        held.grooveLocked = host.bandGroove().has_value();
        // Lengths are bars times 100, so a fill lasts one bar.
        held.seqLengthBarsX100 = 100;
        held.loopLengthBarsX100 = 100;
        if (degrees != nullptr && !(*degrees)[s].notes.empty()) {
            held.roles = (*degrees)[s];
            if (p < jorv::kSceneSlots)
                cell.fills.roles[i] = (*degrees)[s];
        }
        // Keeps the fill's notes as they were given, while the session above holds the
        // groove-locked copy.
        if (p < jorv::kSceneSlots)
            cell.fills.notes[i] = notes;
        noteCount += static_cast<int>(notes.size());
    }
    return cell;
}

// Fill j goes into column j, whatever section stands above it. Each way out calls buildStatus, so
// the status is refreshed even when nothing landed.
void CreateSong::landFillsRow(const jorv::ui::AiProducer::FillsResult& result)
{
    if (result.fills.empty()) {
        if (result.error.isNotEmpty())
            diag::log("fills: none" + csEmDash + result.error);
        buildStatus({});
        return;
    }
    const int songRow = build.song.row;
    if (songRow < 0 || songRow >= sceneGrid.rowCount()) {
        buildStatus({});
        return;
    }
    // Inserting below the song row leaves songRow valid. A TRANSITIONS row already there moves
    // down, so the order stays song, fills, transitions.
    if (!insertCreateRow(songRow + 1, "FILLS", "fills")) {
        buildStatus({});
        return;
    }
    const int row = songRow + 1;
    build.song.fillsRow = row;
    build.rows[1] = row;
    while (sceneGrid.colCount() < static_cast<int>(result.fills.size()) && sceneGrid.addCol()) { }
    if (!build.song.anchorCaptured)
        captureSongAnchor();

    juce::String line = "fills: row " + juce::String(row + 1) + csDot + juce::String(result.fills.size())
        + (result.fromProducer ? " from the producer:" : " from the genre sheet:");
    int placed = 0;
    for (std::size_t j = 0; j < result.fills.size(); ++j) {
        if (static_cast<int>(j) >= sceneGrid.colCount()) {
            diag::log("fills: no room for fill " + juce::String(static_cast<int>(j) + 1) + " -- the grid already has "
                + juce::String(sceneGrid.colCount()) + " columns");
            break;
        }
        int count = 0;
        // The degrees list may be shorter than the fills. A fill past its end passes null, and
        // fillCellFrom then writes no roles.
        const auto* degrees = j < result.degrees.size() ? &result.degrees[j] : nullptr;
        *sceneGrid.cellAt(row, static_cast<int>(j)) = fillCellFrom(result.fills[j], count, degrees);
        sceneGrid.stampNew(row, static_cast<int>(j));
        line << " " << jorv::ui::fromUtf8(result.fills[j].name) << "(" << count << ")";
        ++placed;
    }
    diag::log(line);
    host.ensureSceneSamples();
    if (placed > 0)
        host.applyFillCell(row, 0);
    host.showScenes();
    buildStatus({});
}

// Each transition goes under the column of its own section, so it lines up with that song cell.
// With the song at row 2 and its fills at row 3 the new row is 4; without fills it is 3.
void CreateSong::landTransRow(const jorv::ui::AiProducer::TransResult& result)
{
    if (result.transitions.empty()) {
        diag::log("transitions: none" + csEmDash
            + (result.error.isNotEmpty() ? result.error : juce::String("the reply gave no transition")));
        buildStatus({});
        return;
    }
    const int songRow = build.song.row;
    if (songRow < 0 || songRow >= sceneGrid.rowCount()) {
        buildStatus({});
        return;
    }
    // Beside this build's own song: under its FILLS row when that row is still there.
    const int base
        = build.song.fillsRow > songRow && build.song.fillsRow < sceneGrid.rowCount() ? build.song.fillsRow : songRow;
    if (!insertCreateRow(base + 1, "TRANSITIONS", "transitions")) {
        buildStatus({});
        return;
    }
    const int row = base + 1;
    if (!build.song.anchorCaptured)
        captureSongAnchor();

    const auto& song = build.sheet.song;
    juce::String line
        = "transitions: row " + juce::String(row + 1) + csDot + juce::String(result.transitions.size()) + ":";
    for (const auto& one : result.transitions) {
        const int s = one.section;
        if (s < 0 || s >= static_cast<int>(build.song.columns.size()))
            continue;
        const int c = build.song.columns[static_cast<std::size_t>(s)];
        if (c < 0)
            continue;
        // Grows the grid only as far as this column needs. When it cannot, this transition is
        // dropped and the loop goes on, since another one may belong to a lower column.
        while (sceneGrid.colCount() <= c && sceneGrid.addCol()) { }
        if (c >= sceneGrid.colCount()) {
            diag::log("transitions: no room for column " + juce::String(c + 1) + " -- the grid already has "
                + juce::String(sceneGrid.colCount()) + " columns");
            continue;
        }
        int count = 0;
        jorv::SceneCell cell = fillCellFrom(one.fill, count, &one.degrees);
        if (s < static_cast<int>(song.sections.size())) {
            // Remembered so that writeFxCells can find this cell again after a tempo change;
            // insertCreateRow keeps the row current.
            fxCells.push_back({row, c, s});
            for (int strip = 0; strip < kStrips; ++strip) {
                const int p = build.player(strip);
                if (build.sheet.role[static_cast<std::size_t>(strip)] != jorv::ui::band::Role::fx
                    || p >= static_cast<int>(cell.session.players.size()) || p >= kPlayers)
                    continue;
                // A transition is one bar long, so only the notes of the section's last bar are
                // taken, counted from that bar's start. They are appended, which keeps fill notes
                // the strip already has.
                const auto fx = fxNotesFor(static_cast<std::size_t>(p), s, true);
                auto& held = cell.session.players[static_cast<std::size_t>(p)].notes;
                held.insert(held.end(), fx.begin(), fx.end());
                if (!fx.empty())
                    cell.running[static_cast<std::size_t>(p)] = true;
            }
        }
        *sceneGrid.cellAt(row, c) = std::move(cell);
        sceneGrid.stampNew(row, c);
        line << " " << jorv::ui::fromUtf8(one.fill.name) << "(" << count << ")";
    }
    host.setTransitionRow(row);
    build.rows[2] = row;
    diag::log(line);
    host.ensureSceneSamples();
    host.showScenes();
    buildStatus({});
}

// Sets the player's pitch as well as its notes, because the pitch decides the playback rate and
// the plan depends on that rate.
void CreateSong::placeFxNotes(int player, const juce::String& path)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    const std::optional<jorv::fx::FxShape> shape = hearPass.shapes.find(path.toStdString());
    fxNotes[i].clear();
    fxNotTonal[i].clear();
    if (!shape || shape->shape == jorv::fx::Kind::none) {
        diag::log("build: strip " + juce::String(player + 1) + " FX has no measured shape: placed on no seam");
        return;
    }
    auto& state = *engine.players[i];
    const float before = state.pitchSemitones.get();
    // A shape marked tonal but without a pitch class counts as not tonal, since there is no pitch
    // to move from.
    const bool tonal = shape->tonal && shape->pitchClass >= 0;
    double rate = 1.0;
    if (tonal) {
        const int move = jorv::ui::fxplan::moveToRoot(shape->pitchClass, host.keyRoot());
        host.logKeyPitch("FX: tonal, to the song's root", player, before, static_cast<float>(move), -2);
        state.pitchSemitones.set(static_cast<float>(move));
        // Equal temperament: a move of 3 semitones up plays at about 1.19 times the speed, 12 down
        // at 0.5. The rate is kept in fxRate so a later tempo change can plan again without
        // deciding the pitch anew.
        rate = std::pow(2.0, move / 12.0);
    } else {
        host.logKeyPitch("FX: not tonal, its own pitch", player, before, 0.0f, -2);
        state.pitchSemitones.set(0.0f);
        fxNotTonal[i] = path;
    }
    fxShapes[i] = shape;
    fxRate[i] = rate;
    fxPlacedTempo = transport.bpm();
    std::vector<std::string> skipped;
    fxNotes[i] = jorv::ui::fxplan::plan(*shape, build.sheet.song, fxPlacedTempo, rate, 64, &skipped);

    // Indexed by the numeric value of the shape's kind, so the words must follow the order of that
    // enum. A value beyond the table logs as "unknown".
    const char* kinds[] {"unknown", "rise", "fall", "hit", "atmosphere"};
    const int kind = static_cast<int>(shape->shape);
    diag::log("build: strip " + juce::String(player + 1) + " FX is a "
        + (kind >= 0 && kind <= 4 ? kinds[kind] : "unknown") + ", " + juce::String(fxNotes[i].size()) + " seams"
        + (tonal ? ", tonal (moved to the key)" : ", not tonal (the key leaves it)"));
    for (const auto& note : fxNotes[i]) {
        juce::String name;
        if (note.section >= 0 && note.section < static_cast<int>(build.sheet.song.sections.size()))
            name = jorv::ui::fromUtf8(build.sheet.song.sections[static_cast<std::size_t>(note.section)].name);
        diag::log("build:   FX " + jorv::ui::fromUtf8(note.text) + csEmDash + "cell " + name + " at beat "
            + juce::String(note.beat, 2));
    }
    for (const auto& why : skipped)
        diag::log("build:   FX skipped " + jorv::ui::fromUtf8(why));
}

// Leaves fxNotTonal in place: that entry depends on the sample the player holds, not on the sheet.
void CreateSong::forgetFx()
{
    for (auto& notes : fxNotes)
        notes.clear();
    for (auto& shape : fxShapes)
        shape.reset();
    fxCells.clear();
}

// Compares paths instead of keeping a flag, so the answer turns false by itself once the player
// holds another sample.
bool CreateSong::keepsOwnPitch(int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    return fxNotTonal[i].isNotEmpty() && fxNotTonal[i] == book.samplePaths[i];
}

// Beats are counted from the section's start. An unknown player or section gives an empty list,
// not an error.
std::vector<jorv::Note> CreateSong::fxNotesFor(std::size_t player, int section, bool lastBarOnly) const
{
    std::vector<jorv::Note> out;
    const auto& song = build.sheet.song;
    if (player >= static_cast<std::size_t>(kPlayers) || section < 0
        || section >= static_cast<int>(song.sections.size()))
        return out;
    const int bars = std::max(song.sections[static_cast<std::size_t>(section)].bars, 1);
    // In an 8-bar section the last bar starts at beat 28: with lastBarOnly a note at beat 30 comes
    // out at beat 2 and one at beat 12 is dropped.
    const double lastBar = (bars - 1) * 4.0;
    for (const auto& note : fxNotes[player]) {
        if (note.section != section)
            continue;
        double start = note.beat;
        if (lastBarOnly) {
            // The small tolerance keeps a note that rounding left just short of the bar line.
            if (start < lastBar - 1e-9)
                continue;
            start -= lastBar;
        }
        // Notes shorter than a quarter of a beat are lengthened to that; longer ones are not cut
        // at the bar's end.
        out.push_back({start, std::max(note.length, 0.25), 0, 0.9f});
    }
    return out;
}

// Replaces just the FX strips' notes in cells that already exist, so the other strips, the running
// flags and the lengths stay untouched. refreshSongCell would instead rebuild the song cells from
// the anchor.
void CreateSong::writeFxCells()
{
    const auto& song = build.sheet.song;
    if (song.anchor < 0 || song.sections.empty() || build.song.row < 0 || build.song.row >= sceneGrid.rowCount())
        return;
    // Covers a null cell, which a section without a column may give, as well as cells that are
    // empty or have too few players.
    const auto hasPlayer = [](const jorv::SceneCell* cell, int p) {
        return cell != nullptr && cell->occupied && p < static_cast<int>(cell->session.players.size());
    };
    for (int strip = 0; strip < kStrips; ++strip) {
        if (build.sheet.role[static_cast<std::size_t>(strip)] != jorv::ui::band::Role::fx)
            continue;
        const int p = build.player(strip);
        const auto i = static_cast<std::size_t>(p);
        for (std::size_t j = 0; j < build.song.columns.size() && j < song.sections.size(); ++j) {
            jorv::SceneCell* cell = sceneGrid.cellAt(build.song.row, build.song.columns[j]);
            if (hasPlayer(cell, p))
                cell->session.players[i].notes = fxNotesFor(i, static_cast<int>(j), false);
        }
        for (const FxCell& at : fxCells) {
            jorv::SceneCell* cell = sceneGrid.cellAt(at.row, at.column);
            if (hasPlayer(cell, p))
                cell->session.players[i].notes = fxNotesFor(i, at.section, true);
        }
    }
}

// Meant to be polled: it returns early unless the tempo has moved from fxPlacedTempo. Seconds of
// sample cover a different number of beats at a new tempo, so the start beats must be planned
// again.
void CreateSong::relayFxIfTempoMoved()
{
    const double tempo = transport.bpm();
    const auto& song = build.sheet.song;
    if (!jorv::ui::fxplan::tempoMoved(fxPlacedTempo, tempo) || song.anchor < 0 || song.sections.empty())
        return;
    const double before = fxPlacedTempo;
    int notes = 0;
    bool any = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPlayers); ++i) {
        // A player without a kept shape has nothing to plan from.
        if (!fxShapes[i])
            continue;
        any = true;
        fxNotes[i] = jorv::ui::fxplan::plan(*fxShapes[i], song, tempo, fxRate[i], 64, nullptr);
        notes += static_cast<int>(fxNotes[i].size());
    }
    // Stored even when no player has a shape, so the next poll compares with the new tempo and
    // does not repeat the work.
    fxPlacedTempo = tempo;
    if (!any)
        return;
    writeFxCells();
    diag::log("fx: the tempo moved " + juce::String(before, 2) + " -> " + juce::String(tempo, 2)
        + " bpm: " + juce::String(notes) + " FX notes placed again, each peak still on its one");
}

} // namespace jorv::ui
