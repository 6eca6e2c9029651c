// A tonal part written in scale degrees over a chord track.
#pragma once

#include "jorv/harmony/DegreeNote.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace jorv::harmony {

struct DegreePart {
    std::vector<DegreeNote> notes; // in the order read or written, not necessarily in time order
    double length = 0.0; // beats; 0 or less: derived from the notes
    bool clean = true; // false when reading the grid text lost something
    std::optional<std::int32_t> hand; // semitones from the tonic where chord voicings start

    friend bool operator==(const DegreePart&, const DegreePart&) = default;
};

} // namespace jorv::harmony
