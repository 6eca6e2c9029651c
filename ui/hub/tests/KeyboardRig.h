// The computer keyboard and the window's shortcuts without a window: an offline engine and
// transport, and recording stand-ins for the rest of the interface (FakeKeyboardHost,
// FakeShortcutHost) that keep the little state the window would (the bank, the focused
// position, the edit window, what is open) and write every call as one line. `down` is the
// keyboard's state the release handling reads.
#pragma once

#include "tests/support/EngineHost.h"
#include "ui/hub/KeyboardPlay.h"
#include "ui/hub/WindowShortcuts.h"

#include <set>
#include <string>
#include <vector>

namespace jorv::ui::test {

// Lets tests drive KeyboardPlay and the shortcut code with no window and then check what they
// asked of the interface. A press goes through KeyboardRig into KeyboardPlay, which questions its
// host through the const queries and acts on it through the commands. Here the queries answer from
// plain fields that a test sets beforehand, and they leave no trace in the log; the commands
// append to calls in the order they arrive. Only showBank, setFocusSlot and showInEditWindow also
// change a field, so later queries see their effect.
struct FakeKeyboardHost final : KeyboardPlayHost {
    bool keyIsDown(int keyCode) const override { return down.count(keyCode) > 0; }
    int bank() const override { return shownBank; }
    int focusSlot() const override { return focus; }
    int editStrip() const override { return edited; }
    bool editShowsRoll() const override { return roll; }
    bool editVisible() const override { return editShown; }

    void noteOn(int note, float velocity) override
    {
        // Velocity is logged in tenths with the rest cut off, so the text holds no float digits:
        // note 60 at 0.75 gives "noteOn 60 7".
        add("noteOn " + std::to_string(note) + " " + std::to_string(static_cast<int>(velocity * 10.0f)));
    }
    void noteOff(int note) override { add("noteOff " + std::to_string(note)); }
    void showOctave(int octave) override { add("showOctave " + std::to_string(octave)); }
    void toggleRecord(int strip) override { add("toggleRecord " + std::to_string(strip)); }
    void closeMixer() override { add("closeMixer"); }
    void showBank(int b) override
    {
        add("showBank " + std::to_string(b));
        // Kept so that the next bank() answers with the new bank. The number is stored as given,
        // with no range check, and a repeat of the current bank is logged too.
        shownBank = b;
    }
    void saveProject() override { add("saveProject"); }
    void newProject() override { add("newProject"); }

    void setFocusSlot(int position) override
    {
        add("setFocusSlot " + std::to_string(position));
        focus = position;
    }
    void retargetMidi() override { add("retargetMidi"); }
    void showInEditWindow(int strip) override
    {
        add("showInEditWindow " + std::to_string(strip));
        // Only the strip changes here. editShown and roll stay as the test set them, so a test
        // that needs the edit window visible sets editShown itself.
        edited = strip;
    }
    void focusEditWindow() override { add("focusEditWindow"); }
    void focusScenes() override { add("focusScenes"); }
    void focusWindow() override { add("focusWindow"); }

    bool mapMode() const override { return mapping; }
    void focusMapOverlay() override { add("focusMapOverlay"); }
    void pressOutsideCreate(juce::Component* pressed) override
    {
        // The log tells only whether a component was pressed, since a pointer value would differ
        // from run to run and could not be compared.
        add(std::string("pressOutsideCreate ") + (pressed == nullptr ? "nothing" : "something"));
    }
    int stripUnder(juce::Component* pressed) const override
    {
        // The index in strips is the strip number, so a test fills the vector in strip order; if a
        // component is listed twice, the lower number wins.
        for (std::size_t s = 0; s < strips.size(); ++s)
            if (strips[s] == pressed)
                return static_cast<int>(s);
        // No strip was pressed; with strips left empty, this is the answer for every press.
        return -1;
    }
    bool promptKeepsKeys(juce::Component* pressed) const override { return promptFocused || pressed == prompt; }
    // scenes is null until a test sets it, so without the null check a press on nothing would
    // count as a press on the scenes.
    bool onScenes(juce::Component* pressed) const override { return pressed != nullptr && pressed == scenes; }

    void add(std::string line) { calls.push_back(std::move(line)); }
    // The calls since the last look, and none kept.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    // Key codes held at the moment. KeyboardRig::press does not add to the set, so a test that
    // holds a key inserts its code itself.
    std::set<int> down;
    int shownBank = 0;
    int focus = 0;
    int edited = -1;
    bool roll = false;
    bool editShown = false;
    bool mapping = false;
    bool promptFocused = false;
    std::vector<juce::Component*> strips; // the components standing for strips 0, 1, ...
    juce::Component* prompt = nullptr;
    juce::Component* scenes = nullptr;
    std::vector<std::string> calls;
};

// Unlike the keyboard host, no command here changes a field: after closeEq, eqOpen() still returns
// the old value. A test that plays several shortcuts in a row sets the fields between them, and
// calls grows until the test clears it.
struct FakeShortcutHost final : ShortcutHost {
    int eqOpen() const override { return eq; }
    int moreOpen() const override { return more; }
    bool fxEditorOpen() const override { return fxEditor; }
    bool mixerShown() const override { return mixer; }
    bool samplesShown() const override { return samples; }
    bool samplesListMode() const override { return samplesList; }
    bool tracksShown() const override { return tracks; }
    int editStrip() const override { return edited; }
    bool editShowsRoll() const override { return roll; }
    int focusSlot() const override { return focus; }

    void closeEq() override { add("closeEq"); }
    void closeMore() override { add("closeMore"); }
    void closeFxEditor() override { add("closeFxEditor"); }
    void closeMixer() override { add("closeMixer"); }
    void toggleMixer() override { add("toggleMixer"); }
    void clearSampleFilters() override { add("clearSampleFilters"); }
    void openSamples() override { add("openSamples"); }
    void closeSamples() override { add("closeSamples"); }
    void openTracks() override { add("openTracks"); }
    void closeTracks() override { add("closeTracks"); }
    void toggleScenes() override { add("toggleScenes"); }
    void showRoll(int strip) override { add("showRoll " + std::to_string(strip)); }
    void showFace(int strip) override { add("showFace " + std::to_string(strip)); }
    void closeEditWindow() override { add("closeEditWindow"); }
    void toggleRollView(int strip) override { add("toggleRollView " + std::to_string(strip)); }

    void add(std::string line) { calls.push_back(std::move(line)); }

    int eq = -1;
    int more = -1;
    bool fxEditor = false;
    bool mixer = false;
    bool samples = false;
    bool samplesList = false;
    bool tracks = false;
    int edited = -1;
    bool roll = false;
    int focus = 0;
    std::vector<std::string> calls;
};

// The computer keyboard on an offline engine, with its recording host.
struct KeyboardRig {
    jorv::test::EngineHost engineHost;
    FakeKeyboardHost host;
    // Declared last because members are built in order of declaration: the engine, transport and
    // host must exist before they are passed in, and keys is destroyed before them.
    KeyboardPlay keys {*engineHost.engine, engineHost.transport, host};

    PlayerState& player(int p) { return engineHost.player(p); }
    // A key pressed, then (unless it stays down) let go at once.
    bool press(const juce::KeyPress& key) { return keys.keyPressed(key); }
    void letGoOfAll()
    {
        // Emptied before the notification, because keys asks the host which keys are still down;
        // in the other order they would still read as held.
        host.down.clear();
        keys.keyStateChanged(false);
    }
};

} // namespace jorv::ui::test
