// Three readings of a window of a hearing: its key, its chords beat by beat, and how clearly
// its notes bear out a given chord track.
#pragma once

#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Region.h"

#include <cstdint>
#include <vector>

namespace jorv::harmony {

// The key of the window. A stated hint (source 1 or 2, with a tonic) is taken over, only moved
// by the region's transposition. Otherwise the key is heard: among the keys whose scale holds
// the most of the notes, the best Krumhansl–Kessler profile match (minor matches weighted
// 1.15), source 3; no notes give no key.
KeyEstimate keyOf(const Hearing& hearing, const Region& region, const KeyEstimate& hint);

// The chords of the window, one decision per beat by a best path over twelve roots × ten
// chord types and no chord, in beats from the window start and carrying `key`. Empty (with
// the default key) unless the hearing is tonal, timed in beats or given a tempo, and the
// window lasts at least one beat.
ChordTrack heard(const Hearing& hearing, const Region& region, const KeyEstimate& key);

// How clearly the window's notes bear out the track, 0-1: per chord, its own score against
// the best differing chord, weighed by its beats.
float chordConfidence(const Hearing& hearing, const Region& region, const ChordTrack& track);

namespace detail {

// The pitch class of the beats' lowest pitches (-1 = none) that sounds in at least half of
// the beats first … end − 1 (the lowest pitch class on a tie), else -1.
int majorityBass(const std::vector<std::int32_t>& lowest, int first, int end);

} // namespace detail

} // namespace jorv::harmony
