/*
 * Turns key presses, key releases and mouse presses into notes, launch commands, transport changes
 * and calls on the host. Presses run through a fixed order of tests and set held marks, which
 * swallow the repeats of a key kept down. Releases are found by asking the host which marked keys
 * are still down. Number keys act only when let go, so that the space bar can claim them first.
 */
#include "ui/hub/KeyboardPlay.h"

#include "app/Diagnostics.h"

#include <algorithm>

namespace jorv::ui {

KeyboardPlay::KeyboardPlay(Engine& e, Transport& t, KeyboardPlayHost& h)
    : engine(e)
    , transport(t)
    , host(h)
{
    // Marks every slot as silent; the zeros from the header would otherwise be compared as note
    // numbers by the release paths.
    keyNote.fill(keys::kNoNote);
}

// ---- Key presses and releases ----

bool KeyboardPlay::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();
    // JUCE's command modifier is the Command key on macOS and Ctrl elsewhere.
    const bool ctrl = mods.isCommandDown();
    const bool plain = !mods.isAnyModifierKeyDown();

    if (code == juce::KeyPress::spaceKey) {
        spaceBar();
        return true;
    }

    const int letter = keys::upperCase(code);
    // Tested before the note keys. There is no held mark here, so each repeat of the key moves the
    // octave again.
    if ((letter == 'Z' || letter == 'X') && !ctrl) {
        octave = keys::stepOctave(octave, letter == 'Z' ? -1 : +1);
        host.showOctave(octave);
        return true;
    }

    if (plain && letter == 'R') {
        if (rHeld)
            return true;
        rHeld = true;
        diag::log("record: R on player " + juce::String(host.bank() * kStrips + host.focusSlot() + 1));
        host.toggleRecord(std::clamp(host.focusSlot(), 0, kStrips - 1));
        return true;
    }

    if (plain && code >= '1' && code <= '8') {
        const auto d = static_cast<std::size_t>(code - '1');
        // Only the first press counts, so a repeat of an older key cannot replace lastPlayerKey.
        if (!playerKeysHeld[d]) {
            playerKeysHeld[d] = true;
            lastPlayerKey = static_cast<int>(d);
        }
        return true;
    }

    if (ctrl && ctrlKey(code, letter))
        return true;
    return noteKey(code, letter, ctrl);
}

void KeyboardPlay::spaceBar()
{
    if (spaceHeld)
        return;
    spaceHeld = true;
    // With number keys held the space bar goes to their players, and the transport is not toggled.
    if (anyPlayerKeyHeld()) {
        togglePlayersHeld();
        return;
    }
    const bool playing = transport.playing.load();
    transport.setPlaying(!playing);
    if (playing)
        diag::log("transport: stopped by the space bar");
}

// Ctrl+1-3 shows a bank, Ctrl+A selects the notes, Ctrl+S saves, Ctrl+N starts a new project;
// false for any other key.
bool KeyboardPlay::ctrlKey(int code, int letter)
{
    if (code >= '1' && code <= '3') {
        host.closeMixer();
        // The mixer closes even when the bank asked for is already on screen.
        if (code - '1' != host.bank())
            host.showBank(code - '1');
        return true;
    }
    switch (letter) {
    case 'A':
        selectAllNotes();
        return true;
    case 'S':
        host.saveProject();
        return true;
    case 'N':
        host.newProject();
        return true;
    default:
        return false;
    }
}

// A note key plays the focused player once until it comes up (a note key with Ctrl plays
// nothing but is used); false for a key that is no note key.
bool KeyboardPlay::noteKey(int code, int letter, bool ctrl)
{
    const int semitone = keys::semitoneOfKey(code);
    if (semitone < 0)
        return false;
    if (ctrl)
        return true;
    // Indexed by the upper-case code, so both cases of a letter share one slot: a and A both use
    // 65. keyStateChanged later asks the host about that same number.
    const auto slot = static_cast<std::size_t>(letter & 127);
    if (keyDown[slot])
        return true;
    keyDown[slot] = true;
    const int focusPlayer = host.bank() * kStrips + std::clamp(host.focusSlot(), 0, kStrips - 1);
    const bool kit
        = engine.players[static_cast<std::size_t>(focusPlayer)]->mode.get() == static_cast<int>(PlayMode::Kit);
    const int note = keys::noteFor(semitone, octave, kit);
    // The note is kept because the octave or the player's mode may change while the key is down;
    // the release must end the note that was started. A key without a note still counts as down
    // and used.
    keyNote[slot] = note;
    if (note != keys::kNoNote)
        host.noteOn(note, 0.8f);
    return true;
}

bool KeyboardPlay::keyStateChanged(bool isKeyDownNow)
{
    // Presses are handled by keyPressed. JUCE does not say which key came up, so all held marks
    // are checked below.
    if (isKeyDownNow)
        return false;
    if (spaceHeld && !host.keyIsDown(juce::KeyPress::spaceKey))
        spaceHeld = false;
    if (rHeld && !host.keyIsDown('R') && !host.keyIsDown('r'))
        rHeld = false;
    releasePlayerKeysThatCameUp();
    bool released = false;
    for (int k = 0; k < kKeyCodes; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!keyDown[i] || host.keyIsDown(k))
            continue;
        keyDown[i] = false;
        if (keyNote[i] != keys::kNoNote)
            host.noteOff(keyNote[i]);
        keyNote[i] = keys::kNoNote;
        // Also set for a note key whose press gave no note.
        released = true;
    }
    return released;
}

void KeyboardPlay::endNotes()
{
    for (std::size_t k = 0; k < keyNote.size(); ++k) {
        // The mark clears even if the finger is still on the key, so its next press or repeat
        // starts a new note on the player focused by then.
        keyDown[k] = false;
        if (keyNote[k] == keys::kNoNote)
            continue;
        host.noteOff(keyNote[k]);
        keyNote[k] = keys::kNoNote;
    }
}

void KeyboardPlay::releaseInBackground()
{
    for (std::size_t k = 0; k < keyDown.size(); ++k) {
        if (!keyDown[k])
            continue;
        keyDown[k] = false;
        if (keyNote[k] != keys::kNoNote) {
            host.noteOff(keyNote[k]);
            keyNote[k] = keys::kNoNote;
        }
    }
    // Cleared directly and not through releaseAllPlayerKeys, which could select a player.
    playerKeysHeld.fill(false);
    lastPlayerKey = -1;
    playersToggled = false; // the keys it was about are let go
    spaceHeld = false;
    rHeld = false;
}

bool KeyboardPlay::anyPlayerKeyHeld() const
{
    return std::any_of(playerKeysHeld.begin(), playerKeysHeld.end(), [](bool b) { return b; });
}

bool KeyboardPlay::anyNoteKeyDown() const
{
    return std::find(keyDown.begin(), keyDown.end(), true) != keyDown.end();
}

// ---- Number keys ----

void KeyboardPlay::togglePlayersHeld()
{
    playersToggled = true;
    // Read before the transport starts, as the loop depends on the state the space bar met.
    const bool playing = transport.playing.load();
    if (!playing)
        transport.setPlaying(true);
    for (int s = 0; s < kStrips; ++s) {
        if (!playerKeysHeld[static_cast<std::size_t>(s)])
            continue;
        // On bank 1 the third number key has s = 2 and means player 1 * 8 + 2 = 10. Command 2
        // stops a player and 1 starts it; with the transport stopped before, one that already
        // sounds gets no command.
        auto& state = *engine.players[static_cast<std::size_t>(host.bank() * kStrips + s)];
        const bool sounding = state.playState.get() == 2;
        if (playing)
            state.launchCommand.store(sounding ? 2 : 1);
        else if (!sounding)
            state.launchCommand.store(1);
    }
}

void KeyboardPlay::releasePlayerKeysThatCameUp()
{
    if (!anyPlayerKeyHeld())
        return;
    // One number key still down keeps them all held. Press 2, then 5, and let 2 go: nothing
    // happens until 5 comes up too, which selects position 4.
    for (int k = '1'; k <= '8'; ++k)
        if (host.keyIsDown(k))
            return;
    releaseAllPlayerKeys();
}

void KeyboardPlay::releaseAllPlayerKeys()
{
    if (!anyPlayerKeyHeld())
        return;
    // Worked out before the marks are cleared, and acted on after, so the host finds no number key
    // held when selectPlayer calls it.
    const int select = playersToggled ? -1 : lastPlayerKey;
    playerKeysHeld.fill(false);
    lastPlayerKey = -1;
    playersToggled = false;
    spaceHeld = false;
    rHeld = false;
    if (select >= 0)
        selectPlayer(select);
}

void KeyboardPlay::selectAllNotes()
{
    if (host.editStrip() >= 0 && host.editStrip() == host.focusSlot() && host.editVisible() && host.editShowsRoll())
        host.focusEditWindow();
    // A strip's roll selects its notes once the strips have rolls.
}

// ---- Selecting ----

void KeyboardPlay::selectPlayer(int position)
{
    host.setFocusSlot(position);
    host.retargetMidi();
    // Read back from the host, so the edit window follows the focus that was really set. A closed
    // edit window (-1) stays closed.
    const int slot = host.focusSlot();
    if (host.editStrip() >= 0 && host.editStrip() != slot)
        host.showInEditWindow(slot);
    if (host.editStrip() >= 0 && host.editShowsRoll())
        host.focusEditWindow();
    else
        host.focusWindow();
}

void KeyboardPlay::press(juce::Component* pressed)
{
    if (host.mapMode()) {
        host.focusMapOverlay();
        return;
    }
    host.pressOutsideCreate(pressed);
    // Selecting comes first because selectPlayer also moves the keyboard focus; keyboardFollows
    // then has the last word, for example for a press on the scenes panel.
    selectUnder(pressed);
    keyboardFollows(pressed);
}

void KeyboardPlay::selectUnder(juce::Component* pressed)
{
    if (pressed == nullptr)
        return;
    if (const int strip = host.stripUnder(pressed); strip >= 0)
        selectPlayer(strip);
}

void KeyboardPlay::keyboardFollows(juce::Component* pressed)
{
    if (host.promptKeepsKeys(pressed))
        return;
    if (host.onScenes(pressed))
        host.focusScenes();
    else if (host.editStrip() >= 0 && host.editShowsRoll())
        host.focusEditWindow();
    else
        host.focusWindow();
}

} // namespace jorv::ui
