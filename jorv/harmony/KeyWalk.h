// Two steps of rendering degree parts: walking a pitch along the key's scale, and the tones a
// hand plays for a chord. The degree renderer's frame holds the key set, the tonic offset and
// the hand's lowest pitch, and passes them here.
#pragma once

#include "jorv/harmony/ChordSpan.h"

#include <array>
#include <vector>

namespace jorv::harmony::detail {

// The pitch snapped onto the key set (the nearest pitch in it, the lower one first on equal
// distance), then moved `steps` scale steps up (positive) or down (negative). A key set
// without any pitch class leaves the pitch as it is.
int walkKey(const std::array<bool, 12>& keySet, int pitch, int steps);

// The chord's distinct tones as pitches in the octave low … low + 11, ascending, where low is
// the frame's tonic offset plus the hand's lowest pitch; the fifth is dropped from chords of
// five or more tones, and a word without intervals gives the root alone.
std::vector<int> handTones(int low, const ChordSpan& span);

} // namespace jorv::harmony::detail
