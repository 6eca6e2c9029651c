// The start-up hooks read at the end of the main window's construction, once its mapping,
// guide and MIDI map are set up: JORV_CLICK_PLAYER, JORV_EDITTAB, JORV_SHORTCUT (a small
// key-script language, with JORV_SHORTCUT_DELAY), JORV_MAP, JORV_MAP_CLICK, JORV_MAP_MIDI and
// JORV_MAP_MODE. Their values are parsed into plain values here, and `runLast` acts on them,
// in that order, through the hook table's Target and Later (StartupHooks.h), so tests drive
// them with a recording target.
//
// Key scripts: words separated by ","; each word, trimmed, sends one key or a chord of keys
// (see parseKeyScript), and "wait=MS" ends the run, the words after it running MS
// milliseconds later.
//
// Message thread only.
#pragma once

#include "automation/hooks/StartupHooks.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::hooks {

// One step of a key script.
struct KeyStep {
    enum class To {
        window, // MainComponent::windowShortcut
        scenes, // the scenes panel's key handling, only while it is visible
        main, // the main window's own key handling (MainComponent::keyPressed)
        releasePlayerKeys, // MainComponent::releaseAllPlayerKeys
        scenesKeysUp, // the scenes panel hears that the keys went up, only while visible
    };
    To to = To::main;
    int code = 0;
    int modifiers = 0; // juce::ModifierKeys flags
    juce::juce_wchar character = 0;
    bool clearsRHeld = false; // afterwards, as releasing R would
    bool clearsSpaceHeld = false; // afterwards, as releasing the space bar would

    juce::KeyPress key() const { return juce::KeyPress(code, juce::ModifierKeys(modifiers), character); }
    bool operator==(const KeyStep&) const = default;
};

// The part of a key script that runs now, and what a "wait=" leaves for later.
struct KeyScript {
    std::vector<KeyStep> steps;
    std::optional<int> waitMs; // set when a "wait=" ended the run
    std::string rest; // the words after it, joined with "," as they were
};

// The words of the script in order, up to the first "wait=":
//   "stab", "ctab", "otab" (any case)   Tab with Shift, Ctrl or Alt      -> window shortcut
//   "ctrlm", "ctrll", "ctrlt" (any case) m, l or t with Ctrl             -> window shortcut
//   "esc" (any case)                     Escape                          -> window shortcut
//   "up", "down", "left", "right"        the arrow key                   -> scenes panel
//   "enter"                              Return                          -> scenes panel
//   "r" (any case)                       R, then its held mark cleared   -> main
//   "cmdr" (any case)                    R with Command                  -> main
//   "1" ... "9"                          the digit, then player keys released -> main
//   a word with "+"                      a chord: every one-character part, then the last
//                                        part's action ("space": the space bar, its held
//                                        mark cleared; "enter": Return and keys-up to the
//                                        scenes panel; anything else: nothing), then the
//                                        player keys released
// Any other word is skipped.
KeyScript parseKeyScript(std::string_view text);

// A controller as JORV_MAP and JORV_MAP_MIDI write it: "note36", "bend", "cc20", "7",
// each with an optional "@channel".
struct MapControl {
    int channel = 0;
    int type = 0; // 0 control change, 1 note, 2 pitch bend
    int number = 0;
    bool operator==(const MapControl&) const = default;
};
MapControl parseMapControl(std::string_view text, int defaultChannel);

// JORV_MAP: items "target:control"; items whose id or control is empty after trimming are
// skipped. Controls have channel 0 (any) unless "@" gives one.
struct MapBindingItem {
    std::string id;
    MapControl control;
    bool operator==(const MapBindingItem&) const = default;
};
std::vector<MapBindingItem> parseMapList(std::string_view text);

// JORV_MAP_MIDI: items "control=value", every item, empty ones included; channel 1 unless
// "@" gives one; a note with value 0 is a release. An item "wait=MS" (MS above 0) is a pause
// before the items after it, and sends nothing.
struct MapMidiItem {
    MapControl control;
    int value = 0;
    bool release = false;
    int waitMs = 0;
    bool operator==(const MapMidiItem&) const = default;
};
std::vector<MapMidiItem> parseMapMidi(std::string_view text);
// The message a controller item sends: a control change (value clamped to 0-127), a note-on
// or a note-off (a release), or a pitch bend (value clamped to 0-16383).
juce::MidiMessage mapMidiMessage(const MapMidiItem& item);

// JORV_MAP_CLICK: "x,y" as fractions of the overlay's size, not clamped; y is 0 without ",".
juce::Point<double> parseMapClick(std::string_view text);

// JORV_CLICK_PLAYER: the strip, clamped to 0..7.
int clickPlayerStrip(std::string_view text);
// JORV_EDITTAB: how many times the edit window toggles: min(n, 8), 0 for n below 1.
int editTabToggles(std::string_view text);
// JORV_SHORTCUT_DELAY: the delay in ms when above 0.
std::optional<int> shortcutDelay(const std::optional<std::string>& text);

// ---- Acting on them ----

// The last hooks, each set and not empty, in the order above:
// - JORV_CLICK_PLAYER presses the strip; JORV_EDITTAB toggles the edit window its times.
// - JORV_SHORTCUT runs its key script at once, or JORV_SHORTCUT_DELAY ms later.
// - JORV_MAP binds its items, then the pad window is shown again (also for no items).
// - JORV_MAP_CLICK, on the first turn: map mode on, then a press on the overlay.
// - JORV_MAP_MIDI, on the first turn: its items played into the router, once the master take
//   is recording when a JORV_BOUNCE take was asked for and can be made.
// - JORV_MAP_MODE starting with "1": map mode on, on the first turn.
void runLast(const Env& env, Target& target, Later& later);

// Sends a key script's steps up to its first "wait=", then runs the rest after the wait.
void runKeyScript(std::string_view script, Target& target, Later& later);
// One step to where it goes: the shortcuts, the scenes panel (only while it shows), the
// computer keyboard (clearing the held marks the step clears), the player keys let go.
void sendKey(Target& target, const KeyStep& step);

} // namespace jorv::ui::hooks
