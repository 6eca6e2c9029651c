// Decoded samples made in memory for tests that feed players directly.
#pragma once

#include "jorv/state/engine/SampleData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv::test {

using SamplePtr = std::shared_ptr<const SampleData>;

// A sample of the given channels (an empty right channel copies the left) at `rate`.
inline SamplePtr makeSample(std::vector<float> left, std::vector<float> right = {}, float rate = 48000.0f)
{
    auto s = std::make_shared<SampleData>();
    s->name = "test";
    s->frames = static_cast<std::int32_t>(left.size());
    s->left = std::move(left);
    s->right = right.empty() ? s->left : std::move(right);
    s->sampleRate = rate;
    for (float v : s->left)
        s->peak = std::max(s->peak, std::fabs(v));
    return s;
}

} // namespace jorv::test
