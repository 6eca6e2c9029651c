// A loop's cleaned notes laid on a grid of beats, and the most likely chord of every beat:
// template scores of the chord hearer's ten chord types, smoothed by a hidden Markov model
// whose chord changes come cheapest on the bar line, with calibrated confidences for the
// chord and for its root.
#pragma once

#include "jorv/harmony/SampleMap.h"

#include <string>
#include <vector>

namespace jorv::harmony {

// One note on the beat grid.
struct BN {
    double start = 0.0; // beats from the loop's start (seconds when the view has no grid)
    double end = 0.0; // above start
    int pitch = 0; // MIDI
    double weight = 0.0; // the note's amp

    friend bool operator==(const BN&, const BN&) = default;
};

// A loop's notes on the grid.
struct View {
    std::vector<BN> notes; // in the order of the cleaned notes
    double beats = 0.0; // the loop's length in beats (in seconds without a beat count or tempo)

    friend bool operator==(const View&, const View&) = default;
};

// The chord of one beat.
struct BeatChord {
    int root = -1; // -1: no chord
    std::string q; // quality word of the detection type; empty for no chord
    int bass = -1; // pitch class of the beat's lowest note; -1 without a chord or low note
    double p = 0.0; // calibrated confidence of the chord
    double rootP = 0.0; // calibrated confidence of the root
    int low = -1; // MIDI of the beat's lowest note, -1 when none
    std::vector<int> notes; // the distinct MIDI numbers sounding in the beat, ascending

    friend bool operator==(const BeatChord&, const BeatChord&) = default;
};

// The notes over `length` seconds (the notes' latest end when not above 0), on `beats`
// beats when above 0, else on whole bars of four at `bpm` when above 0 (at least 4 beats),
// else in seconds. Notes are clipped to the span; notes outside it are dropped.
View view(const std::vector<CalcNote>& notes, double length, double beats, double bpm);

// Exactly `beats` chords, one per beat; none when `beats` is below 1.
std::vector<BeatChord> chordBeats(const View& view, int beats);

// The distinct pitches that sound for at least a quarter beat in beat `beat`, ascending.
std::vector<int> sounding(const std::vector<BN>& notes, int beat);

} // namespace jorv::harmony
