// The landings of a CREATE's song: the song cells rebuilt from the anchor moment and the
// arrangers' parts, the FILLS and TRANSITIONS rows, the FX strips' notes on the song's seams;
// and the strips' book.crates, the FIT context and log, and the strips' tag edits. Message thread.
//
// Every landing of a build writes into the players of the bank the build was started on
// (`buildPlayer`), whatever bank shows by the time the result comes back. Rows are inserted
// only when the grid has room for them; every kept row index (the scene actions' marks, the
// song build's rows, the FX transition cells) moves with an inserted row.
#include "ui/hub/MainComponent.h"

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
#include "services/ai/AiConfig.h"
#include "services/ai/BandGroove.h"
#include "services/ai/FxPlan.h"
#include "services/project/FileKinds.h"
#include "services/project/LoadRules.h"
#include "ui/library/SampleMetaEditor.h"
#include "ui/library/SampleMetaEditorModel.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterRules.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace diag = jorv::ui::diag;

namespace {

using Producer = jorv::ui::AiProducer;

// The bytes are handed over as UTF-8 explicitly, because a juce::String made from a plain char
// pointer expects ASCII and would garble them.
const juce::String csEmDash = juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "));
const juce::String csDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

// These numbers are compared with a player's mode in the engine and with playMode in a stored
// session, so they have to stay equal to the values used there. Mode 1 has no name here because no
// code below tests for it.
constexpr int csLoopMode = 0;
constexpr int csSliceMode = 2;
constexpr int csSynthMode = 3;
constexpr int csKitMode = 4;

juce::String csRoleWord(int writer)
{
    // A writer number outside the table gives "?" and does not read past its end. The word goes
    // into the log and also into the build note the user sees.
    return writer >= 0 && writer < static_cast<int>(Producer::kSectionNames.size())
        ? juce::String(Producer::kSectionNames[static_cast<std::size_t>(writer)])
        : juce::String("?");
}

// The file name of a path without its folders and its extension.
juce::String csStem(const std::string& path)
{
    const std::string name = jorv::library::fileName(path);
    // Only the last dot counts: "kick.v2.wav" becomes "kick.v2". A name without a dot, or one
    // whose only dot comes first, such as ".wav", is kept whole, so the result is not cut down to
    // nothing.
    const auto dot = name.find_last_of('.');
    // A name that is not UTF-8 shows its bad bytes as U+FFFD, so the log stays readable.
    return jorv::ui::pathForLog(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

// A regular file (or a link to one) is there to load.
bool csFileThere(const juce::String& path)
{
    // With an error code the test returns false for a folder that is gone or can't be read; the
    // other overload would throw out of a button press.
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    return !path.isEmpty() && std::filesystem::is_regular_file(p, ec);
}

// Only rows whose path is path text can name a file to load (see outsideFile).
void csKeepPathText(std::vector<const jorv::library::SampleTags*>& rows)
{
    // Null entries go as well, so the code that walks the list afterwards can dereference each row
    // without a test. The order of the rows that stay is kept.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                   [](const jorv::library::SampleTags* r) {
                       return r == nullptr || !jorv::library::detail::isPathText(r->path);
                   }),
        rows.end());
}

} // namespace

// ---- Rows and players of the build ----

bool MainComponent::soundingReady(int player) const
{
    // Tells whether a player would make a sound if it were started: a synth needs no sample, a kit
    // must be loaded, and the other modes need both a sample in memory and its path.
    // refreshSongCell() and fillCellFrom() use it to leave empty strips stopped.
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

// Adds a named row and moves every row index kept in this code along with it. On false the grid
// refused the row and no index has moved, so the caller must land nothing. Callers have to use
// this and not sceneGrid.insertRow() directly, or the kept indices would point one row too high.
bool MainComponent::insertCreateRow(int at, const std::string& name, const juce::String& area)
{
    // A name being edited goes into the row it was opened on, before the rows move.
    if (scenesPanel != nullptr)
        scenesPanel->commitRename();
    if (!sceneGrid.insertRow(at)) {
        diag::log(area + ": no room for a " + jorv::ui::fromUtf8(name) + " row -- the grid already has "
            + juce::String(sceneGrid.rowCount()) + " rows; nothing landed");
        return false;
    }
    sceneGrid.rows[static_cast<std::size_t>(at)] = name;
    scenes->rowInserted(at);
    // A row at or below the insertion point moves down by one. Inserting at 3 turns 3 into 4 and 7
    // into 8, and leaves 2 alone. A negative index, meaning no row, is above any insertion point
    // and stays as it is.
    const auto down = [at](int& row) {
        if (row >= at)
            ++row;
    };
    down(songBuild.row);
    down(songBuild.fillsRow);
    for (int& row : createRows)
        down(row);
    // The remembered FX cells hold grid coordinates too; left behind, a later writeFxCells() would
    // write its notes into the wrong row.
    for (FxCell& cell : fxCells)
        down(cell.row);
    sceneGridEdited();
    return true;
}

// ---- The anchor moment and the song cells ----

void MainComponent::captureSongAnchor()
{
    // Takes the anchor once per build. After anchorCaptured is set a second call returns at once,
    // because the players may have changed by then and the song's cells must all grow from the
    // same moment. A build without a song row, an anchor or sections has nothing to capture.
    const auto& song = buildSheet.song;
    if (songBuild.row < 0 || songBuild.row >= sceneGrid.rowCount() || songBuild.anchorCaptured || song.anchor < 0
        || song.sections.empty())
        return;
    // The project's data and the play state of each player are taken together; the cells need
    // both, the first as their content and the second for their running flags.
    songBuild.anchorMoment = project->captureProject();
    for (int p = 0; p < kPlayers; ++p)
        songBuild.anchorPlaying[static_cast<std::size_t>(p)]
            = engine.players[static_cast<std::size_t>(p)]->playState.get() != 0;
    // Set before refreshSongCell() below, which returns without doing anything while this flag is
    // false.
    songBuild.anchorCaptured = true;
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // The samples already in memory are shared with the scene cache under their paths, so the
        // captured cells can find them there. Only the pointer is shared, not the audio copied.
        if (book.samples[i] != nullptr && book.samplePaths[i].isNotEmpty())
            scenes->sceneSampleCache[book.samplePaths[i].toStdString()] = book.samples[i];
    }
    ensureSceneSamples();
    refreshSongCell(song.anchor);
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    juce::String name;
    // The grid may have given the song fewer columns than it has sections. The anchor's name then
    // stays empty in the log line.
    const auto column = static_cast<std::size_t>(song.anchor);
    if (column < songBuild.columns.size())
        if (const jorv::SceneCell* cell = sceneGrid.cellAt(songBuild.row, songBuild.columns[column]))
            name = jorv::ui::fromUtf8(cell->name);
    diag::log("song: the anchor is on the strips" + csEmDash + "cell " + name + " captured");
}

// Rebuilds one section's cell from the beginning: the anchor moment first, then the parts the
// arrangers wrote, the FX notes and the variants on top. Nothing is carried over from an earlier
// round except the name and the number, so it can run again after each arranger's result. It needs
// a captured anchor.
void MainComponent::refreshSongCell(int section)
{
    const auto& song = buildSheet.song;
    if (songBuild.row < 0 || section < 0 || section >= static_cast<int>(song.sections.size())
        || !songBuild.anchorCaptured || section >= static_cast<int>(songBuild.columns.size()))
        return;
    const int column = songBuild.columns[static_cast<std::size_t>(section)];
    if (column < 0 || column >= sceneGrid.colCount() || songBuild.row >= sceneGrid.rowCount())
        return;
    jorv::SceneCell& slot = *sceneGrid.cellAt(songBuild.row, column);
    const auto& part = song.sections[static_cast<std::size_t>(section)];

    // Starting from an empty cell drops variants and notes left by an earlier round, which would
    // otherwise survive where the new round writes nothing.
    jorv::SceneCell cell;
    cell.name = slot.name;
    cell.number = slot.number;
    cell.occupied = true;
    cell.session = songBuild.anchorMoment;
    // The progression that came with the captured project is emptied, so the song cell carries
    // none of its own.
    cell.session.mcp = jorv::SessionData::Progression {};
    // Sets the running flags from the captured play state, within the smaller of the two limits.
    // The strip loop below overwrites them for the players of the build; players of other banks
    // keep what they were doing at the anchor.
    for (int p = 0; p < kPlayers && p < jorv::kSceneSlots; ++p)
        cell.running[static_cast<std::size_t>(p)] = songBuild.anchorPlaying[static_cast<std::size_t>(p)];
    // The cell is stored and stamped first and then fetched from the grid again, so the filling
    // below works on the stored cell and does not lean on a reference taken before those calls.
    slot = std::move(cell);
    sceneGrid.stamp(songBuild.row, column);
    jorv::SceneCell& out = *sceneGrid.cellAt(songBuild.row, column);

    const bool isAnchor = section == song.anchor;
    // Null until an arranger has delivered something for this section. The anchor cell is first
    // drawn in that state, when captureSongAnchor() runs before the part lists have been sized.
    const auto* parts = static_cast<std::size_t>(section) < songBuild.sectionParts.size()
        ? &songBuild.sectionParts[static_cast<std::size_t>(section)]
        : nullptr;
    const auto* variants = static_cast<std::size_t>(section) < songBuild.variantParts.size()
        ? &songBuild.variantParts[static_cast<std::size_t>(section)]
        : nullptr;
    const jorv::harmony::ChordTrack chords = sheetTrack();
    // Takes the notes by value, so the stored parts stay as they were written. A later rebuild
    // with another groove starts from those and does not lock notes that were already moved.
    // Without a band groove the notes pass through unchanged.
    const auto locked = [this](std::vector<jorv::Note> notes) {
        if (masterSection->bandGroove)
            jorv::groove::lockToGroove(notes, *masterSection->bandGroove, {1.0f, false});
        return notes;
    };

    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = buildPlayer(strip);
        // The captured session may hold fewer players than the build addresses; such a strip is
        // passed over.
        if (p >= static_cast<int>(out.session.players.size()))
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto s = static_cast<std::size_t>(strip);
        auto& held = out.session.players[i];
        const bool ready = soundingReady(p);
        // A strip plays in the sections that name it, when it has something to sound.
        out.running[i] = p < kPlayers && part.plays[s] && ready;

        // The anchor's own cell keeps what was really on the strips, even if an arranger wrote a
        // part for it. An empty written part also leaves the anchor's notes in place, so a strip
        // does not fall silent because a reply was blank.
        if (!isAnchor && parts != nullptr && parts->written[s] && !parts->parts[s].notes.empty()) {
            const auto& written = parts->parts[s];
            // Four beats make a bar: 16 beats give 4 bars, stored as 400 hundredths. A part of 1
            // beat rounds to 0 and is raised to 1 bar; one of 40 beats gives 10 and is held at 8.
            const int bars = std::clamp(static_cast<int>(std::lround(written.lengthBeats * 0.25)), 1, 8);
            held.notes = locked(written.notes);
            held.grooveLocked = masterSection->bandGroove.has_value();
            held.roles = written.degrees;
            held.strum = written.strum;
            held.writtenOver = chords;
            held.seqLengthBarsX100 = bars * 100;
            // A loop player keeps the loop length it was captured with, since that belongs to its
            // sample; in the other modes the loop length follows the written part.
            if (held.playMode != csLoopMode)
                held.loopLengthBarsX100 = bars * 100;
        }
        // A ready FX strip runs in each section, whether or not the section names it, and this
        // overrides both the running flag and any part written above. Its notes come from the seam
        // plan, so they carry no chord roles and are not locked to the groove, which would move
        // them off the seams.
        if (p < kPlayers && buildSheet.role[s] == jorv::ui::band::Role::fx && ready) {
            out.running[i] = true;
            held.notes = fxNotesFor(i, section, false);
            held.roles = {};
            held.grooveLocked = false;
            // The pattern spans the whole section, so that a note near its end can sound once: 8
            // bars give 800. A section of 0 bars counts as 1.
            held.seqLengthBarsX100 = std::max(part.bars, 1) * 100;
            if (held.playMode != csLoopMode)
                held.loopLengthBarsX100 = held.seqLengthBarsX100;
        } else if (variants != nullptr && variants->written[s] && !variants->parts[s].notes.empty()) {
            // Variants are stored beside the main notes and don't replace them. Being in the else
            // branch, they are left out for an FX strip that took its notes from the seam plan.
            out.variant.notes[i] = locked(variants->parts[s].notes);
            out.variant.roles[i] = variants->parts[s].degrees;
        }
    }
}

// ---- The arrangers ----

void MainComponent::applySong(const Producer::SongResult& result)
{
    // One bit stands for each arranger: writer 3 clears the bit of value 8. The range test comes
    // first because shifting by a negative count or by 32 and more is undefined. The bit is
    // cleared before the early return, so a reply that arrives after its song row has gone still
    // counts as answered.
    if (result.writer >= 0 && result.writer < 32)
        arrangersPending &= ~(1 << result.writer);
    const auto& song = buildSheet.song;
    if (songBuild.row < 0 || songBuild.row >= sceneGrid.rowCount() || song.anchor < 0 || song.sections.empty()) {
        buildStatus({});
        return;
    }
    // An arranger may answer before the anchor was taken. Without the capture refreshSongCell()
    // would return at once and the parts would not reach the grid.
    if (!songBuild.anchorCaptured)
        captureSongAnchor();
    // A failed arranger counts here too, because this is reached before the error is looked at.
    ++songBuild.arrangedCount;

    const std::size_t sections = song.sections.size();
    // The lists only grow. Each arranger brings the parts of its own strips, and those stored by
    // the ones before it have to stay.
    if (songBuild.sectionParts.size() < sections)
        songBuild.sectionParts.resize(sections);
    if (songBuild.variantParts.size() < sections)
        songBuild.variantParts.resize(sections);

    const juce::String role = csRoleWord(result.writer);
    juce::String line = "song: " + role
        + (result.error.isNotEmpty() ? " arranger FAILED" + csEmDash + result.error : juce::String(" arranged"));
    const std::size_t n = std::min(sections, result.cells.size());
    for (std::size_t c = 0; c < n; ++c) {
        bool stored = false;
        int notes = 0;
        const auto& cell = result.cells[c];
        // Merges strip by strip: only strips flagged as written replace a stored part. The count
        // for the log covers the main parts, not the variants.
        for (std::size_t k = 0; k < 8; ++k) {
            if (cell.written[k]) {
                songBuild.sectionParts[c].parts[k] = cell.parts[k];
                songBuild.sectionParts[c].written[k] = true;
                notes += static_cast<int>(cell.parts[k].notes.size());
                stored = true;
            }
            if (c < result.variants.size() && result.variants[c].written[k]) {
                songBuild.variantParts[c].parts[k] = result.variants[c].parts[k];
                songBuild.variantParts[c].written[k] = true;
                stored = true;
            }
        }
        // Finds out whether one of this writer's strips plays in the section, by the sheet and not
        // by what was delivered.
        bool writerPlays = false;
        for (std::size_t k = 0; k < 8; ++k)
            writerPlays = writerPlays || (buildSheet.sectionOf[k] == result.writer && song.sections[c].plays[k]);
        // A section is passed over only when nothing was stored for it, none of the writer's
        // strips play there and it is not the anchor. Otherwise it is rebuilt, so its running
        // flags are fresh even where no part came.
        if (!stored && !writerPlays && static_cast<int>(c) != song.anchor)
            continue;
        refreshSongCell(static_cast<int>(c));
        juce::String name;
        if (c < songBuild.columns.size())
            if (const jorv::SceneCell* at = sceneGrid.cellAt(songBuild.row, songBuild.columns[c]))
                name = jorv::ui::fromUtf8(at->name);
        line << csDot << name << " " << notes << " notes";
    }
    diag::log(line);
    // Failures of several arrangers are joined by commas into one note. The promise in the text
    // holds because a strip without a stored part keeps the anchor's notes in refreshSongCell().
    if (result.error.isNotEmpty()) {
        if (buildProgress.note.isNotEmpty())
            buildProgress.note << ", ";
        buildProgress.note << role << " arranger failed; its strips play the anchor's parts";
    }
    if (scenesPanel != nullptr)
        scenesPanel->repaint();
    buildStatus({});
}

// ---- Fill and transition cells ----

jorv::SceneCell MainComponent::fillCellFrom(
    const jorv::library::FillIdea& fill, int& noteCount, const std::array<jorv::harmony::DegreePart, 8>* degrees) const
{
    // Builds a cell and returns it without touching the grid. It starts from the anchor moment, so
    // callers capture the anchor first. A strip with no notes in the fill keeps the anchor's data
    // but does not run. noteCount is reset here and counts the fill's notes over all strips;
    // degrees may be null.
    jorv::SceneCell cell;
    cell.occupied = true;
    cell.fill = true;
    cell.name = fill.name;
    cell.session = songBuild.anchorMoment;
    noteCount = 0;
    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = buildPlayer(strip);
        if (p >= static_cast<int>(cell.session.players.size()))
            continue;
        const auto i = static_cast<std::size_t>(p);
        const auto s = static_cast<std::size_t>(strip);
        const auto& notes = fill.parts[s];
        const bool ready = soundingReady(p);
        auto& held = cell.session.players[i];
        // Unlike a song cell, a fill does not take over the captured play state: a strip runs when
        // the fill has notes for it and it has something to sound.
        if (p < jorv::kSceneSlots)
            cell.running[i] = p < kPlayers && !notes.empty() && ready;
        if (p < kPlayers && buildSheet.role[s] == jorv::ui::band::Role::fx && ready) {
            cell.running[i] = true;
            // The FX strip runs even without fill notes, so its anchor notes have to go, or they
            // would sound during the fill. landTransRow() may then add the notes that lead into
            // the seam.
            if (notes.empty()) {
                held.notes.clear();
                held.roles = {};
            }
        }
        if (notes.empty())
            continue;
        // The lock works on a copy. The moved notes become what the player holds, while the notes
        // as written are stored in the cell's fills further down.
        std::vector<jorv::Note> played = notes;
        if (masterSection->bandGroove)
            jorv::groove::lockToGroove(played, *masterSection->bandGroove, {1.0f, false});
        held.notes = std::move(played);
        held.grooveLocked = masterSection->bandGroove.has_value();
        // A fill lasts one bar, 100 hundredths. Both lengths are set whatever the mode, where
        // refreshSongCell() spares the loop length of a loop player.
        held.seqLengthBarsX100 = 100;
        held.loopLengthBarsX100 = 100;
        if (degrees != nullptr && !(*degrees)[s].notes.empty()) {
            held.roles = (*degrees)[s];
            if (p < jorv::kSceneSlots)
                cell.fills.roles[i] = (*degrees)[s];
        }
        if (p < jorv::kSceneSlots)
            cell.fills.notes[i] = notes;
        noteCount += static_cast<int>(notes.size());
    }
    return cell;
}

// Shows the scenes panel with a landed row: opened when hidden, laid out again when showing.
static void csShowScenes(MainComponent& m)
{
    if (m.scenesPanel == nullptr)
        return;
    if (m.scenesPanel->isVisible())
        m.resized();
    else
        m.toggleScenesPanel();
    m.scenesPanel->repaint();
}

// Lands the fills in a new row right under the song, one fill per column from the left. The order
// matters: the row is made first, because it can be refused; the anchor is captured before cells
// are built from it; the samples are asked for before the first fill is applied.
void MainComponent::landFillsRow(const Producer::FillsResult& result)
{
    // An empty result without an error is not logged. The status is refreshed on this and every
    // other way out.
    if (result.fills.empty()) {
        if (result.error.isNotEmpty())
            diag::log("fills: none" + csEmDash + result.error);
        buildStatus({});
        return;
    }
    const int songRow = songBuild.row;
    if (songRow < 0 || songRow >= sceneGrid.rowCount()) {
        buildStatus({});
        return;
    }
    if (!insertCreateRow(songRow + 1, "FILLS", "fills")) {
        buildStatus({});
        return;
    }
    // Inserting below the song leaves the song's own row where it was, so the number read before
    // the insertion still holds.
    const int row = songRow + 1;
    // Written after the insertion on purpose: insertCreateRow() has just moved an older fills row
    // down by one, and this replaces it with the new row.
    songBuild.fillsRow = row;
    createRows[1] = row;
    // The work is done in the condition: columns are added until there is one for each fill or the
    // grid refuses. With 6 fills on a grid of 4 columns two are added, if there is room.
    while (sceneGrid.colCount() < static_cast<int>(result.fills.size()) && sceneGrid.addCol()) { }
    if (!songBuild.anchorCaptured)
        captureSongAnchor();

    juce::String line = "fills: row " + juce::String(row + 1) + csDot + juce::String(result.fills.size())
        + (result.fromProducer ? " from the producer:" : " from the genre sheet:");
    int placed = 0;
    for (std::size_t j = 0; j < result.fills.size(); ++j) {
        // The columns only count upward from here, so when one fill does not fit none of the later
        // ones does, and the loop ends. The fills placed so far stay.
        if (static_cast<int>(j) >= sceneGrid.colCount()) {
            diag::log("fills: no room for fill " + juce::String(static_cast<int>(j) + 1) + " -- the grid already has "
                + juce::String(sceneGrid.colCount()) + " columns");
            break;
        }
        int count = 0;
        // The degrees list may be shorter than the list of fills; a fill beyond its end is built
        // from its notes alone.
        const auto* degrees = j < result.degrees.size() ? &result.degrees[j] : nullptr;
        *sceneGrid.cellAt(row, static_cast<int>(j)) = fillCellFrom(result.fills[j], count, degrees);
        sceneGrid.stampNew(row, static_cast<int>(j));
        line << " " << jorv::ui::fromUtf8(result.fills[j].name) << "(" << count << ")";
        ++placed;
    }
    diag::log(line);
    ensureSceneSamples();
    // The first fill is applied as soon as the row is there. If the grid gave no column there is
    // no cell to apply.
    if (placed > 0)
        scenes->applyFillCell(row, 0);
    csShowScenes(*this);
    buildStatus({});
}

// Lands the transitions in a row of their own. Unlike fills they are not packed from the left:
// each goes into the column of the section it names, so a transition for section 2 stands in the
// column that holds song section 2.
void MainComponent::landTransRow(const Producer::TransResult& result)
{
    if (result.transitions.empty()) {
        diag::log("transitions: none" + csEmDash
            + (result.error.isNotEmpty() ? result.error : juce::String("the reply gave no transition")));
        buildStatus({});
        return;
    }
    const int songRow = songBuild.row;
    if (songRow < 0 || songRow >= sceneGrid.rowCount()) {
        buildStatus({});
        return;
    }
    // Beside this build's own song: under its FILLS row when that row is still there.
    const int base
        = songBuild.fillsRow > songRow && songBuild.fillsRow < sceneGrid.rowCount() ? songBuild.fillsRow : songRow;
    // With the song in row 2 and its fills in row 3 the transitions go into row 4; without fills
    // they go into row 3. Either way the insertion is below the base row, so the base number still
    // holds afterwards.
    if (!insertCreateRow(base + 1, "TRANSITIONS", "transitions")) {
        buildStatus({});
        return;
    }
    const int row = base + 1;
    if (!songBuild.anchorCaptured)
        captureSongAnchor();

    const auto& song = buildSheet.song;
    juce::String line
        = "transitions: row " + juce::String(row + 1) + csDot + juce::String(result.transitions.size()) + ":";
    for (const auto& one : result.transitions) {
        // The section number comes from the reply, so one that names no section of the song is
        // passed over and the rest still land.
        const int s = one.section;
        if (s < 0 || s >= static_cast<int>(songBuild.columns.size()))
            continue;
        const int c = songBuild.columns[static_cast<std::size_t>(s)];
        if (c < 0)
            continue;
        // Adds columns until column c exists or the grid is full. A transition that finds no
        // column is passed over with continue, not break, because a later one may belong to a
        // column further left.
        while (sceneGrid.colCount() <= c && sceneGrid.addCol()) { }
        if (c >= sceneGrid.colCount()) {
            diag::log("transitions: no room for column " + juce::String(c + 1) + " -- the grid already has "
                + juce::String(sceneGrid.colCount()) + " columns");
            continue;
        }
        int count = 0;
        jorv::SceneCell cell = fillCellFrom(one.fill, count, &one.degrees);
        if (s < static_cast<int>(song.sections.size())) {
            // Remembers where the cell stands and which section it leads out of, so that
            // writeFxCells() can find it again when the tempo changes.
            fxCells.push_back({row, c, s});
            for (int strip = 0; strip < kStrips; ++strip) {
                const int p = buildPlayer(strip);
                if (buildSheet.role[static_cast<std::size_t>(strip)] != jorv::ui::band::Role::fx
                    || p >= static_cast<int>(cell.session.players.size()) || p >= kPlayers)
                    continue;
                // The transition cell is one bar long, so only the FX notes of the section's last
                // bar are taken, counted from the start of that bar. They are added behind the
                // fill's own notes.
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
    // The new row becomes the current transition row, with no column chosen in it yet.
    scenes->transitionRow = row;
    scenes->transitionCol = -1;
    createRows[2] = row;
    diag::log(line);
    ensureSceneSamples();
    csShowScenes(*this);
    buildStatus({});
}

// ---- FX notes ----

void MainComponent::placeFxNotes(int player, const juce::String& path)
{
    // Turns the measured shape of an FX sample into notes on the song's seams. The pitch is
    // settled first because it changes the playing speed, which the plan needs. The notes of the
    // former sample are cleared before the shape is tested, so a sample without one is left with
    // no notes.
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
    // A sample called tonal but without a pitch class has nothing to move from, and is treated as
    // not tonal.
    const bool tonal = shape->tonal && shape->pitchClass >= 0;
    double rate = 1.0;
    if (tonal) {
        const int move = jorv::ui::fxplan::moveToRoot(shape->pitchClass, masterBar->keyRoot);
        masterSection->logKeyPitch("FX: tonal, to the song's root", player, before, static_cast<float>(move), -2);
        state.pitchSemitones.set(static_cast<float>(move));
        // A pitch move also changes how fast the sample runs, and the plan takes that as a factor:
        // +12 semitones give 2.0, -5 give about 0.75, and 0 gives 1.0.
        rate = std::pow(2.0, move / 12.0);
    } else {
        masterSection->logKeyPitch("FX: not tonal, its own pitch", player, before, 0.0f, -2);
        state.pitchSemitones.set(0.0f);
        // The path is noted so that keepsOwnPitch() can tell later that this very sample is to be
        // left alone by the key.
        fxNotTonal[i] = path;
    }
    // Shape, rate and tempo are kept so that relayFxIfTempoMoved() can plan the notes again
    // without measuring the sample a second time or touching its pitch.
    fxShapes[i] = shape;
    fxRate[i] = rate;
    fxPlacedTempo = transport.bpm();
    std::vector<std::string> skipped;
    fxNotes[i] = jorv::ui::fxplan::plan(*shape, buildSheet.song, fxPlacedTempo, rate, 64, &skipped);

    // The word is picked by the numeric value of the shape, so the order of this list has to match
    // the order of jorv::fx::Kind. A value past the end is logged as "unknown".
    const char* kinds[] {"unknown", "rise", "fall", "hit", "atmosphere"};
    const int kind = static_cast<int>(shape->shape);
    diag::log("build: strip " + juce::String(player + 1) + " FX is a "
        + (kind >= 0 && kind <= 4 ? kinds[kind] : "unknown") + ", " + juce::String(fxNotes[i].size()) + " seams"
        + (tonal ? ", tonal (moved to the key)" : ", not tonal (the key leaves it)"));
    for (const auto& note : fxNotes[i]) {
        juce::String name;
        if (note.section >= 0 && note.section < static_cast<int>(buildSheet.song.sections.size()))
            name = jorv::ui::fromUtf8(buildSheet.song.sections[static_cast<std::size_t>(note.section)].name);
        diag::log("build:   FX " + jorv::ui::fromUtf8(note.text) + csEmDash + "cell " + name + " at beat "
            + juce::String(note.beat, 2));
    }
    for (const auto& why : skipped)
        diag::log("build:   FX skipped " + jorv::ui::fromUtf8(why));
}

bool MainComponent::keepsOwnPitch(int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    // The noted path is compared with what the player holds now. Loading another sample therefore
    // ends the exemption by itself, with no flag to clear.
    const auto i = static_cast<std::size_t>(player);
    return fxNotTonal[i].isNotEmpty() && fxNotTonal[i] == book.samplePaths[i];
}

// Gives one player's planned notes for one section: all of them for a song cell, or only those of
// the last bar for a transition cell. A section or player out of range gives an empty list.
std::vector<jorv::Note> MainComponent::fxNotesFor(std::size_t player, int section, bool lastBarOnly) const
{
    std::vector<jorv::Note> out;
    const auto& song = buildSheet.song;
    if (player >= static_cast<std::size_t>(kPlayers) || section < 0
        || section >= static_cast<int>(song.sections.size()))
        return out;
    const int bars = std::max(song.sections[static_cast<std::size_t>(section)].bars, 1);
    // In a section of 8 bars the last bar starts at beat 28. A note at beat 30 then stands at beat
    // 2 of the transition, and one at beat 12 is left out. A section of one bar starts at 0 and
    // keeps all its notes.
    const double lastBar = (bars - 1) * 4.0;
    for (const auto& note : fxNotes[player]) {
        if (note.section != section)
            continue;
        double start = note.beat;
        if (lastBarOnly) {
            // The small margin keeps a note that belongs on the bar line but came out a hair early
            // through rounding.
            if (start < lastBar - 1e-9)
                continue;
            start -= lastBar;
        }
        // A note shorter than a quarter of a beat is lengthened to that: 0.1 becomes 0.25.
        out.push_back({start, std::max(note.length, 0.25), 0, 0.9f});
    }
    return out;
}

// Writes the planned FX notes into cells that are already in the grid, without rebuilding them, so
// the parts of the other strips stay untouched.
void MainComponent::writeFxCells()
{
    const auto& song = buildSheet.song;
    if (song.anchor < 0 || song.sections.empty() || songBuild.row < 0 || songBuild.row >= sceneGrid.rowCount())
        return;
    // By now the user may have emptied a cell, or its column may be gone. Such a cell is passed
    // over, as is one whose session holds too few players.
    const auto hasPlayer = [](const jorv::SceneCell* cell, int p) {
        return cell != nullptr && cell->occupied && p < static_cast<int>(cell->session.players.size());
    };
    for (int strip = 0; strip < kStrips; ++strip) {
        if (buildSheet.role[static_cast<std::size_t>(strip)] != jorv::ui::band::Role::fx)
            continue;
        const int p = buildPlayer(strip);
        const auto i = static_cast<std::size_t>(p);
        for (std::size_t j = 0; j < songBuild.columns.size() && j < song.sections.size(); ++j) {
            jorv::SceneCell* cell = sceneGrid.cellAt(songBuild.row, songBuild.columns[j]);
            if (hasPlayer(cell, p))
                cell->session.players[i].notes = fxNotesFor(i, static_cast<int>(j), false);
        }
        // These coordinates are the ones landTransRow() stored; insertCreateRow() keeps their rows
        // right when the grid grows.
        for (const FxCell& at : fxCells) {
            jorv::SceneCell* cell = sceneGrid.cellAt(at.row, at.column);
            if (hasPlayer(cell, p))
                cell->session.players[i].notes = fxNotesFor(i, at.section, true);
        }
    }
}

void MainComponent::relayFxIfTempoMoved()
{
    // A sample's way to its peak is fixed in seconds, so its length in beats depends on the tempo:
    // 2 seconds are 4 beats at 120 bpm but 3 beats at 90. After a tempo change the old starting
    // beats would put the peak beside the seam.
    const double tempo = transport.bpm();
    const auto& song = buildSheet.song;
    if (!jorv::ui::fxplan::tempoMoved(fxPlacedTempo, tempo) || song.anchor < 0 || song.sections.empty())
        return;
    const double before = fxPlacedTempo;
    int notes = 0;
    bool any = false;
    // Goes over the players of all banks, since a shape may have been placed on any of them.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPlayers); ++i) {
        if (!fxShapes[i])
            continue;
        any = true;
        // Shape and rate are the stored ones and only the tempo is new. No list for skipped seams
        // is passed, so the reasons are not logged again.
        fxNotes[i] = jorv::ui::fxplan::plan(*fxShapes[i], song, tempo, fxRate[i], 64, nullptr);
        notes += static_cast<int>(fxNotes[i].size());
    }
    // Noted even when no FX strip was found, so that the same move of the tempo is not taken up
    // again on the next call.
    fxPlacedTempo = tempo;
    if (!any)
        return;
    writeFxCells();
    diag::log("fx: the tempo moved " + juce::String(before, 2) + " -> " + juce::String(tempo, 2)
        + " bpm: " + juce::String(notes) + " FX notes placed again, each peak still on its one");
}

// ---- What the project is now ----

jorv::library::Target MainComponent::currentTarget() const
{
    // Describes the project as it stands now, for scoring library rows. No genre is filled in;
    // parkMasterCrate() adds the one from the build's recipe.
    jorv::library::Target target;
    target.bpm = static_cast<int>(std::lround(transport.bpm()));
    // The double modulo brings any key number into 0 to 11, negative ones included: -1 becomes 11
    // and 14 becomes 2.
    target.root = std::string(jorv::ui::create::sharpName(((masterBar->keyRoot % 12) + 12) % 12));
    target.scale = std::string(jorv::ui::master::moodWord(masterBar->mood));
    return target;
}

const jorv::library::RecentRing* MainComponent::avoidRing() const
{
    // Null tells the ranking that there are no recent picks to avoid. Otherwise the pointer is
    // borrowed from the tag library and is not the caller's to keep.
    const jorv::ui::AiConfig config;
    return config.avoid_repeats ? &tagLibrary.recent : nullptr;
}

void MainComponent::pitchRootedToKey(int player, int toC, const juce::String& label)
{
    // The callers below load the sample first and pitch it second, because the tags read here have
    // to be those of the new sample, and a later load could set the pitch again.
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    const float before = state.pitchSemitones.get();
    // Only a pitched sample that states its root moves with the key; a drum loop or a sample
    // of no stated root stays at its own pitch, as the load left it.
    const jorv::library::SampleTags& row = masterSection->tagsOfPlayer(player);
    // A root may be marked as known and still be an empty text, which says nothing to transpose
    // from, so both are tested.
    const bool hasRoot = row.root.known() && !row.root.value->empty();
    const float after
        = jorv::ui::load::rootedPitch(row.instrument.value.value_or(-1), hasRoot, toC, masterBar->keyRoot, writtenRoot);
    state.pitchSemitones.set(after);
    masterSection->logKeyPitch(label, player, before, after, -2);
}

// ---- FIT ----

std::optional<jorv::library::FitContext> MainComponent::fitContext(const std::function<bool(int)>& counts)
{
    // Without a project key there is nothing to fit into, and callers then go on without the FIT.
    const auto key = jorv::ui::master::projectKey(masterBar->keyRoot, masterBar->mood);
    if (!key)
        return std::nullopt;
    jorv::library::FitContext context;
    // The lookup holds a pointer into the window's own maps, so the context is meant for use on
    // the spot and must not outlive the window.
    context.mapOf = [maps = &hearPass.maps](const std::string& path) { return maps->find(path); };
    context.key = *key;
    context.weight = 0.6;
    for (int strip = 0; strip < kStrips; ++strip) {
        // The filter lets a caller leave out the player being judged, since a loop compared with
        // itself would tell nothing. An empty filter counts all strips of the bank on show.
        const int p = playerOf(strip);
        if (p >= kPlayers || (counts && !counts(p)))
            continue;
        const auto i = static_cast<std::size_t>(p);
        if (book.samplePaths[i].isEmpty() || engine.players[i]->mode.get() != csLoopMode)
            continue;
        const auto& tags = masterSection->tagsOfPlayer(p);
        // What the sample's tags say comes before the family set on the strip, which is used only
        // when the tags name no instrument. Families outside 4 to 7 take no part in the
        // comparison.
        const int family = tags.instrument.known() ? jorv::library::familyOf(*tags.instrument.value) : book.family[i];
        if (family < 4 || family > 7)
            continue;
        const auto map = hearPass.maps.find(book.samplePaths[i].toStdString());
        // A loop that has no usable map is left out. The master's loop weighs 2.0 against 1.0 for
        // any other, so fitting the master counts for more.
        if (map != nullptr && jorv::harmony::calculator::calculable(*map))
            context.against.push_back({map, p == masterSection->masterState.slot ? 2.0 : 1.0, map->name});
    }
    return context;
}

void MainComponent::logFit(const juce::String& stage, int player, const jorv::library::SampleTags& row,
    const jorv::library::FitContext& context, const jorv::library::SampleTags* wordsRow)
{
    // Only writes a log line. It tells three cases apart: a FIT number, a sample that could be
    // calculated but has nothing to be compared with, and a sample without a map, which is judged
    // by its words.
    const jorv::library::RowFit fit = jorv::library::rowFit(row, context);
    juce::String line = "fit: " + stage + " strip " + juce::String(player + 1) + " " + csStem(row.path) + " -- ";
    if (fit.fit)
        line << "FIT " << jorv::ui::bandgroove::fixed(*fit.fit, 1) << " (" << jorv::ui::fromUtf8(fit.line) << ")";
    else if (fit.calculable)
        line << "FIT - (nothing to fit against yet)";
    else
        line << "no map: by words";
    // The plus sign is added by hand from 1 upward: 3 is written as +3, while -2 brings its own
    // sign and 0 has none.
    line << ", MOVE " << (fit.move >= 1 ? "+" : "") << fit.move << " into " << jorv::ui::fromUtf8(context.key.name);
    if (wordsRow != nullptr)
        line << (wordsRow->path == row.path ? juce::String(" | words alone: the same")
                                            : " | words alone: " + csStem(wordsRow->path));
    diag::log(line);
}

// ---- Crates ----

bool MainComponent::parkMasterCrate(int player, int depth)
{
    // Fills the master's crate with the loaded sample and the rows that fit the band best. Returns
    // true only when there is at least one alternative to walk to. On an early false the crates
    // are left as they were.
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    const std::string loaded = book.samplePaths[i].toStdString();
    const jorv::library::SampleTags* row = loaded.empty() ? nullptr : tagLibrary.store.find(loaded);
    jorv::library::Slot slot;
    // The instrument set on the strip comes first, then the one in the sample's tags, and -1 when
    // neither is known.
    slot.instrument = book.instrument[i] >= 0      ? book.instrument[i]
        : row != nullptr && row->instrument.known() ? *row->instrument.value
                                                    : -1;
    if (!jorv::library::fitRanks(slot))
        return false;
    std::vector<const jorv::library::SampleTags*> candidates;
    // The loaded sample is left out because it is put at the front of the crate by hand. One-shots
    // are dropped, but a row of unknown kind stays, since an empty kind is not equal to OneShot.
    for (const auto* r : tagLibrary.store.candidates(book.family[i], slot.instrument, book.instrumentName[i]))
        if (r != nullptr && r->path != loaded && r->kind.value != jorv::library::Kind::OneShot)
            candidates.push_back(r);
    csKeepPathText(candidates);
    auto context = fitContext([player](int q) { return q != player; });
    if (!context)
        return false;
    // The size is noted before the loaded sample joins the list, so the log counts the other
    // strips only. The sample is then added with weight 2.0, so that candidates are measured
    // against what they would replace as well.
    const std::size_t band = context->against.size();
    if (const auto map = loaded.empty() ? nullptr : hearPass.maps.find(loaded);
        map != nullptr && jorv::harmony::calculator::calculable(*map))
        context->against.push_back({map, 2.0, map->name});
    jorv::library::Target target = currentTarget();
    target.genre = buildSheet.recipe.target.genre;
    const auto ranked = jorv::library::rankedOf(
        candidates, target, slot, static_cast<unsigned>(buildSeed), depth, avoidRing(), &*context);

    std::vector<CratePick> crate;
    // The loaded sample is entry 0, so the walk can come back to it. If the library has no row for
    // it, its transposition is taken as 0.
    crate.push_back({book.samplePaths[i], row != nullptr ? jorv::library::transposeToC(*row) : 0, false});
    juce::String names;
    for (const auto* r : ranked) {
        crate.push_back({jorv::ui::fromUtf8(r->path), jorv::library::transposeToC(*r), false});
        names << (names.isEmpty() ? "" : ", ") << csStem(r->path);
    }
    // The copy has to be made before the move on the next line, which leaves the local list
    // without its entries.
    book.crates[i] = crate;
    book.masterCrates[i] = std::move(crate);
    crateIndex[i] = 0;
    diag::log("fit: master crate for strip " + juce::String(player + 1) + ", by FIT against " + csStem(loaded) + " and "
        + juce::String(static_cast<int>(band)) + " of the band: " + names);
    return book.crates[i].size() > 1;
}

void MainComponent::cycleSample(int strip, int step)
{
    // One press of a strip's arrows. A synth walks its presets and a kit walks its kits; the rest
    // walk the strip's crate, or the library when the crate gives nothing. Step 0 is not a preset
    // move: it goes on to the crate and loads the present entry again.
    if (strip < 0 || strip >= kStrips)
        return;
    const int p = playerOf(strip);
    if (p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    const int mode = state.mode.get();
    if (step != 0 && mode == csSynthMode) {
        cycleSynthPreset(strip, step);
        return;
    }
    if (step != 0 && mode == csKitMode) {
        cycleKit(strip, step);
        return;
    }
    const bool isMaster = p == masterSection->masterState.slot;
    // The master's crate is made on the first press and not before. The answer is not needed: if
    // no crate was made the list is still empty and the library walk below takes over.
    if (isMaster && book.crates[i].empty() && mode == csLoopMode)
        parkMasterCrate(p, 9);
    const auto sync = [this, strip] {
        if (auto& s = strips[static_cast<std::size_t>(strip)])
            s->syncControls();
    };

    // The crate walk: the next entry whose file is still there.
    const auto& crate = book.crates[i];
    const int n = static_cast<int>(crate.size());
    int found = -1;
    for (int tries = 0, position = crateIndex[i]; tries < n; ++tries) {
        // The double modulo wraps both ways: with 5 entries, position 0 and step -1 give 4, and if
        // that file is gone the next try gives 3. Step 0 tries its own entry first and then moves
        // up by 1. After n tries each entry has had its turn, or the walk would circle for good.
        position = ((position + (tries == 0 || step != 0 ? step : 1)) % n + n) % n;
        if (csFileThere(crate[static_cast<std::size_t>(position)].path)) {
            found = position;
            break;
        }
    }
    if (found >= 0) {
        // The pick and the first path are copied before the load, so they hold whatever the load
        // does to the crate they came from.
        const CratePick pick = crate[static_cast<std::size_t>(found)];
        const juce::String first = crate.front().path;
        crateIndex[i] = found;
        playerLoads->loadInto(strip, juce::File(pick.path), false, nullptr);
        const std::string path = pick.path.toStdString();
        const jorv::library::SampleTags* row = tagLibrary.store.find(path);
        // When the master is really swapped, the log shows how the new loop fits the rest of the
        // band and the crate's first entry. That entry weighs 2.0, as it does in
        // parkMasterCrate().
        if (isMaster && found != 0 && row != nullptr && pick.path != first) {
            if (auto context = fitContext([p](int q) { return q != p; })) {
                if (const auto map = hearPass.maps.find(first.toStdString());
                    map != nullptr && jorv::harmony::calculator::calculable(*map))
                    context->against.push_back({map, 2.0, map->name});
                logFit("master swap", p, *row, *context, nullptr);
            }
        }
        pitchRootedToKey(p, pick.transpose, "crate walk: rooted to C + KEY");
        playerLoads->seatLoopKey(p, nullptr);
        // The band is locked to the groove of this player's sample, so a new sample means choosing
        // the groove anew and moving the others onto it.
        if (p == groovePlayer && masterSection->bandGroove) {
            const auto choice = jorv::ui::bandgroove::choose(
                hearPass.grooves.find(path), jorv::library::fileName(path), buildSheet.swing);
            masterSection->relockBand(choice.groove, jorv::ui::fromUtf8(choice.reason));
        }
        sync();
        setStatus(juce::String(found + 1) + " of " + juce::String(n) + " in the crate"
                + (pick.wild ? csDot + "wild" : csDot + "ranked"),
            theme::green);
        return;
    }

    // The library walk: every row of the strip's cell, best for the project first.
    auto rows = tagLibrary.store.candidates(book.family[i], book.instrument[i], book.instrumentName[i]);
    csKeepPathText(rows);
    if (rows.empty()) {
        const int instrument = book.instrument[i];
        // The instrument number is tested before it is used as an index; without a valid one the
        // message speaks of the family.
        setStatus(instrument < 0 || instrument >= jorv::library::kInstrumentCount
                ? juce::String("nothing indexed for this family")
                : "nothing indexed for "
                    + juce::String(jorv::library::kInstruments[static_cast<std::size_t>(instrument)]),
            theme::green);
        return;
    }
    const jorv::library::Target target = currentTarget();
    std::vector<std::pair<float, const jorv::library::SampleTags*>> ranked;
    for (const auto* r : rows)
        ranked.emplace_back(jorv::library::score(*r, target), r);
    // The list is ranked anew on each press, and crateIndex is only a place in it. Equal scores
    // are therefore settled by path, so that ties keep their order and the arrows don't visit a
    // row twice or miss one.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->path < b.second->path;
    });
    const int count = static_cast<int>(ranked.size());
    // Wraps at both ends: with 12 rows, index 0 and step -1 give 11.
    const int position = ((crateIndex[i] + step) % count + count) % count;
    // Stored before the file is tested, so that a missing file is left behind by the next press
    // and does not block the walk.
    crateIndex[i] = position;
    const jorv::library::SampleTags& row = *ranked[static_cast<std::size_t>(position)].second;
    const juce::String path = jorv::ui::fromUtf8(row.path);
    if (!csFileThere(path)) {
        setStatus("missing: " + jorv::ui::pathForLog(jorv::library::fileName(row.path)), theme::green);
        return;
    }
    playerLoads->loadInto(strip, juce::File(path), false, nullptr);
    pitchRootedToKey(p, jorv::library::transposeToC(row), "the arrows walk: rooted to C + KEY");
    playerLoads->seatLoopKey(p, &row);
    sync();
    setStatus(juce::String(position + 1) + " of " + juce::String(count), theme::green);
}

bool MainComponent::randomizeSlot(int strip)
{
    // Puts a random sample on the strip and fills its crate with others from the same draw.
    // Returns false when there is nothing to draw from or no file is left to load, and the strip
    // then keeps its sample.
    if (strip < 0 || strip >= kStrips)
        return false;
    const int p = playerOf(strip);
    if (p >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(p);
    const auto& slot = createSettings.slots[static_cast<std::size_t>(strip)];
    const int mode = engine.players[i]->mode.get();
    // The slot in the CREATE settings asks for nothing in particular, so the strip's own family
    // and instrument decide.
    const bool cellEmpty = slot.family < 0 && slot.instrument < 0;

    std::vector<const jorv::library::SampleTags*> candidates;
    // The sources in order: a slot set to random draws from the whole library except tracks; a kit
    // without a wish rolls its pads in place and is done; a strip without a wish draws from its
    // own category; otherwise the slot's wish is looked up.
    if (slot.random) {
        for (const auto& row : tagLibrary.store.rows)
            if (!jorv::library::isTrack(row))
                candidates.push_back(&row);
    } else if (mode == csKitMode && cellEmpty) {
        if (!rollKitPads(p))
            return false;
        if (auto& s = strips[static_cast<std::size_t>(strip)])
            s->syncControls();
        return true;
    } else if (cellEmpty) {
        candidates = tagLibrary.store.candidates(book.family[i], book.instrument[i], book.instrumentName[i]);
    } else {
        candidates = tagLibrary.store.candidates(slot.family, slot.instrument, slot.word);
    }
    csKeepPathText(candidates);
    if (candidates.empty())
        return false;

    // The rows that suit the player's mode; all of them when none does.
    std::vector<const jorv::library::SampleTags*> kept;
    for (const auto* row : candidates) {
        const bool known = row->kind.known();
        const bool loop = row->kind.value == jorv::library::Kind::Loop;
        // Slice mode takes any row, and a row of unknown kind is not held against it. Otherwise
        // loop mode wants loops and the remaining modes want what is not a loop.
        if (mode == csSliceMode || !known || (mode == csLoopMode ? loop : !loop))
            kept.push_back(row);
    }
    if (kept.empty())
        kept = candidates;

    // The strip number is mixed into the clock, so two strips rolled within the same millisecond
    // still get different draws.
    std::mt19937 random((static_cast<std::uint32_t>(strip + 1) * 0x9E3779B9u) ^ juce::Time::getMillisecondCounter());
    // A shuffle in place: each position swaps with one drawn from itself to the end. Writing k + 1
    // on the left avoids size() - 1, which would wrap round for an empty list.
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        std::uniform_int_distribution<std::size_t> pick(k, kept.size() - 1);
        std::swap(kept[k], kept[pick(random)]);
    }
    const std::string playing = book.samplePaths[i].toStdString();
    const jorv::library::SampleTags* chosen = nullptr;
    // Takes the first row of the shuffled list whose file is there and which is not the sample
    // already playing, so that a roll is heard as a change. With a single candidate the same
    // sample may come again.
    for (const auto* row : kept)
        if (csFileThere(jorv::ui::fromUtf8(row->path)) && (row->path != playing || kept.size() == 1)) {
            chosen = row;
            break;
        }
    if (chosen == nullptr)
        return false;

    // The strip takes on the instrument of what was drawn, so its label and a later library walk
    // follow the new sample. A row without a known instrument leaves both alone.
    if (chosen->instrument.known()) {
        const int instrument = *chosen->instrument.value;
        book.instrument[i] = instrument;
        book.family[i] = jorv::library::familyOf(instrument);
        book.instrumentName[i] = chosen->user_instrument.known() ? *chosen->user_instrument.value : std::string();
        if (auto& s = strips[static_cast<std::size_t>(strip)])
            s->setSlot(book.family[i], instrument, book.instrumentName[i]);
    }
    const jorv::library::SampleTags row = *chosen; // the load may merge into the store
    playerLoads->loadInto(strip, juce::File(jorv::ui::fromUtf8(row.path)), false, nullptr);
    pitchRootedToKey(p, jorv::library::transposeToC(row), "pick: rooted to C + KEY");
    playerLoads->seatLoopKey(p, &row);

    std::vector<CratePick> crate;
    // The drawn sample leads and up to 9 others follow in shuffled order, 10 in all, so the arrows
    // go on from this roll. Their files are not tested here; cycleSample() does that when it
    // reaches them.
    crate.push_back({jorv::ui::fromUtf8(row.path), jorv::library::transposeToC(row), false});
    for (const auto* other : kept) {
        if (crate.size() >= 10)
            break;
        if (other->path != row.path)
            crate.push_back({jorv::ui::fromUtf8(other->path), jorv::library::transposeToC(*other), false});
    }
    book.crates[i] = std::move(crate);
    crateIndex[i] = 0;
    if (auto& s = strips[static_cast<std::size_t>(strip)])
        s->syncControls();
    diag::log("rnd strip " + juce::String(strip + 1) + ": " + jorv::ui::pathForLog(jorv::library::fileName(row.path))
        + " from " + juce::String(static_cast<int>(kept.size())) + " candidates");
    return true;
}

// ---- The strips' tag edits ----

const jorv::library::SampleTags* MainComponent::libraryRowFor(int strip)
{
    // Gives the library row of the sample on a strip of the bank on show, or null when the strip
    // is empty or the sample is not in the library. The pointer leads into the store, so copy the
    // row before anything that merges into it, as both callers below do.
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers || book.samplePaths[static_cast<std::size_t>(p)].isEmpty())
        return nullptr;
    return tagLibrary.store.find(book.samplePaths[static_cast<std::size_t>(p)].toStdString());
}

bool MainComponent::commitSampleTags(const jorv::library::SampleTags& row, const juce::String& message)
{
    // The row enters the store in memory before the file is written. If writing fails the edit
    // stays in the session and the views are refreshed all the same; only the message and the
    // returned value tell of it.
    tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    const bool written = tagLibrary.save();
    // The settings window's library table re-reads it, and whoever else listens.
    refreshLibraryView();
    if (onLibraryChanged)
        onLibraryChanged();
    if (written)
        setStatus(message, theme::green);
    else
        setStatus("could not write tags.csv", theme::red);
    return written;
}

bool MainComponent::saveSampleBpm(int strip, double bpm)
{
    const jorv::library::SampleTags* found = libraryRowFor(strip);
    // Takes a finite tempo from 40 to 300, both ends included. The test for finite numbers is
    // needed because a NaN would pass both comparisons.
    if (found == nullptr || !std::isfinite(bpm) || bpm < 40.0 || bpm > 300.0)
        return false;
    jorv::library::SampleTags row = *found;
    // Stored as a whole number: 120.4 becomes 120 and 92.5 becomes 93. It is marked as coming from
    // the user, which sets it apart from a value that was measured or guessed.
    const int whole = static_cast<int>(std::lround(bpm));
    row.bpm.set(whole, 1.0f, jorv::library::Source::User);
    return commitSampleTags(
        row, "saved " + juce::String(whole) + " BPM for " + jorv::ui::pathForLog(jorv::library::fileName(row.path)));
}

void MainComponent::editSampleMeta(int strip, const juce::String& genre)
{
    const jorv::library::SampleTags* found = libraryRowFor(strip);
    if (found == nullptr)
        return;
    // What the editor hands back may come after the bank was switched (then the strip's BPM
    // field is left alone) or after the stored row moved on (a pass, a tagging run): only the
    // fields the user changed go onto the row as it is stored then.
    const int player = playerOf(strip);
    // This copy is the baseline: what the user changed is found by comparing the edited row with
    // it, not with the store, which may hold other values by then.
    const jorv::library::SampleTags opened = *found;
    // The dialog can still be open when the window goes away. The safe pointer is null then, and
    // the commit does nothing.
    const juce::Component::SafePointer<MainComponent> safe(this);
    const auto commit = [safe, strip, player, opened](const jorv::library::SampleTags& edited) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        const auto changed = jorv::ui::metaedit::changedFields(opened, edited);
        const juce::String name = jorv::ui::pathForLog(jorv::library::fileName(edited.path));
        // With no field changed nothing is written, so pressing OK without an edit does not
        // rewrite the tags file.
        if (changed.empty()) {
            diag::log("sample tags: " + name + " unchanged");
            return;
        }
        // The row is looked up again at commit time. If it has left the store in the meantime, the
        // row as it was opened serves as the base, so the edit is not lost.
        const auto* stored = self->tagLibrary.store.find(edited.path);
        const auto row = jorv::ui::metaedit::applyEdit(stored != nullptr ? *stored : opened, opened, edited);
        juce::StringArray fields;
        for (const auto& f : changed)
            fields.add(f);
        diag::log("sample tags: " + name + " set by hand: " + fields.joinIntoString(", "));
        self->commitSampleTags(row, "saved tags for " + name);
        if (row.bpm.known() && self->playerOf(strip) == player)
            if (auto& s = self->strips[static_cast<std::size_t>(strip)];
                s != nullptr && s->controls != nullptr && s->controls->bpmField != nullptr)
                s->controls->bpmField->setValue(static_cast<float>(*row.bpm.value));
    };
    // Closes an editor left open for another strip, so that two of them can't be committed over
    // each other.
    if (auto* previous = metaEditor.getComponent())
        if (auto* window = previous->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    diag::log("sample tags: editing " + jorv::ui::pathForLog(jorv::library::fileName(opened.path)));
    auto* editor = jorv::ui::SampleMetaEditor::open(opened, commit, this, &tagLibrary.vocab);
    metaEditor = editor;
    // A scripted hook sets the genre and presses OK at once.
    if (genre.isNotEmpty()) {
        editor->setGenre(genre);
        // Runs the same commit as the user's OK, so the scripted edit goes through the comparison
        // above as well.
        editor->commit();
        if (editor->message.isNotEmpty())
            diag::log("sample tags: NOT saved: " + editor->message);
    }
}
