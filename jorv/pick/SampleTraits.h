// Two timbre traits measured from a sample's audio, so that the library can sort and pick by
// sound rather than by name: how bright it is (the share of its energy at 2 kHz and above)
// and how distorted (a dense, flat spectrum together with a low crest factor). The samples
// panel stores raw traits in the rows and ranks them against the user's other samples with
// `normaliseTraits`. Pure functions; safe on any thread.
#pragma once

#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::library {

struct Traits {
    float bright = -1.0f; // 0-1 raw share or rank; -1 when not measured
    float distorted = -1.0f; // 0-1 raw measure or rank; -1 when not measured
    float confidence = 0.0f; // analysed sound over a quarter of a second, at most 1

    bool valid() const { return bright >= 0.0f && distorted >= 0.0f; }
    bool operator==(const Traits&) const = default;
};

// The traits of at most the first 30 seconds; {-1, -1, 0} when the sample is too short (under
// 512 frames), has no rate, or holds no sound above the silence floor.
Traits measureTraits(const SampleData& sample);

// Each valid entry's traits become its rank among the valid entries, 0 for the lowest and 1
// for the highest, ties sharing their mean rank (0.5 for a single entry); invalid entries
// become {-1, -1} with their confidence. Same length and order as `raw`.
std::vector<Traits> normaliseTraits(const std::vector<Traits>& raw);

} // namespace jorv::library
