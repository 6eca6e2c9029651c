// One chord of a chord track.
#pragma once

#include <cstdint>
#include <string>

namespace jorv::harmony {

struct ChordSpan {
    double start = 0.0; // beats from the start of the track
    double length = 0.0; // beats
    std::int32_t root = -1; // pitch class; -1 = no chord
    std::string quality; // quality word as chord tokens write it ("M", "m", "5", "7", …)
    std::int32_t bass = -1; // bass pitch class when it differs from the root, else -1

    friend bool operator==(const ChordSpan&, const ChordSpan&) = default;
};

} // namespace jorv::harmony
