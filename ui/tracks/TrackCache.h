// Stand-ins for the track cache and the track analysis pass over it: the cache makes its
// folder, as the real one does; the pass runs no worker (each would stop with a 10 s wait).
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

class TrackCache {
public:
    explicit TrackCache(const juce::File& folder)
        : folder_(folder)
    {
        folder_.createDirectory();
    }
    const juce::File& folder() const { return folder_; }

private:
    juce::File folder_;
};

class TrackPass {
public:
    static constexpr int kStopMs = 10000;
    explicit TrackPass(TrackCache& cache)
        : cache_(cache)
    {
    }
    TrackPass(const TrackPass&) = delete;
    TrackPass& operator=(const TrackPass&) = delete;
    TrackCache& cache() { return cache_; }

private:
    TrackCache& cache_;
};

} // namespace jorv::ui
