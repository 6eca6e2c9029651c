// FIT: how well two loops go together once both are moved into the project key, scored in
// six parts (one scale, semitone clashes, registers, onsets, how far they moved, colour
// outside the key), each with a plain-English line.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/SampleMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jorv::harmony::calculator {

// Points possible per part.
struct FitWeights {
    double scale = 30;
    double clashes = 30;
    double register_ = 15; // the "register" part (the word itself is reserved)
    double rhythm = 10;
    double moved = 0;
    double colour = 5;
};

struct FitKnobs {
    double scaleFloor = 0.7; // share of notes in one scale at or below which the scale part scores 0
    double interlock = 0.3; // share of shared onsets up to which two loops interlock
    double colourCost = 0.5; // fraction of the colour part lost per colour note
    double strongBeat = 1.5; // weight of beats 1 and 3 in the clash count
    std::int32_t harmonySource
        = 0; // a loop's harmony on a beat: 0 its chords, 1 its bar's three longest notes, else its notes on the beat
    double sounding = 0.5; // least overlap (beats) of a note with a beat to count as sounding in the clash test
};

struct FitPart {
    std::string name; // "scale", "clashes", "register", "rhythm", "moved", "colour"
    double score = 0; // points earned, to a tenth
    double weight = 0; // points possible
    std::string text;
};

struct Fit {
    std::int32_t points = 0; // the parts' scores summed, rounded half up
    bool ok = false; // all six parts were measured
    std::vector<FitPart> parts; // empty when refused
    Move moveA; // always filled
    Move moveB;
    std::string text; // the refusal, or the summary "scale 21.5/30 · clashes 30/30 · …"
};

// The FIT of two loops in the key; refused (ok false) for a loop that is not 4/4, has no
// bars, or whose notes cannot be timed.
Fit fit(const SampleMap& a, const SampleMap& b, const Key& key, const FitWeights& weights, const FitKnobs& knobs);

} // namespace jorv::harmony::calculator
