// What the library hearing pass keeps of a heard loop: its key, main root, major or minor and
// one line or chords, and how those facts land in the loop's library row without
// overwriting what the user, the file name, its folder or the AI stated.
#pragma once

#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/library/SampleTags.h"

#include <cstdint>
#include <string>

namespace jorv::harmony {

struct LoopFacts {
    bool tonal = false; // copied from the hearing
    std::int32_t voicing = 0; // copied when tonal: 1 one line, 2 chords
    float voicingConfidence = 0.0f; // 0.9 when there is a voicing
    KeyEstimate key; // heard in the whole hearing
    std::int32_t root = -1; // pitch class of the main chord root or main note; -1 none
    float rootConfidence = 0.0f; // 0-0.8
    std::string scale; // "major", "minor" or empty: the third of the main chord

    friend bool operator==(const LoopFacts&, const LoopFacts&) = default;
};

// The facts of a hearing; the defaults for one that is not tonal.
LoopFacts factsOf(const Hearing& hearing);

// Whether a row is heard at all: loops with no instrument or a pitched one, and pitched
// one-shots; nothing without a known kind.
bool wantsHearing(const library::SampleTags& row);

// Writes the facts into the row as heard values (source audio), never over a value the user,
// the file name, its folder or the AI gave. True when any field changed.
bool adoptHearing(library::SampleTags& row, const LoopFacts& facts);

} // namespace jorv::harmony
