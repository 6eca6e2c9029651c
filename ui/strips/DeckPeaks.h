// The peak summary of a song that the deck and track views draw: one value per block of 64
// frames, built once per sample and shared, through a cache of weak pointers, by every view
// showing that sample. Also the lookup both views make of the blocks under a pixel column.
// Message thread only (the cache takes no lock).
#pragma once

#include "jorv/state/engine/SampleData.h"

#include <memory>
#include <vector>

namespace jorv::ui::deck {

struct Peaks {
    static constexpr int kBlock = 64;

    // Per block of 64 frames (the last may be shorter): the largest absolute sample of either
    // channel, divided by the song's largest absolute sample.
    std::vector<float> values;
    double sampleRate = 48000.0; // the sample's rate, 48000 when that is not positive
    int frames = 0;
    float norm = 1.0f; // 1 / the song's largest absolute sample; 1 for a silent song

    // frames / sampleRate, 0 without frames or with a rate that is not positive.
    double lengthSeconds() const;
    // The largest value of the blocks covering [t0, t1) seconds: the first block is
    // floor(t0 / block length) kept inside the blocks, the end ceil(t1 / block length) kept
    // to the block count, at least one block; 0 without values.
    float peakBetween(double t0, double t1) const;
};

// The shared peaks of `sample`, built on the first call for it; empty for an empty pointer or
// a sample without frames. Entries of released samples are dropped on every call.
std::shared_ptr<const Peaks> peaksFor(const std::shared_ptr<const SampleData>& sample);

namespace detail {
// How many samples the cache holds an entry for (for tests).
int peaksCacheEntries();
} // namespace detail

} // namespace jorv::ui::deck
