// Players: loading a sound into one, seating a loop on the key, carrying a part across play
// modes, slice points and their edits, landing parts and fills, showing a bank on the strips
// and binding the edit window.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/stems/StemRouter.h"
#include "ui/create/CreatePanel.h"
#include "ui/edit/EditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/project/LoadRules.h"
#include "ui/project/LoopSeat.h"
#include "ui/project/PartLanding.h"
#include "ui/project/SampleLoad.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;
namespace load = jorv::ui::load;
namespace seat = jorv::ui::seat;
namespace parts = jorv::ui::parts;
namespace slices = jorv::ui::slices;

namespace {

constexpr int kLoopMode = static_cast<int>(jorv::PlayMode::Loop);
constexpr int kSliceMode = static_cast<int>(jorv::PlayMode::Slice);
constexpr int kSynthMode = static_cast<int>(jorv::PlayMode::Synth);
constexpr int kKitMode = static_cast<int>(jorv::PlayMode::Kit);
constexpr const char* kPlayersMoodWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};

juce::File playersFileOf(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

} // namespace

// ---- Loading a sound ----

void MainComponent::loadInto(
    int strip, const juce::File& file, bool byHand, std::shared_ptr<const jorv::SampleData> given)
{
    if (strip < 0)
        return;
    loadIntoPlayer(bank * kStrips + strip, file, byHand, std::move(given));
}

void MainComponent::loadIntoPlayer(
    int p, const juce::File& file, bool byHand, std::shared_ptr<const jorv::SampleData> given)
{
    if (p < 0 || p >= kPlayers)
        return;
    // The strip that shows the player; a player of another bank has none, and its log line
    // counts it by its player number.
    const int shown = p - bank * kStrips;
    const int strip = shown >= 0 && shown < kStrips ? shown : p;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];

    juce::String why;
    const std::shared_ptr<const jorv::SampleData> sample = given != nullptr ? given : jorv::loadSample(file, &why);
    m.pickedByHand = byHand;
    if (sample == nullptr) {
        book.sampleNames[i] = "could not decode " + file.getFileName();
        if (strip == shown)
            pushSample(strip, {}, book.sampleNames[i], true);
        diag::log("load strip " + juce::String(strip + 1) + ": could not decode " + file.getFileName()
            + (why.isNotEmpty() ? " -- " + why : juce::String()));
        return;
    }

    // What the sound is: its path, its own audio, and what the library knows of it.
    const std::string path = file.getFullPathName().toStdString();
    jorv::library::SampleTags row = jorv::library::analyzePath(path);
    const double rate = static_cast<double>(sample->sampleRate);
    const double seconds = rate > 0.0 ? static_cast<double>(sample->frames) / rate : 0.0;
    jorv::library::applyAudioHint(
        row, jorv::library::measureTail(sample->left.data(), static_cast<std::size_t>(sample->frames), rate));
    if (const jorv::library::SampleTags* stored = tagLibrary.store.find(path))
        load::adoptStored(row, *stored);

    const float bpm = row.bpm.known() ? static_cast<float>(*row.bpm.value) : static_cast<float>(transport.bpm());
    state.sampleBpm.set(bpm);
    state.bpmManual.set(false);

    const int before = state.mode.get();
    const int mode = load::modeAfterLoad(before, byHand, row.kind.value, m.modeBeforeSynth, m.modeBeforeKit);
    state.mode.set(mode);
    if (mode == kLoopMode)
        state.loopFollowsRoll.set(false);
    state.markerL.set(0.0f);
    state.markerS.set(0.0f);
    state.markerE.set(1.0f);
    if (mode == kLoopMode)
        state.loopLengthBarsX100.set(load::snapLoopLength(sample->frames, bpm, rate));
    m.sliceManual.clear();
    m.slicePoints.clear();
    m.onsets = {};

    const int instrument = row.instrument.known() ? *row.instrument.value : book.instrument[i];
    const bool turntable = load::turntableAfterLoad(mode, instrument, state.pitchMode.get());
    state.pitchMode.set(turntable);
    diag::log(
        jorv::ui::fromUtf8(load::logLine(strip, file.getFileName().toStdString(), seconds, row, mode, turntable)));

    if (row.instrument.value == 0) // a kick keys the ducker
        state.isSidechainSource.set(true);

    const bool hasRoot = row.root.known() && !row.root.value->empty();
    state.pitchSemitones.set(load::rootedPitch(row.instrument.known() ? *row.instrument.value : -1, hasRoot,
        jorv::library::transposeToC(row), masterBar->keyRoot, writtenRoot));

    book.libraryRows[i] = {file.getFullPathName(), row};
    seatLoopKey(p, &row);

    book.samples[i] = sample;
    book.samplePaths[i] = file.getFullPathName();
    decks->memos[i].freshLoad = byHand; // decks: the next deck load takes its sidechain from the stems
    book.sampleNames[i] = file.getFileNameWithoutExtension();
    if (!state.samples.push(sample))
        book.sampleNames[i] = juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again"));

    if (auto* router = rig.stemRouter(); router != nullptr && state.stems.get() != 0)
        router->choose(p, state, sample, state.stems.get(), mode == kLoopMode);

    if (strip == shown)
        pushSample(strip, sample, book.sampleNames[i], false);
    refreshSlices(p);
    if ((before == kKitMode || before == kSynthMode) && mode != before)
        carryPartAcrossModes(p, before, mode);
    shelf->noteLoad(file); // tracks: the song is looked at now, ahead of the folders
}

void MainComponent::pushSample(
    int strip, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed)
{
    if (strip < 0 || strip >= kStrips)
        return;
    strips[static_cast<std::size_t>(strip)]->setSample(sample, name, failed);
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->setSample(failed ? nullptr : sample, windowTitle(bank * kStrips + strip));
}

void MainComponent::loadFiles(int strip, const juce::StringArray& paths)
{
    if (strip < 0 || strip >= kStrips || paths.isEmpty())
        return;
    for (int k = 0; k < paths.size() && strip + k < kStrips; ++k)
        loadInto(strip + k, playersFileOf(paths[k]), true, {});
}

void MainComponent::previewDrop(int strip, const juce::StringArray& paths)
{
    for (auto& s : strips)
        s->setDropTarget(false, {}, {});
    if (strip < 0 || strip >= kStrips || paths.isEmpty())
        return;
    for (int k = 0; k < paths.size() && strip + k < kStrips; ++k)
        strips[static_cast<std::size_t>(strip + k)]->setDropTarget(
            true, playersFileOf(paths[k]).getFileNameWithoutExtension(), {});
}

juce::String MainComponent::windowTitle(int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    return juce::String(player + 1).paddedLeft('0', 2) + "  " + book.sampleNames[static_cast<std::size_t>(player)];
}

// ---- Loop seats and part carrying ----

void MainComponent::seatLoopKey(int player, const jorv::library::SampleTags* row)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    const jorv::library::SampleTags* source = row;
    if (source == nullptr) {
        const std::string path = book.samplePaths[i].toStdString();
        source = path.empty() ? nullptr : tagLibrary.store.find(path);
        if (source == nullptr)
            source = &book.libraryRows[i].second;
    }
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    const int now = static_cast<int>(std::lround(state.pitchSemitones.get()));
    int wanted = 0;
    const int instrument = source->instrument.value.value_or(-1);
    if (instrument >= 10 && instrument <= 17 && source->root.known()) {
        const char* mood = kPlayersMoodWords[std::clamp(masterBar->mood, 0, 4)];
        if (const auto key = jorv::library::projectKeyOf(masterBar->keyRoot, mood))
            wanted = jorv::library::moveFor(*source, nullptr, *key) - now;
    }
    m.loopSeat = wanted;
    m.loopSeatApplied = seat::appliedSeat(state.mode.get(), state.loopFollowsRoll.get(), wanted);
    if (m.loopSeatApplied != 0)
        state.pitchSemitones.set(state.pitchSemitones.get() + static_cast<float>(m.loopSeatApplied));
}

void MainComponent::reconcileLoopKey(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    const int delta = seat::reconcile(state.mode.get(), state.loopFollowsRoll.get(), m.loopSeat, m.loopSeatApplied);
    if (delta == 0)
        return;
    state.pitchSemitones.set(state.pitchSemitones.get() + static_cast<float>(delta));
    if (player / kStrips == bank)
        strips[static_cast<std::size_t>(player % kStrips)]->syncControls();
}

void MainComponent::carryPartAcrossModes(int player, int from, int to)
{
    if (player < 0 || player >= kPlayers || from == to)
        return;
    const auto i = static_cast<std::size_t>(player);
    reconcileLoopKey(player);
    if (from == kKitMode)
        releaseKitKey(player); // its kit's kick stops keying the ducker
    std::vector<jorv::Note> part = book.notes[i];
    std::vector<jorv::Note> fill = book.fills[i];
    PlayerMirror& m = book.mirrors[i];
    if (to == kSynthMode)
        m.modeBeforeSynth = from;
    if (to == kKitMode)
        m.modeBeforeKit = from;
    const seat::Carry carry = seat::carryPart(from, to, part, fill, m.partCarry);
    if (!carry.moved)
        return;
    diag::log("mode: player " + juce::String(player + 1) + " part moved " + juce::String(carry.shift) + " semitones ("
        + carry.reason + ")");
    applyPattern(player, std::move(part));
    applyFill(player, std::move(fill));
}

// ---- Slices ----

void MainComponent::refreshSlices(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    PlayerMirror& m = book.mirrors[i];
    bool sliced = false;
    m.slicePoints = slices::refresh(state, book.samples[i], m.sliceManual, m.onsets, sliced);
    if (player / kStrips == bank)
        strips[static_cast<std::size_t>(player % kStrips)]->setSlices(m.slicePoints, sliced);
    if (focusStrip >= 0 && bank * kStrips + focusStrip == player && editWindow != nullptr) {
        const bool kit = state.mode.get() == kKitMode;
        editWindow->setKitMode(kit);
        editWindow->setSliceMode(sliced || kit, kit ? 8 : static_cast<int>(m.slicePoints.size()));
        editWindow->setSlices(m.slicePoints, sliced);
    }
}

void MainComponent::sliceTapAt(int strip, float place, int slice)
{
    const int p = bank * kStrips + strip;
    if (strip < 0 || p < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    if (state.mode.get() != kSliceMode)
        return;
    PlayerMirror& m = book.mirrors[i];
    if (slices::freezeMarkers(state, m.sliceManual, m.slicePoints) && strip < kStrips)
        strips[static_cast<std::size_t>(strip)]->syncControls();
    const slices::Renumber r
        = slices::tap(m.sliceManual, m.slicePoints, place, slice, slices::minGap(book.samples[i].get()));
    if (!r.changed)
        return;
    renumberSlicePattern(p, r.from, r.delta);
    refreshSlices(p);
}

void MainComponent::sliceDragTo(int strip, int slice, float place)
{
    const int p = bank * kStrips + strip;
    if (strip < 0 || p < 0 || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    if (state.mode.get() != kSliceMode)
        return;
    PlayerMirror& m = book.mirrors[i];
    if (slices::freezeMarkers(state, m.sliceManual, m.slicePoints) && strip < kStrips)
        strips[static_cast<std::size_t>(strip)]->syncControls();
    if (slices::drag(m.sliceManual, m.slicePoints, slice, place, slices::minGap(book.samples[i].get())))
        refreshSlices(p);
}

void MainComponent::renumberSlicePattern(int player, int from, int delta)
{
    if (player < 0 || player >= kPlayers || delta == 0 || book.notes[static_cast<std::size_t>(player)].empty())
        return;
    applyPattern(player, slices::renumbered(book.notes[static_cast<std::size_t>(player)], from, delta));
}

// ---- Parts and fills ----

void MainComponent::applyPattern(int player, std::vector<jorv::Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    book.notes[i] = notes;
    book.roles[i] = {};
    book.mirrors[i].strum = false;
    ++book.mirrors[i].partEdits;
    const bool shown = player / kStrips == bank;
    if (shown)
        strips[static_cast<std::size_t>(player % kStrips)]->syncControls();
    if (focusStrip >= 0 && bank * kStrips + focusStrip == player && editWindow != nullptr) {
        // The edit window shows the part and hands it over itself.
        book.parkedPatterns[i].reset();
        editWindow->setNotes(book.notes[i]);
        return;
    }
    if (shown)
        strips[static_cast<std::size_t>(player % kStrips)]->setNotes(book.notes[i]);
    parts::publishPart(*engine.players[i], book.notes[i], book.parkedPatterns[i]);
}

void MainComponent::applyFill(int player, std::vector<jorv::Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    book.fills[i] = std::move(notes);
    book.fillRoles[i] = {};
    if (focusStrip >= 0 && bank * kStrips + focusStrip == player && editWindow != nullptr) {
        editWindow->setFillNotes(book.fills[i]);
        return;
    }
    parts::publishFill(*engine.players[i], book.fills[i], book.parkedFills[i]);
}

void MainComponent::retryFills()
{
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // Patterns the audio thread is done with are let go here: a full retire ring would
        // keep every newer part and fill out of the player.
        auto& state = *engine.players[i];
        jorv::PlayerState::PatternPtr done;
        while (state.patternRetire.pop(done))
            done.reset();
        parts::retryParked(state, book.parkedPatterns[i], book.parkedFills[i]);
        editPending[i].flush(state); // the window's own edits land after anything older
    }
}

// ---- Banks and the edit window ----

void MainComponent::bindBank(int b)
{
    for (int slot = 0; slot < static_cast<int>(auditionNotes.size()); ++slot)
        releaseHeldNote(slot);
    bank = std::clamp(b, 0, 2);
    retargetMidi();
    const double bpm = transport.bpm();
    for (int s = 0; s < kStrips; ++s) {
        const auto i = static_cast<std::size_t>(bank * kStrips + s);
        auto& strip = *strips[static_cast<std::size_t>(s)];
        strip.setMasterBpm(bpm);
        strip.bind(engine.players[i].get());
        strip.setViewCode(book.viewCodes[i]);
        strip.setSlot(book.family[i], book.instrument[i], book.instrumentName[i]);
        strip.setSample(book.samples[i], book.sampleNames[i], false);
        strip.setNotes(book.notes[i]);
        pushKitView(bank * kStrips + s);
    }
    decks->syncDecks(); // each strip shows its new player as a track or not
    if (focusStrip >= 0)
        bindEditWindow(focusStrip);
    refreshInputBadges();
    for (int s = 0; s < kStrips; ++s)
        refreshSlices(bank * kStrips + s);
    if (createPanel != nullptr && createPanel->isVisible())
        createPanel->sync();
    if (scenesPanel != nullptr && scenesPanel->bank != bank) { // its squares show this bank's players
        scenesPanel->bank = bank;
        scenesPanel->repaint();
    }
    syncMidiPills();
    syncRecordPills();
    repaint();
}

void MainComponent::retargetMidi()
{
    if (midiRouter == nullptr)
        return;
    const int target = bank * kStrips + focusSlot;
    const int old = midiRouter->targetRow.exchange(target, std::memory_order_acq_rel);
    if (old == target)
        return; // a bank bound again (a scene landing, a project opened) changes nothing
    if (old >= 0)
        midiRouter->releaseTargetHeld(old);
    diag::log("midi in: keys play player " + juce::String(target + 1) + " (screen position "
        + juce::String(focusSlot + 1) + ")");
}

void MainComponent::bindEditWindow(int strip)
{
    if (editWindow == nullptr || strip < 0 || strip >= kStrips)
        return;
    const int p = bank * kStrips + strip;
    const auto i = static_cast<std::size_t>(p);
    auto& edit = *editWindow;
    edit.onPartNotes = [this, p, strip](const std::vector<jorv::Note>& notes) {
        book.notes[static_cast<std::size_t>(p)] = notes;
        rolesFromEdit(p);
        strips[static_cast<std::size_t>(strip)]->setNotes(notes); // the roll and its faders
    };
    edit.onFillNotes = [this, p](const std::vector<jorv::Note>& notes) {
        book.fills[static_cast<std::size_t>(p)] = notes;
        book.fillRoles[static_cast<std::size_t>(p)] = {};
    };
    // What the window hands to a player and finds no room for waits in that player's own
    // record, which retryFills flushes at every poll whichever player the window shows.
    edit.bind(engine.players[i].get(), strip, theme::channel[strip % 8], windowTitle(p), book.notes[i], book.fills[i],
        &editPending[i]);
    if (edit.setMasterBpm(transport.bpm()))
        edit.repaint();
    edit.setSample(book.samples[i], windowTitle(p));
    edit.controls.setAllVisible(true);
    refreshSlices(p);
    pushKitView(p); // the window's kit face
    syncMidiPills();
    syncRecordPills();
}

void MainComponent::showEditWindow(int strip, int mode)
{
    strip = std::clamp(strip, 0, kStrips - 1);
    auto& edit = *editWindow;
    if (focusStrip == strip && edit.mode == mode) {
        closeEditWindow();
        grabKeyboardFocus();
        return;
    }
    if (focusStrip == strip) {
        edit.setMode(mode == 0 ? jorv::ui::EditWindow::face : jorv::ui::EditWindow::roll);
    } else {
        focusStrip = strip;
        selectPlayer(strip);
        edit.setMode(mode == 0 ? jorv::ui::EditWindow::face : jorv::ui::EditWindow::roll);
        bindEditWindow(strip);
        edit.setVisible(true);
        strips[static_cast<std::size_t>(strip)]->syncControls();
    }
    resized();
    edit.logPlace();
    if (editOpen() && edit.mode == jorv::ui::EditWindow::roll)
        edit.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void MainComponent::closeEditWindow()
{
    if (focusStrip < 0)
        return;
    releaseHeldNote(kEditSlot);
    focusStrip = -1;
    editWindow->setVisible(false);
    editWindow->controls.setAllVisible(false);
    resized();
    grabKeyboardFocus();
}

void MainComponent::toggleEditWindow()
{
    if (focusStrip < 0)
        showEditWindow(focusSlot, jorv::ui::EditWindow::face);
    else
        closeEditWindow();
}

// The control rows' record-source pills: MIDI for any mode but loop, never pressable.
void MainComponent::syncMidiPills()
{
    for (int s = 0; s < kStrips; ++s) {
        auto& row = *strips[static_cast<std::size_t>(s)]->controls;
        row.setMidiMode(engine.players[static_cast<std::size_t>(playerOf(s))]->mode.get() != kLoopMode, false);
    }
    if (editOpen())
        editWindow->controls.setMidiMode(
            engine.players[static_cast<std::size_t>(playerOf(focusStrip))]->mode.get() != kLoopMode, false);
}

// The control rows take their screen position's record options back.
void MainComponent::syncRecordPills()
{
    const auto apply = [](jorv::ui::PlayerControls& row, const std::array<bool, 3>& stripOptions) {
        if (row.countInPill->on != stripOptions[0]) {
            row.countInPill->on = stripOptions[0];
            row.countInPill->repaint();
        }
        row.loopTake = stripOptions[1];
        row.overdub = stripOptions[2];
        row.syncRecLoopLabel();
    };
    for (int s = 0; s < kStrips; ++s)
        if (strips[static_cast<std::size_t>(s)] != nullptr)
            apply(*strips[static_cast<std::size_t>(s)]->controls, recordOptions[static_cast<std::size_t>(s)]);
    if (editWindow != nullptr && editOpen())
        apply(editWindow->controls, recordOptions[static_cast<std::size_t>(focusStrip)]);
}

// ---- The strips' callbacks that hold logic of their own ----

void MainComponent::pickInstrument(int strip, int family, int instrument, const std::string& name)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    book.family[i] = family;
    book.instrument[i] = instrument;
    book.instrumentName[i] = name;
    book.crates[i].clear(); // the next crate step starts over for the new instrument
    book.pickIndex[i] = 0;
    crateIndex[i] = 0;
    leaveSynthForInstrument(p);
    auto& state = *engine.players[i];
    if (state.mode.get() != kKitMode)
        return;
    int back = book.mirrors[i].modeBeforeKit;
    if (back == kKitMode)
        back = kLoopMode;
    state.mode.set(back);
    refreshSlices(p);
    carryPartAcrossModes(p, kKitMode, back);
    if (p / kStrips == bank)
        strips[static_cast<std::size_t>(p % kStrips)]->syncControls();
}

void MainComponent::endAudition(int slot)
{
    if (slot < 0 || slot > kEditSlot)
        return;
    releaseHeldNote(slot); // a full ring keeps the note pending for the timer
}

void MainComponent::notesEdited(int strip, const std::vector<jorv::Note>& notes)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return;
    book.notes[static_cast<std::size_t>(p)] = notes;
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->setNotesQuiet(notes);
    rolesFromEdit(p);
}

void MainComponent::rememberStripView(int strip)
{
    if (strip < 0 || strip >= kStrips)
        return;
    const auto& s = *strips[static_cast<std::size_t>(strip)];
    book.viewCodes[static_cast<std::size_t>(playerOf(strip))] = 1 + (s.rollView ? 1 : 0) + (s.rollBeside ? 2 : 0);
}

void MainComponent::openTrackGrid(int strip)
{
    if (strip != focusStrip)
        showEditWindow(strip, jorv::ui::EditWindow::face);
    if (editWindow != nullptr && editOpen())
        editWindow->trackFace.setGridOpen(true);
}

void MainComponent::rollLengthChanged(int strip)
{
    if (strip < 0 || strip >= kStrips)
        return;
    strips[static_cast<std::size_t>(strip)]->syncControls();
    if (strip == focusStrip && editWindow != nullptr) {
        editWindow->repaint();
        editWindow->controls.syncLoopLength();
    }
}
