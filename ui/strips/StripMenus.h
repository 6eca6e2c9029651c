// The strip's pick lists: which list opens, the state a list is built from and the pick it
// hands back (the menu itself is built by showStripMenu).
#pragma once

#include "jorv/library/UserVocab.h"

#include <juce_core/juce_core.h>

#include <string>

namespace jorv::ui {

enum class StripList : int { instruments = 0, synthPresets = 1, kits = 2 };

// The list after `list` in the order instruments, synth presets, kits, instruments.
StripList nextStripList(StripList list);

struct StripMenuState {
    int family = 0; // the strip's role slot
    int instrument = -1; // the strip's role instrument, -1 none
    std::string roleName;
    const jorv::library::UserVocab* vocab = nullptr;
    juce::StringArray userPresets;
    juce::StringArray factoryPresetNames;
    juce::String currentPreset; // the synth patch name of a SYNTH player, else empty
    bool isSynth = false;
    juce::StringArray userKits;
    juce::StringArray producerKits;
    juce::String currentKit;
    bool isKit = false;
    ~StripMenuState();
};

// 0 nothing, 1 an instrument, 2 a synth preset, 3 SAVE and 4 SAVE AS... of the synth list,
// 5 a kit, 6 SAVE and 7 SAVE AS... of the kit list.
struct StripPick {
    int kind = 0;
    int family = 0;
    int instrument = -1;
    std::string name; // the slot name of an instrument pick
    juce::String text; // the preset or kit name
};

} // namespace jorv::ui
