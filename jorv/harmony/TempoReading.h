// Two readings a sample map rests on. The tempo reading decides a loop's tempo (the one its
// name states, else its library row's) and its bars and beats over the loop's length. The
// notes-alone reading weighs every key candidate from the cleaned notes only: how long each
// pitch class sounds, the lowest note of each beat, the chord roots of the beats and the
// Krumhansl–Kessler key profiles. nameShare tells how much of that weight agrees with the
// key the name states.
#pragma once

#include "jorv/harmony/ChordBeats.h"
#include "jorv/harmony/MapText.h"
#include "jorv/harmony/SampleFacts.h"
#include "jorv/harmony/SampleMap.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace jorv::harmony {

// The bar counts that count as whole loops.
inline constexpr std::array<int, 10> kWhole {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// The longest beat grid a sample is read on (about nine hours at 120 BPM): a longer
// sample gets no grid, no chords per beat and no bars, so that no length, however it was
// come by, makes the grid outgrow memory. Maps read from documents are held to it too.
inline constexpr int kMaxMapBeats = 1 << 16;

// The notes-alone reading.
struct Alone {
    int beats = 0; // the loop's length in beats; 0 without a beat grid
    std::optional<View> view; // the notes on the beat grid
    std::vector<double> weights; // one per key candidate (KeyAnswers.h), summing to 1; empty without notes
};

// The notes weighed as key candidates, `polyphonic` when the note model's own notes are
// read (its chords per beat then count for the roots).
Alone notesAlone(
    const std::vector<CalcNote>& notes, double seconds, const MapTempo& tempo, bool polyphonic, bool oneShot);

// The summed weight of the candidates on the name key's tonic whose major or minor family
// is the name key's scale (all of them when it has none); 0 for no weights.
double nameShare(const std::vector<double>& weights, const NameKey& key);

namespace calc {

// The tempo (the name's, else a row tempo above 0 as "tags:<source>") and, for a loop, its
// bars of 4/4 over `seconds`; `from` "none" without a tempo.
MapTempo tempoOf(double seconds, double nameBpm, const std::string& nameFrom, const FiledBpm* filed, bool oneShot);

// The share the notes alone give the name's key; none when the key's pitch class is
// negative or the notes give no weights.
std::optional<double> notesGiveName(
    const std::vector<CalcNote>& notes, double seconds, double nameBpm, bool polyphonic, const NameKey& key);

} // namespace calc

} // namespace jorv::harmony
