// The synth pages' words for a parameter's value ("632", "2.5k", "1.50s", "4.00Hz", "+12ct",
// "-3.5st", "50%", "+2", "1/4T"), which other panels borrow when they show a synth parameter.
#pragma once

#include "jorv/state/synth/SynthParams.h"

#include <juce_core/juce_core.h>

namespace jorv::ui {

// The text of value `v` of synth parameter `p`; a value that is not finite reads as the
// parameter's default. Nothing for a parameter outside the table.
juce::String spell(jorv::synth::P p, float v);

// The words of a whole-number parameter's values, index = value - minimum: the names of
// shapes, tables, octaves, filter types and slopes and LFO divisions, else the numbers from
// the minimum to the maximum ("+" before positive ones when the minimum is negative).
juce::StringArray wordsFor(jorv::synth::P p);

} // namespace jorv::ui
