// A decoded sample as one channel at the rate a model or tracker listens at.
#pragma once

#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {

// The channels' mean (the left alone past a shorter right channel, the right halved past a
// shorter left one), resampled to `rate`. Empty for a sample without frames.
std::vector<float> monoAt(const SampleData& sample, double rate);

} // namespace jorv::harmony
