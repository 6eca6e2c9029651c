// The laws of a strip's rail faders and of its EQ popup: a fader position to EQ gain,
// filter cut-offs, synth cut-off and mid frequency, and the way back from the player's
// values to fader positions; plus the texts of the rail, the popup's knobs and the roll
// row's QUANT.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::rail {

// HIGH, MID and LOW: 0.5 is 0 dB, 0 is -40 dB, 1 is +6 dB (position clamped to 0-1).
float bandGainDb(float position);
float bandPosition(float gainDb);

// FILTER on a sample player: below the middle a low-pass closes to 80 Hz, above it a
// high-pass rises to 8 kHz; the middle leaves both open.
struct Cutoffs {
    float hpHz = 20.0f;
    float lpHz = 20000.0f;
};
Cutoffs filterCutoffs(float position);
// The fader position of a sample player's filters; a closed low-pass wins.
float filterPosition(float hpHz, float lpHz);

// CUTOFF on a SYNTH player: 20 Hz at 0 to 20 kHz at 1, logarithmic.
float synthCutoff(float position);
float synthCutoffPosition(float hz);

// The EQ popup's MID knob: 80 Hz to 8 kHz, logarithmic (800 Hz in the middle).
float midFrequency(float position);
float midPosition(float hz);
juce::String midText(float hz); // "800", "2.0k"
juce::String resonanceText(float value); // "25%"
juce::String percentText(float value); // "50%", rounded

} // namespace jorv::ui::rail
