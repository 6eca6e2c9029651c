// Per-player takes: the take files in the takes folder and the rules that place a take on its
// player. An audio take is written as a stereo 32-bit float WAV, "take HH-MM.wav" in the day's
// folder of "Takes" in the support folder (then "take HH-MM-SS.wav", then a numbered sibling),
// through a hidden sibling moved into place, so the folder never shows half a file. A note
// take's notes are folded into the player's pattern.
//
// Message thread; no state.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SampleData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace jorv::ui::takes {

// The name a take file is shown by: "take 14:05" for "take 14-05.wav", "take 14:05:33" for
// "take 14-05-33.wav"; any other name (a numbered sibling among them) as it is.
juce::String displayName(const juce::File& file);

// The day's folder of the takes: "Takes/%Y-%m-%d" in the support folder.
juce::File dayFolder(const juce::Time& time);

// The file a take landing at `time` is written to in `folder`: "take %H-%M.wav", or when that
// exists "take %H-%M-%S.wav", or when that exists too the next free numbered sibling of it.
juce::File fileFor(const juce::File& folder, const juce::Time& time);

// The bars of an audio take armed on a player with this loop length: whole bars from 1 bar
// up, else 0 (open-ended).
int takeBars(int loopLengthBarsX100);

// Writes the take to the day's folder for `time`. Returns the file; on failure an empty file
// and the reason in `error`: "an empty take", "could not make <folder>", "could not open
// <name>" or "could not write <name>" (nothing is left behind).
juce::File write(const std::vector<float>& left, const std::vector<float>& right, double rate, const juce::Time& time,
    juce::String& error);

// The landed sample: name "take", the file's path (empty when it was not written), the two
// channels, the rate, frames = the left's length, peak over both.
std::shared_ptr<const SampleData> sampleOf(
    std::vector<float> left, std::vector<float> right, double rate, const juce::String& path);

// The notes of a finished note take placed on the pattern: with a pattern length (hundredths
// of a bar, above 0) every new start is folded into it from the loop start; else, over
// existing notes, into the first of 4 ... 64 beats (else 128) that holds them, with the new
// notes cut at its end; else as they came. Returns the existing notes followed by the new.
std::vector<Note> placeNotes(
    const std::vector<Note>& existing, std::vector<Note> taken, int seqLengthBarsX100, double loopStartBeats);

} // namespace jorv::ui::takes
