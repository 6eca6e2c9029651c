// A slice player's slice positions, built off the audio thread and shared immutably.
#pragma once

#include <cstdint>
#include <vector>

namespace jorv {

// How a slice player cuts its sample (saved as "sliceType"); any other value gives no slices.
enum class SliceType : std::int32_t {
    UserMarkers = 0,
    Beats = 1,
    Transients = 2,
};

// Shared as std::shared_ptr<const SliceSet>. Each position is a fraction 0-1 of the whole
// sample: ascending for beats and transients, in the markers' own order for user markers.
// Slice k runs from position k to position k + 1, the last to the end of the player's span.
struct SliceSet {
    static constexpr int kMaxSlices = 100;

    std::vector<float> positions;
    SliceType type = SliceType::Transients;
};

} // namespace jorv
