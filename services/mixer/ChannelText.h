// The texts of a channel's rows, shared by the mixer strips and the player strips: an EQ
// band's gain, the two-sided filter (or a synth's cut-off), and the mixer strip's own
// readouts (pan, sends, volume, input gain). The laws that turn a row position into the
// player's values are the rail's (services/strips/RailRules.h); these only word them.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::channel {

// An EQ band row: the gain in dB with one decimal, "+" before a gain above 0 and no unit;
// "KILL" at -39.95 dB or below. The position is clamped to 0-1 (NaN counts as 0).
juce::String bandFormat(float v);

// The FILTER row. A synth's row is its cut-off, 20 Hz to 20 kHz, in the synth pages'
// words; otherwise "OFF" around the middle, else "LP " or "HP " and the cut-off ("LP 2.5k",
// "HP 250").
juce::String filterFormat(float v, bool isSynth);

// PAN: "C", "L 35", "R 100" (hundredths of the half-width, rounded to even on a tie).
juce::String panText(float v);
// A send or drive row: the whole percentage, "35%".
juce::String sendText(float v);
// The volume readout of a gain factor: "-inf" at 0.0001 or below, else the level in dB with
// one decimal, "+" above 0.05 dB ("+1.5dB", "-6.0dB", "0.0dB").
juce::String volumeText(float volume);
// The input gain row's dB for a position: -24 below 0, else (min(v, 1) - 0.5) x 48.
float inputGainDb(float v);
// That gain in words: "+6.0dB", "-3.5dB", "0.0dB" within 0.05 dB of zero.
juce::String inputGainText(float v);

} // namespace jorv::ui::channel
