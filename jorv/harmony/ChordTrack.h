// Chords over time: a looping list of chord spans in the key they were read or written in.
#pragma once

#include "jorv/harmony/ChordSpan.h"
#include "jorv/harmony/KeyEstimate.h"

#include <vector>

namespace jorv::harmony {

struct ChordTrack {
    double length = 0.0; // beats; the track repeats with this period (0 or less: no track)
    std::vector<ChordSpan> spans; // in time order
    KeyEstimate key;

    // The span sounding at a time in beats, the time wrapped into the loop; in a gap, the
    // last span starting at or before it (the first span when none does). Null without
    // spans or without a length.
    const ChordSpan* at(double beat) const;
    // True when there is no length, no span, or no span with a root.
    bool empty() const;

    friend bool operator==(const ChordTrack&, const ChordTrack&) = default;
};

} // namespace jorv::harmony
