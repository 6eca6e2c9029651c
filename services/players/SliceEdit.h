// Slice points of a slice-mode player: computing and publishing them, and the taps and drags
// on a waveform that add, remove and move the user's slice markers. A part in slice mode
// names slices by number (semitone 0 is slice 1), so adding or removing a slice renumbers
// the part's notes to keep each one on the same audio.
//
// Message thread only (the slice ring's one producer).
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "jorv/harmony/OnsetMap.h"

#include <memory>
#include <vector>

namespace jorv::ui::slices {

// The onset analysis of the sample last sliced by transients, kept for that very sample object.
struct OnsetCache {
    std::weak_ptr<const SampleData> sample;
    std::shared_ptr<const library::OnsetMap> onsets;
};

// The smallest gap between two markers: 32 frames of the sample, 0.0001 without frames.
float minGap(const SampleData* sample);

// The slice positions of the player: for a slice-mode player holding a sample with frames,
// the slice table over the span it plays (transients through the cached onsets, analysed
// again only for another sample object), pushed to the slice ring as a new slice set (a full
// ring drops it); otherwise none. `sliced` tells which of the two it was.
std::vector<float> refresh(PlayerState& player, const std::shared_ptr<const SampleData>& sample,
    const std::vector<float>& manual, OnsetCache& cache, bool& sliced);

// Before a tap or a drag: a player slicing by beats or transients keeps the positions it has
// now as user markers and switches to them. Returns whether it switched.
bool freezeMarkers(PlayerState& player, std::vector<float>& manual, const std::vector<float>& points);

struct Renumber {
    bool changed = false; // the markers changed: refresh and renumber
    int from = -1; // renumber notes from this slice
    int delta = 0; // by this many slices
};

// A tap at `place` (0-1) with the marker under the pointer, `slice` (index into `points`,
// -1 none): removes that marker when one equals it exactly, otherwise inserts one at the
// place (refused beyond 100 markers or closer than `gap` to a neighbour).
Renumber tap(std::vector<float>& manual, const std::vector<float>& points, float place, int slice, float gap);

// Drags the marker of slice `slice` to `place`, kept between its neighbours (one gap away)
// and 0-1. Returns whether a marker was found and moved.
bool drag(std::vector<float>& manual, const std::vector<float>& points, int slice, float place, float gap);

// The notes with every slice number from `from` on moved by `delta` (0 when that falls below 1).
std::vector<Note> renumbered(std::vector<Note> notes, int from, int delta);

} // namespace jorv::ui::slices
