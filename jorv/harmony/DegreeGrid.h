// The degree grid: the text in which the AI writers write a pitched part as roles over the
// song's chords, one token a sixteenth ("@1 - @5 . | …"), read into a degree part and
// written back.
#pragma once

#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/RenderOptions.h"

#include <string>
#include <string_view>

namespace jorv::harmony {

// The most bars a grid is read over; tokens beyond them are dropped.
inline constexpr int kMaxGridBars = 32;
// Octave marks and octaves written as marks saturate here.
inline constexpr int kMaxGridOctaves = 10;

// The part a grid text writes for a role over a chord track. Bad tokens are dropped alone and
// clear `clean`, as do unknown chord qualities, a length that is not 1, 2, 4 or 8 whole bars,
// and text beyond kMaxGridBars. Without stacking only the first piece of a stack is read.
DegreePart parseDegreeGrid(std::string_view text, const ChordTrack& track, Role role, bool allowStack);

// The part as grid text, " | " between bars.
std::string formatDegreeGrid(const DegreePart& part);

} // namespace jorv::harmony
