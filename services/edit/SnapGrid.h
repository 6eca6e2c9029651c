// The snap choices of waveform editing, shared by the edit window's snap field, the player
// strip and the general settings page; a choice is stored as its index (general.json's
// "gridIndex").
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace jorv::ui {

// The snap steps in bars, by index.
inline constexpr std::array<double, 6> kSnapDivisions {0.25, 0.125, 0.0625, 1.0 / 3.0, 1.0 / 6.0, 1.0};

// Their labels, in the same order.
inline juce::StringArray snapGridItems()
{
    return {"1/4", "1/8", "1/16", "1/3", "1/6", "1 bar"};
}

} // namespace jorv::ui
