// One bar of a chord track and a degree part rendered over it: the chords a fill bar or a
// transition bar is voiced for. The slice starts anywhere on the track (wrapped over its
// length) and always holds four beats, neighbouring pieces of the same chord merged.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/RenderOptions.h"

#include <vector>

namespace jorv::ui::master {

// The four beats of `track` from `start`, in the track's key; an empty track (length 0) when
// the track has no chords or no length.
harmony::ChordTrack barSlice(const harmony::ChordTrack& track, double start);

// `part` rendered over bar `bar` of `track` (the bar's first beat is 4 × bar − anchor on the
// track), kept inside the bar: nothing starts at beat 4 or later, nothing ends after it.
std::vector<Note> fillForBar(const harmony::DegreePart& part, const harmony::ChordTrack& track, double anchor,
    long long bar, harmony::Role role, const harmony::RenderOptions& options);

} // namespace jorv::ui::master
