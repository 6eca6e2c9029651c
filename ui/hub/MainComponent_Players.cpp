// The players on the window: the side of the player loads (ui/project/PlayerLoads) that shows
// a player on its strip and in the edit window and reaches what other features keep of it,
// showing a bank on the strips, binding the edit window and the strips' callbacks that only
// show.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/stems/StemRouter.h"
#include "services/project/LoadRules.h"
#include "services/project/SampleLoad.h"
#include "ui/create/CreatePanel.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/project/LoopSeat.h"
#include "ui/project/PartLanding.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

namespace {

// Shows players, kept as records in the book and as live state in the engine, on the screen's
// strips and in one edit window. A player's index is bank * kStrips plus its screen position, so
// bindBank shows another set of players by binding the same strips again, and the edit window with
// them when it is open. PlayerLink carries the player loads' requests to these strips and windows.
// Two positions are shared throughout: focusStrip is the strip the edit window shows, or -1 while
// it is closed, and focusSlot is the selected channel, which outlives the window's closing.
constexpr int kLoopMode = static_cast<int>(jorv::PlayMode::Loop);

} // namespace

// ---- The player loads' side of the window ----

struct MainComponent::PlayerLink final : jorv::ui::PlayerLoadsHost {
    explicit PlayerLink(MainComponent& m)
        : main(m)
    {
    }

    // Takes a screen position, not a player index, and checks no range: s must lie in 0 to kStrips
    // - 1.
    jorv::ui::StripComponent& strip(int s) const { return *main.strips[static_cast<std::size_t>(s)]; }

    int bank() const override { return main.bank; }
    // Gives -1 both before the window is made and while it is closed. A result of 0 or more
    // therefore promises that editWindow exists, which the showEdit calls below rely on.
    int editStrip() const override { return main.editWindow != nullptr ? main.focusStrip : -1; }
    int keyRoot() const override { return main.masterBar->keyRoot; }
    int mood() const override { return main.masterBar->mood; }
    int writtenRoot() const override { return main.writtenRoot; }
    const jorv::library::SampleTags* storedTags(const std::string& path) const override
    {
        return main.tagLibrary.store.find(path);
    }
    jorv::stems::StemRouter* stemRouter() override { return main.rig.stemRouter(); }

    void pushSample(
        int s, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed) override
    {
        main.pushSample(s, std::move(sample), name, failed);
    }
    void syncStrip(int s) override { strip(s).syncControls(); }
    void showStripSlices(int s, const std::vector<float>& points, bool sliced) override
    {
        strip(s).setSlices(points, sliced);
    }
    void showStripNotes(int s, const std::vector<jorv::Note>& notes) override { strip(s).setNotes(notes); }
    void showEditSlices(bool kit, bool sliced, const std::vector<float>& points) override
    {
        auto& edit = *main.editWindow;
        edit.setKitMode(kit);
        // A kit is shown as 8 slices whatever points come with it; a sample shows as many as it
        // has points, so 16 points give 16.
        edit.setSliceMode(sliced || kit, kit ? 8 : static_cast<int>(points.size()));
        edit.setSlices(points, sliced);
    }
    void showEditNotes(const std::vector<jorv::Note>& notes) override { main.editWindow->setNotes(notes); }
    void showEditNotesQuietly(const std::vector<jorv::Note>& notes) override { main.editWindow->setNotesQuiet(notes); }
    void showEditFill(const std::vector<jorv::Note>& notes) override { main.editWindow->setFillNotes(notes); }

    // A load not made by hand clears the mark an earlier one left.
    void markFreshLoad(int p, bool byHand) override { main.decks->memos[static_cast<std::size_t>(p)].freshLoad = byHand; }
    void noteTrackLoad(const juce::File& file) override { main.shelf->noteLoad(file); }
    void releaseKitKey(int p) override { main.playerKits->releaseKitKey(p); }
    void instrumentPicked(int p) override
    {
        main.create->picks.crateIndex[static_cast<std::size_t>(p)] = 0;
        main.playerSynths->leaveSynthForInstrument(p);
    }
    void rolesFromEdit(int p) override { main.masterSection->rolesFromEdit(p); }
    // The pending record belongs to the player, not to the window, so this works whichever player
    // the window shows.
    void flushEditPending(int p) override
    {
        const auto i = static_cast<std::size_t>(p);
        main.editPending[i].flush(*main.engine.players[i]);
    }

    MainComponent& main;
};

void MainComponent::buildPlayerLoads()
{
    // The link comes first, because PlayerLoads is given a reference to it.
    playerLink = std::make_unique<PlayerLink>(*this);
    playerLoads = std::make_unique<jorv::ui::PlayerLoads>(engine, transport, book, *playerLink);
}

// ---- Showing a player ----

void MainComponent::pushSample(
    int strip, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed)
{
    if (strip < 0 || strip >= kStrips)
        return;
    strips[static_cast<std::size_t>(strip)]->setSample(sample, name, failed);
    // After a failed load the window gets no sample, while the strip gets the sample together with
    // the failed flag.
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->setSample(failed ? nullptr : sample, windowTitle(bank * kStrips + strip));
}

void MainComponent::previewDrop(int strip, const juce::StringArray& paths)
{
    // All marks go first, so strips the drag has left lose theirs. An empty list or a strip out of
    // range ends with just this clearing.
    for (auto& s : strips)
        s->setDropTarget(false, {}, {});
    if (strip < 0 || strip >= kStrips || paths.isEmpty())
        return;
    // Files land on neighbouring strips in order: three files over strip 2 mark strips 2, 3 and 4.
    // Files that would fall past the last strip are not shown.
    for (int k = 0; k < paths.size() && strip + k < kStrips; ++k)
        strips[static_cast<std::size_t>(strip + k)]->setDropTarget(
            true, jorv::ui::PlayerLoads::droppedFile(paths[k]).getFileNameWithoutExtension(), {});
}

juce::String MainComponent::windowTitle(int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    // Players count from 0 but are shown from 1 with two digits, so player 4 is titled "05" and
    // its sample name.
    return juce::String(player + 1).paddedLeft('0', 2) + "  " + book.sampleNames[static_cast<std::size_t>(player)];
}

// ---- Banks and the edit window ----

void MainComponent::bindBank(int b)
{
    // Held audition notes are released while bank still names the players on screen.
    for (int slot = 0; slot < static_cast<int>(auditionNotes.size()); ++slot)
        releaseHeldNote(slot);
    // Banks run from 0 to 2; a request for 5 shows bank 2.
    bank = std::clamp(b, 0, 2);
    // Must follow the change of bank, from which the target is worked out: the selected screen
    // position stays and now plays the new bank's player.
    retargetMidi();
    const double bpm = transport.bpm();
    for (int s = 0; s < kStrips; ++s) {
        const auto i = static_cast<std::size_t>(bank * kStrips + s);
        auto& strip = *strips[static_cast<std::size_t>(s)];
        strip.setMasterBpm(bpm);
        strip.bind(engine.players[i].get());
        strip.setViewCode(book.viewCodes[i]);
        strip.setSlot(book.family[i], book.instrument[i], book.instrumentName[i]);
        // The failed flag is false here, so binding a bank again drops a strip's mark of a failed
        // load.
        strip.setSample(book.samples[i], book.sampleNames[i], false);
        strip.setNotes(book.notes[i]);
        playerKits->pushKitView(bank * kStrips + s);
    }
    decks->syncDecks(); // each strip shows its new player as a track or not
    // The open window keeps its screen position and moves to the new bank's player there.
    if (focusStrip >= 0)
        bindEditWindow(focusStrip);
    refreshInputBadges();
    // A second pass, run once the strips and the edit window are bound to their new players and
    // samples.
    for (int s = 0; s < kStrips; ++s)
        playerLoads->refreshSlices(bank * kStrips + s);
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
    // One atomic exchange publishes the new target and returns the old one. The new target is in
    // place before the old player's held keys are released, so the release can't be followed by a
    // key sent to the old target from this value.
    const int old = midiRouter->targetRow.exchange(target, std::memory_order_acq_rel);
    if (old == target)
        return; // a bank bound again (a scene landing, a project opened) changes nothing
    // A negative old target means no player was targeted before, so there is nothing to release.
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
    // The callbacks hold p and strip by value, so each bind must set them anew; otherwise edits
    // would still be written to the player shown before.
    edit.onPartNotes = [this, p, strip](const std::vector<jorv::Note>& notes) {
        book.notes[static_cast<std::size_t>(p)] = notes;
        masterSection->rolesFromEdit(p);
        strips[static_cast<std::size_t>(strip)]->setNotes(notes); // the roll and its faders
    };
    edit.onFillNotes = [this, p](const std::vector<jorv::Note>& notes) {
        book.fills[static_cast<std::size_t>(p)] = notes;
        // A fill edited by hand loses its stored roles, whereas an edited part has its roles
        // worked out again through rolesFromEdit.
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
    playerLoads->refreshSlices(p);
    playerKits->pushKitView(p); // the window's kit face
    syncMidiPills();
    syncRecordPills();
}

void MainComponent::showEditWindow(int strip, int mode)
{
    strip = std::clamp(strip, 0, kStrips - 1);
    auto& edit = *editWindow;
    // Asking for what is already shown closes the window. With strip 3 on its face, asking for the
    // face closes it, while asking for the roll takes the next branch and only changes the page.
    if (focusStrip == strip && edit.mode == mode) {
        closeEditWindow();
        grabKeyboardFocus();
        return;
    }
    if (focusStrip == strip) {
        edit.setMode(mode == 0 ? jorv::ui::EditWindow::face : jorv::ui::EditWindow::roll);
    } else {
        // Set before bindEditWindow and resized, so that both run with the newly opened strip as
        // the current one.
        focusStrip = strip;
        selectPlayer(strip);
        edit.setMode(mode == 0 ? jorv::ui::EditWindow::face : jorv::ui::EditWindow::roll);
        bindEditWindow(strip);
        edit.setVisible(true);
        strips[static_cast<std::size_t>(strip)]->syncControls();
    }
    resized();
    edit.logPlace();
    // The roll takes the keyboard for itself; on the face the keys stay with the main window.
    if (editOpen() && edit.mode == jorv::ui::EditWindow::roll)
        edit.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void MainComponent::closeEditWindow()
{
    // Calling this with the window closed does nothing, so finishProject can call it without
    // asking first.
    if (focusStrip < 0)
        return;
    // The note held from the window ends before the window is hidden.
    releaseHeldNote(kEditSlot);
    focusStrip = -1;
    editWindow->setVisible(false);
    editWindow->controls.setAllVisible(false);
    resized();
    grabKeyboardFocus();
}

void MainComponent::toggleEditWindow()
{
    // Opens on the selected channel, which may differ from the strip last edited.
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
    // Options are count-in, loop take and overdub, in that order. They are kept by screen
    // position, so a change of bank leaves them as they were.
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
            apply(*strips[static_cast<std::size_t>(s)]->controls, takeFlow->recordOptions[static_cast<std::size_t>(s)]);
    if (editWindow != nullptr && editOpen())
        apply(editWindow->controls, takeFlow->recordOptions[static_cast<std::size_t>(focusStrip)]);
}

// ---- The strips' callbacks that hold logic of their own ----

void MainComponent::endAudition(int slot)
{
    // kEditSlot, the edit window's own slot, is the highest one accepted.
    if (slot < 0 || slot > kEditSlot)
        return;
    releaseHeldNote(slot); // a full ring keeps the note pending for the timer
}

void MainComponent::rememberStripView(int strip)
{
    if (strip < 0 || strip >= kStrips)
        return;
    const auto& s = *strips[static_cast<std::size_t>(strip)];
    // Codes run from 1 to 4 and are never 0: neither flag gives 1, the roll alone 2, beside alone
    // 3, both 4. bindBank hands the code back through setViewCode.
    book.viewCodes[static_cast<std::size_t>(playerOf(strip))] = 1 + (s.rollView ? 1 : 0) + (s.rollBeside ? 2 : 0);
}

void MainComponent::openTrackGrid(int strip)
{
    // The test matters because showEditWindow toggles: called for a strip already on its face, it
    // would close the window instead of leaving it open for the grid.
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
    // The edit window is touched only when it shows this strip; focusStrip is -1 while it is
    // closed.
    if (strip == focusStrip && editWindow != nullptr) {
        editWindow->repaint();
        editWindow->controls.syncLoopLength();
    }
}
