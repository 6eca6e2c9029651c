// The measured groove of a drum loop: tempo, swing, per-step timing and accents, density.
// Timing offsets are in sixteenth-note steps; positive is late.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace jorv::groove {

struct Groove {
    double bpm = 0.0; // 0 when no tempo was found
    double bpmConfidence = 0.0; // 0 to 1
    std::string bpmFrom; // "length+name", "length", "audio" or "name"
    int bars = 0; // whole 4/4 bars, at least 1 once a tempo was found
    double swing8 = 50.0; // off-beat eighth's place in the beat, percent (50 straight)
    double swing16 = 50.0; // second sixteenth's place in its eighth, percent (50 straight)
    std::array<float, 16> offset {}; // per step: distance from the straight grid, in steps
    std::array<float, 16> accent {}; // per step: mean onset strength over the largest mean (0 to 1)
    std::array<std::uint16_t, 16> hits {}; // per step: bars in which the step was hit
    double density = 0.0; // onsets per bar
    std::array<double, 3> bandDensity {}; // low, mid, high band peaks per bar
    bool kick = false; // the loop carries a kick
    double kickShare = 0.0; // share of beats with a kick on them (0 to 1)
    double confidence = 0.0; // trust in the step timing (0 to 1)
    int v = 1; // record version
    double seconds = 0.0; // length of the analysed range

    friend bool operator==(const Groove&, const Groove&) = default;
};

} // namespace jorv::groove
