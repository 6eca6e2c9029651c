// An immutable decoded sample, always shared as std::shared_ptr<const SampleData>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jorv {

struct SampleData {
    static constexpr std::int32_t kMaxFrames = 691'200'000;

    std::string name; // file name without its extension
    std::string path;
    std::vector<float> left;
    std::vector<float> right; // a copy of the left for a mono file
    float sampleRate = 0.0f; // the file's own rate
    std::int32_t frames = 0; // per channel
    float peak = 0.0f; // largest absolute sample value
};

} // namespace jorv
