// The thirteen synth sounds the program carries: offered first in menus and preset
// cycling, given to a player entering SYNTH mode for an instrument, reserved against
// user presets, and named to the AI producer through the digest.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace jorv::synth {

struct FactoryPreset {
    std::string_view name;
    std::string_view category;
    std::string_view text; // a complete "jorv-synth 1" text
};

// The table in its fixed order.
std::span<const FactoryPreset> factoryPresets();

// The entry named exactly `name` (byte for byte, case-sensitive), or null.
const FactoryPreset* factoryPreset(std::string_view name);

// The instrument's category word: the text before the first "/", upper-cased (ASCII
// letters only), cut to 8 bytes.
std::string categoryForInstrument(std::string_view instrument);

// The first entry whose category is the instrument's category word; null when that word
// is empty or no entry has it.
const FactoryPreset* factoryPresetForInstrument(std::string_view instrument);

// The list of named factory sounds that the AI producer puts into its request.
std::string presetDigest();

} // namespace jorv::synth
