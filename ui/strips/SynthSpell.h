// The synth pages' words for a parameter's value ("632", "2.5k", "1.50s", "4.00Hz", "+12ct",
// "-3.5st", "50%"), which other panels borrow when they show a synth parameter.
#pragma once

#include "jorv/synth/state/SynthParams.h"

#include <juce_core/juce_core.h>

namespace jorv::ui {

// The text of value `v` of synth parameter `p`; a value that is not finite reads as the
// parameter's default. Nothing for a parameter outside the table.
juce::String spell(jorv::synth::P p, float v);

} // namespace jorv::ui
