// A window of a hearing, as the key, chord and harmonizing readings take it. The default
// region is the whole hearing with no timing and no transposition.
#pragma once

#include <cstdint>

namespace jorv::harmony {

struct Region {
    double from = 0.0; // start as a fraction 0-1 of the hearing's length (clamped)
    double to = 1.0; // end as a fraction 0-1 of the hearing's length (clamped)
    double bpm = 0.0; // tempo that lays a hearing timed in seconds onto beats; 0 = none
    double beats = 0.0; // the window's length in beats when positive; 0 = none
    std::int32_t transpose = 0; // semitones added to every heard pitch and to a stated key's tonic

    friend bool operator==(const Region&, const Region&) = default;
};

} // namespace jorv::harmony
