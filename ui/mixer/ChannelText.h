// The texts of a channel's EQ band and two-sided filter controls, shared by the mixer strips
// and the player strips' rails.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::channel {

// "KILL" at -39.95 dB and below, else the gain with one decimal ("+" before a boost).
juce::String bandFormat(float position);
// "OFF" at the middle, "LP 2.5k" or "HP 250" either side; a synth's cut-off in Hz or kHz.
juce::String filterFormat(float position, bool isSynth);

} // namespace jorv::ui::channel
