// The computer keyboard playing the players: the note keys play the focused player like a
// small piano (ComputerKeys holds which key plays which note), Z and X move the octave, R
// records the focused player, the number keys 1-8 select a player when let go alone or,
// held with the space bar, start and stop those players, the space bar alone starts and stops
// the transport, and Ctrl with 1-3, A, S and N switches the bank, selects the notes, saves
// and starts a new project. A press anywhere in the window selects the player under it and
// decides which component keeps the keyboard.
//
// The main window owns one and forwards its key presses, key releases and the presses its
// window-wide listener sees; it reads the held keys for its pace and the scene grid reads the
// held number keys. The controller starts and stops the players and the transport on the
// engine directly; everything that belongs to the rest of the interface goes through
// KeyboardPlayHost, which the window implements (MainComponent::KeyboardLink) and tests
// replace (ui/hub/tests/KeyboardRig.h).
//
// Message thread only. Launch commands reach the players through their atomics.
#pragma once

#include "jorv/engine/Engine.h"
#include "ui/hub/ComputerKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace jorv::ui {

// The rest of the interface, as the computer keyboard sees it. Strips are screen positions
// 0-7 of the bank on screen.
class KeyboardPlayHost {
public:
    virtual ~KeyboardPlayHost() = default;

    // ---- What the keyboard reads ----
    // Whether the key of this key code is down now.
    virtual bool keyIsDown(int keyCode) const = 0;
    // The bank on screen (0-2) and the screen position the keys play.
    virtual int bank() const = 0;
    virtual int focusSlot() const = 0;
    // The strip the edit window shows (-1: closed), whether it shows the roll and is visible.
    virtual int editStrip() const = 0;
    virtual bool editShowsRoll() const = 0;
    virtual bool editVisible() const = 0;

    // ---- What the keys do ----
    // A note of the focused player, through the MIDI router's keyboard input.
    virtual void noteOn(int note, float velocity) = 0;
    virtual void noteOff(int note) = 0;
    // The octave on the master bar.
    virtual void showOctave(int octave) = 0;
    // R: the focused strip's recording starts or stops.
    virtual void toggleRecord(int strip) = 0;
    // Ctrl+1-3: the mixer closes, then another bank shows.
    virtual void closeMixer() = 0;
    virtual void showBank(int bank) = 0;
    // Ctrl+S and Ctrl+N.
    virtual void saveProject() = 0;
    virtual void newProject() = 0;

    // ---- Selecting and the keyboard's focus ----
    // Focuses a screen position: the strips' marks, the held note keys end.
    virtual void setFocusSlot(int position) = 0;
    // The MIDI router's keys follow the focused player.
    virtual void retargetMidi() = 0;
    // The edit window shows this strip.
    virtual void showInEditWindow(int strip) = 0;
    // The component that takes the keyboard: the edit window, the scenes panel, the window.
    virtual void focusEditWindow() = 0;
    virtual void focusScenes() = 0;
    virtual void focusWindow() = 0;

    // ---- Presses in the window ----
    // MIDI mapping's map mode: a press arms a control on the overlay, which takes the keyboard.
    virtual bool mapMode() const = 0;
    virtual void focusMapOverlay() = 0;
    // The CREATE panel closes on a press outside it (and outside the buttons that open it).
    virtual void pressOutsideCreate(juce::Component* pressed) = 0;
    // The strip a pressed component belongs to; -1 for none.
    virtual int stripUnder(juce::Component* pressed) const = 0;
    // The prompt line has the keyboard, or the press was on it: it keeps the keyboard.
    virtual bool promptKeepsKeys(juce::Component* pressed) const = 0;
    // The press was on the visible scenes panel.
    virtual bool onScenes(juce::Component* pressed) const = 0;
};

class KeyboardPlay {
public:
    static constexpr int kStrips = 8;
    static constexpr int kKeyCodes = 128;

    KeyboardPlay(Engine& engine, Transport& transport, KeyboardPlayHost& host);
    KeyboardPlay(const KeyboardPlay&) = delete;
    KeyboardPlay& operator=(const KeyboardPlay&) = delete;

    // ---- Keys ----
    // A key press the window's shortcuts left; true when the keyboard used or swallowed it.
    bool keyPressed(const juce::KeyPress& key);
    // A key went up (isKeyDownNow false): the held marks of keys that came up clear, the note
    // keys that came up end their notes; true when a note ended.
    bool keyStateChanged(bool isKeyDownNow);
    // Every number key let go at once: the one pressed last selects its player, unless the
    // space bar or the scene grid used them.
    void releaseAllPlayerKeys();
    // Every note key ends its note (the keyboard is about to play another player).
    void endNotes();
    // The program went to the background: nothing stays held, no note sounds, and the keys
    // pressed once it is back select as if none had been held before.
    void releaseInBackground();
    // Ctrl+A: the edit window takes the keyboard when it shows the focused strip's roll.
    void selectAllNotes();
    bool anyPlayerKeyHeld() const;
    bool anyNoteKeyDown() const;

    // ---- Selecting ----
    // Focuses a screen position for the keyboards; the edit window follows when it shows
    // another strip, and the roll it shows (else the window) takes the keyboard.
    void selectPlayer(int position);
    // A press anywhere in the window: map mode keeps the keyboard on its overlay; otherwise
    // the CREATE panel's press-outside rule, the player under the press is selected and the
    // keyboard follows the click.
    void press(juce::Component* pressed);

    // ---- State (read by the window, the scene grid and the tests) ----
    std::array<bool, kKeyCodes> keyDown {};
    std::array<int, kKeyCodes> keyNote {};
    std::array<bool, kStrips> playerKeysHeld {};
    int lastPlayerKey = -1;
    bool spaceHeld = false;
    bool rHeld = false;
    bool playersToggled = false; // the space bar or the scene grid used the held number keys
    int octave = 0; // keys::kLowestOctave ... keys::kHighestOctave

private:
    void spaceBar();
    // The space bar with number keys held: while stopped the transport and the held players
    // start; while playing each held player stops when it sounds and starts when it does not.
    void togglePlayersHeld();
    void releasePlayerKeysThatCameUp();
    bool ctrlKey(int code, int letter);
    bool noteKey(int code, int letter, bool ctrl);
    void selectUnder(juce::Component* pressed);
    void keyboardFollows(juce::Component* pressed);

    Engine& engine;
    Transport& transport;
    KeyboardPlayHost& host;
};

} // namespace jorv::ui
