// The strip's pick lists: which list opens, the state a list is built from, the pick it
// hands back, and the strip menu that shows them. The menu is asynchronous and only reports
// the pick; it changes nothing itself.
#pragma once

#include "jorv/library/UserVocab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace jorv::ui {

// Which list a strip menu leads with.
enum class StripList : int { instruments = 0, synthPresets = 1, kits = 2 };

// The list after `list` in the order instruments, synth presets, kits, instruments.
StripList nextStripList(StripList list);

// Filled by the strip just before its menu opens.
struct StripMenuState {
    int family = 0; // the strip's instrument choice
    int instrument = -1;
    std::string userName; // the strip's user instrument, or empty
    const jorv::library::UserVocab* vocab = nullptr;
    juce::StringArray userPresets; // the preset store's, rescanned
    juce::StringArray factoryPresets; // in table order
    juce::String currentPreset; // the synth sound's name while in synth mode
    bool synthMode = false;
    juce::StringArray userKits; // the kit store's, rescanned
    juce::StringArray producerKits;
    juce::String currentKit;
    bool kitMode = false;
    ~StripMenuState();
};

// What a strip menu reports. Actions: 0 nothing (dismissed, or no entry), 1 take an
// instrument, 2 load a synth preset, 3 SAVE and 4 SAVE AS... of the synth sound, 5 load a
// kit, 6 SAVE and 7 SAVE AS... of the kit.
struct StripPick {
    int action = 0;
    int family = 0; // action 1
    int instrument = -1; // action 1
    std::string userName; // action 1: the user instrument, or empty
    juce::String itemName; // actions 2 and 5: the preset's or kit's name
};

// The strip menu leading with `list` and its picks (entry id = index + 1).
juce::PopupMenu buildStripMenu(StripList list, const StripMenuState& state, std::vector<StripPick>& picks);

// Pops up the strip menu at `target` (inside its top-level window when `insideTopLevel`);
// `onPick` runs once per showing, with the empty pick when the menu was dismissed.
void showStripMenu(juce::Component& target, StripList list, const StripMenuState& state, bool insideTopLevel,
    std::function<void(const StripPick&)> onPick);

} // namespace jorv::ui
