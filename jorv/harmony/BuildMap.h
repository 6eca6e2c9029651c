// The last step of mapping one sample: the cleaned notes, the sample's length, the reading of
// its file name, the tempo its library row states and its file facts become one sample map,
// with its tempo and bars, key answers (the file name's key weighed in), name check, meter,
// flags, chords per bar and beat with their numerals, or one chord for a sample without bars.
#pragma once

#include "jorv/harmony/CalcNotes.h"
#include "jorv/harmony/MapText.h"
#include "jorv/harmony/SampleFacts.h"
#include "jorv/harmony/SampleMap.h"

namespace jorv::harmony {

// `seconds` is the decoded sample's length. Never fails.
SampleMap buildMap(
    const CalcResult& calc, double seconds, const MapText& text, const FiledBpm& filed, const MapInfo& info);

} // namespace jorv::harmony
