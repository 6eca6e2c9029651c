// Where a slice player cuts its sample: the user's markers, a beat grid at the sample's tempo,
// or the sample's transients. Plain functions for the message thread and the offline render;
// they allocate and never run on the audio thread. Positions are fractions 0-1 of the whole
// sample; the result reaches the audio thread only inside a new SliceSet (makeSliceSet).
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/OnsetMap.h"
#include "jorv/state/sources/SliceSet.h"

#include <vector>

namespace jorv::library {

inline constexpr int kMaxSlices = SliceSet::kMaxSlices;

// The slice positions of a player with the given settings over its span [spanStart, spanEnd):
// - transients: 1 + round(99 * transientAmount) slices picked from `onsets` (none without a map);
// - beats: a grid of max(1, gridDiv32) 32nds of a bar at max(20, bpm);
// - user markers: those inside the span, in their stored order, the first 100;
// - any other type: none.
std::vector<float> buildSliceTable(const SampleData& sample, SliceType type, double bpm, int gridDiv32,
    float transientAmount, const std::vector<float>& markers, float spanStart, float spanEnd, const OnsetMap* onsets);

// Positions every `bars` bars (four beats each) at `bpm` from the span's start, before its
// last frame; at most 100. None for a grid under one frame, a tempo or grid not above 0, or a
// sample without frames.
std::vector<float> sliceByBeats(const SampleData& sample, double bpm, double bars, float spanStart, float spanEnd);

// Up to min(count, 100) onsets of the span: the strongest first, then each time the onset whose
// strength times the square root of its distance to the nearest pick (relative to the span) is
// highest, so the cuts spread over the span. Ascending.
std::vector<float> pickTransients(const OnsetMap& onsets, int count, float spanStart, float spanEnd);

// Inserts a marker at `position` (clamped to 0-1) before the first marker not below it and
// returns its index. Refused (-1, list unchanged) when 100 markers exist, the position is not
// a number, or a neighbour lies less than minGap away (exactly minGap is allowed).
int insertSliceMarker(std::vector<float>& markers, float position, float minGap);

} // namespace jorv::library
