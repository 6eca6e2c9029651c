// The computer keyboard and the window's shortcuts: note keys play the focused player like a
// small piano, number keys select players or, with the space bar, start and stop them, R
// records, Z and X move the octave, and Ctrl combinations open panels, switch banks and save.
// Clicks decide which player is focused and which component keeps the keyboard. Audition
// notes of the rolls' note rulers go straight into the players' event rings.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/hub/ComputerKeys.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TracksPanel.h"

#include <algorithm>

namespace diag = jorv::ui::diag;
namespace keys = jorv::ui::keys;

namespace {

// The key code a note key is remembered by: letters by their upper case.
int keysSlotOf(int keyCode)
{
    return keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
}

} // namespace

// ---- Window shortcuts ----

bool MainComponent::windowShortcut(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();

    if (code == juce::KeyPress::escapeKey) {
        auto& fx = *masterFxBar;
        if (fx.eqOpen >= 0) {
            fx.closeEq();
            return true;
        }
        if (fx.moreOpen >= 0) {
            fx.setMoreOpen(-1);
            return true;
        }
        if (mixer->fxEditor != nullptr) {
            mixer->closeFxEditor();
            return true;
        }
        if (mixer->isOpen()) {
            mixer->close();
            return true;
        }
        if (samplesPanel != nullptr && samplesPanel->isVisible()) {
            // Sample browser: the list's filters clear first, then the view closes.
            if (samplesPanel->listMode())
                samplesPanel->clearAll();
            else
                closeSamples();
            return true;
        }
        if (tracksPanel != nullptr && tracksPanel->isVisible()) {
            shelf->closeView();
            return true;
        }
        return false;
    }

    // Ctrl (the design's Control and Command keys are both Ctrl here) without Alt.
    if (mods.isCtrlDown() && !mods.isAltDown()) {
        const int letter = keysSlotOf(code);
        if (letter == 'M') {
            mixer->toggle();
            return true;
        }
        if (letter == 'L') {
            // Sample browser: Ctrl+L opens and closes the view.
            if (samplesPanel != nullptr && samplesPanel->isVisible())
                closeSamples();
            else
                openSamples(false);
            return true;
        }
        if (letter == 'T') { // the tracks view
            if (tracksPanel != nullptr && tracksPanel->isVisible())
                shelf->closeView();
            else
                shelf->openView();
            return true;
        }
    }

    if (code == juce::KeyPress::tabKey) {
        if (mods.isShiftDown()) {
            toggleScenesPanel();
            return true;
        }
        if (mods.isCtrlDown()) {
            mixer->close();
            if (!editOpen())
                showEditWindow(focusSlot, jorv::ui::EditWindow::roll);
            else if (editWindow->mode == jorv::ui::EditWindow::roll)
                showEditWindow(focusStrip, jorv::ui::EditWindow::face);
            else
                closeEditWindow();
            return true;
        }
        if (mods.isAltDown()) {
            if (focusSlot >= 0 && focusSlot < kStrips) {
                auto& strip = *strips[static_cast<std::size_t>(focusSlot)];
                strip.setRollView(!strip.rollView);
            }
            return true;
        }
        return false;
    }
    return false;
}

// ---- Key presses and releases ----

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();
    const bool ctrl = mods.isCommandDown();
    const bool plain = !mods.isAnyModifierKeyDown();

    if (code == juce::KeyPress::spaceKey) {
        if (spaceHeld)
            return true;
        spaceHeld = true;
        if (std::any_of(playerKeysHeld.begin(), playerKeysHeld.end(), [](bool b) { return b; })) {
            togglePlayersHeld();
            return true;
        }
        const bool playing = transport.playing.load();
        transport.setPlaying(!playing);
        if (playing)
            diag::log("transport: stopped by the space bar");
        return true;
    }

    const int letter = keysSlotOf(code);
    if ((letter == 'Z' || letter == 'X') && !ctrl) {
        keyOctave = keys::stepOctave(keyOctave, letter == 'Z' ? -1 : +1);
        masterBar->setOctave(keyOctave);
        return true;
    }

    if (plain && letter == 'R') {
        if (rHeld)
            return true;
        rHeld = true;
        diag::log("record: R on player " + juce::String(bank * kStrips + focusSlot + 1));
        takeFlow->toggleRecord(std::clamp(focusSlot, 0, kStrips - 1));
        return true;
    }

    if (plain && code >= '1' && code <= '8') {
        const auto d = static_cast<std::size_t>(code - '1');
        if (!playerKeysHeld[d]) {
            playerKeysHeld[d] = true;
            lastPlayerKey = static_cast<int>(d);
        }
        return true;
    }

    if (ctrl) {
        if (code >= '1' && code <= '3') {
            mixer->close();
            if (code - '1' != bank)
                bindBank(code - '1');
            return true;
        }
        if (letter == 'A') {
            selectAllNotes();
            return true;
        }
        if (letter == 'S') {
            project->saveProject({});
            return true;
        }
        if (letter == 'N') {
            project->newProject();
            return true;
        }
    }

    const int semitone = keys::semitoneOfKey(code);
    if (semitone < 0)
        return false;
    if (ctrl)
        return true; // swallowed: a note key with Ctrl plays nothing
    const auto slot = static_cast<std::size_t>(letter & 127);
    if (keyDown[slot])
        return true;
    keyDown[slot] = true;
    const int focusPlayer = bank * kStrips + std::clamp(focusSlot, 0, kStrips - 1);
    const bool kit
        = engine.players[static_cast<std::size_t>(focusPlayer)]->mode.get() == static_cast<int>(jorv::PlayMode::Kit);
    const int note = keys::noteFor(semitone, keyOctave, kit);
    keyNote[slot] = note;
    if (note != keys::kNoNote && midiRouter != nullptr)
        midiRouter->noteOn(note, 0.8f);
    return true;
}

bool MainComponent::keyStateChanged(bool isKeyDownNow)
{
    if (isKeyDownNow)
        return false;
    const auto down = [this](int k) { return isKeyDown ? isKeyDown(k) : juce::KeyPress::isKeyCurrentlyDown(k); };
    if (spaceHeld && !down(juce::KeyPress::spaceKey))
        spaceHeld = false;
    if (rHeld && !down('R') && !down('r'))
        rHeld = false;
    releasePlayerKeysThatCameUp();
    bool released = false;
    for (int k = 0; k < 128; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!keyDown[i] || down(k))
            continue;
        keyDown[i] = false;
        if (keyNote[i] != keys::kNoNote && midiRouter != nullptr)
            midiRouter->noteOff(keyNote[i]);
        keyNote[i] = keys::kNoNote;
        released = true;
    }
    return released;
}

// ---- Number keys ----

void MainComponent::togglePlayersHeld()
{
    playersToggled = true;
    const bool playing = transport.playing.load();
    if (!playing)
        transport.setPlaying(true);
    for (int s = 0; s < kStrips; ++s) {
        if (!playerKeysHeld[static_cast<std::size_t>(s)])
            continue;
        auto& state = *engine.players[static_cast<std::size_t>(bank * kStrips + s)];
        const bool sounding = state.playState.get() == 2;
        if (playing)
            state.launchCommand.store(sounding ? 2 : 1);
        else if (!sounding)
            state.launchCommand.store(1);
    }
}

void MainComponent::releasePlayerKeysThatCameUp()
{
    if (std::none_of(playerKeysHeld.begin(), playerKeysHeld.end(), [](bool b) { return b; }))
        return;
    for (int k = '1'; k <= '8'; ++k)
        if (isKeyDown ? isKeyDown(k) : juce::KeyPress::isKeyCurrentlyDown(k))
            return;
    releaseAllPlayerKeys();
}

void MainComponent::releaseAllPlayerKeys()
{
    if (std::none_of(playerKeysHeld.begin(), playerKeysHeld.end(), [](bool b) { return b; }))
        return;
    const int select = playersToggled ? -1 : lastPlayerKey;
    playerKeysHeld.fill(false);
    lastPlayerKey = -1;
    playersToggled = false;
    spaceHeld = false;
    rHeld = false;
    if (select >= 0)
        selectPlayer(select);
}

void MainComponent::selectAllNotes()
{
    if (editOpen() && focusStrip == focusSlot && editWindow->isVisible()
        && editWindow->mode == jorv::ui::EditWindow::roll) {
        editWindow->grabKeyboardFocus();
        return;
    }
    // A strip's roll selects its notes once the strips have rolls.
}

void MainComponent::selectPlayer(int position)
{
    setFocusSlot(position);
    retargetMidi();
    if (editOpen() && focusStrip != focusSlot) {
        focusStrip = focusSlot;
        bindEditWindow(focusStrip);
        strips[static_cast<std::size_t>(focusStrip)]->syncControls();
    }
    if (editOpen() && editWindow->mode == jorv::ui::EditWindow::roll)
        editWindow->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

// ---- Audition notes ----

void MainComponent::startAudition(int record, int player, int note, float velocity)
{
    if (record < 0 || record >= static_cast<int>(auditionNotes.size()))
        return;
    auto& held = auditionNotes[static_cast<std::size_t>(record)];
    if (held.player >= 0)
        releaseHeldNote(record); // marked pending when the ring is full
    if (player < 0 || player >= kPlayers || held.releasePending)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    jorv::VoiceEvent on;
    on.kind = jorv::VoiceEvent::kTrigger;
    on.position = state.markerS.get();
    on.note = static_cast<float>(note);
    on.velocity = std::clamp(velocity, 0.0f, 1.0f);
    on.live = true;
    if (state.events.push(on))
        held = {player, note, false};
}

// ---- Clicks ----

void MainComponent::pressSelectsAPlayer(juce::Component* c)
{
    if (c == nullptr)
        return;
    for (int s = 0; s < kStrips; ++s) {
        auto* strip = strips[static_cast<std::size_t>(s)].get();
        if (c == strip || strip->isParentOf(c)) {
            selectPlayer(s);
            return;
        }
    }
}

void MainComponent::keyboardFollowsTheClick(juce::Component* c)
{
    auto& prompt = *masterBar->promptBar;
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if ((focused != nullptr && (focused == &prompt || prompt.isParentOf(focused)))
        || (c != nullptr && (c == &prompt || prompt.isParentOf(c))))
        return;
    if (scenesPanel->isVisible() && c != nullptr && (c == scenesPanel.get() || scenesPanel->isParentOf(c)))
        scenesPanel->grabKeyboardFocus();
    else if (editOpen() && editWindow->mode == jorv::ui::EditWindow::roll)
        editWindow->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}
