// A slice player's slice positions, built off the audio thread and shared immutably.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace jorv {

// How a slice player cuts its sample (saved as "sliceType"); any other value gives no slices.
enum class SliceType : std::int32_t {
    UserMarkers = 0,
    Beats = 1,
    Transients = 2,
};

// Shared as std::shared_ptr<const SliceSet> and never changed once published: the message
// thread builds it (which allocates), hands it to the audio thread through the player's slice
// ring and gets it back through the retire ring to release it.
//
// Each position is a fraction 0-1 of the whole sample: ascending for beats and transients, in
// the markers' own order for user markers. Slice k runs from position k to position k + 1, the
// last to the end of the player's span.
struct SliceSet {
    static constexpr int kMaxSlices = 100;

    std::vector<float> positions;
    SliceType type = SliceType::Transients; // how the positions were made

    int count() const { return static_cast<int>(positions.size()); }
};

// Wraps a slice table for the audio thread. The audio thread indexes the sample with these
// positions, so whatever is not a finite fraction 0-1 is dropped here rather than trusted, and
// the table is cut to kMaxSlices. Allocates: never call it on the audio thread.
inline std::shared_ptr<const SliceSet> makeSliceSet(std::vector<float> positions, SliceType type)
{
    std::erase_if(positions, [](float p) { return !(p >= 0.0f && p <= 1.0f); });
    if (positions.size() > static_cast<std::size_t>(SliceSet::kMaxSlices))
        positions.resize(static_cast<std::size_t>(SliceSet::kMaxSlices));
    positions.shrink_to_fit();
    auto set = std::make_shared<SliceSet>();
    set->positions = std::move(positions);
    set->type = type;
    return set;
}

} // namespace jorv
