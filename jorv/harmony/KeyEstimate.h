// A key as the harmony code passes it around.
#pragma once

#include <cstdint>

namespace jorv::harmony {

struct KeyEstimate {
    std::int32_t tonic = -1; // pitch class 0-11; a negative tonic means no key
    std::int32_t minor = 1; // nonzero = minor, 0 = major
    float confidence = 0.0f; // 0-1
    std::int32_t source = 0; // 0 none; 1 or 2 a stated key (project, sample tags); 3 heard

    friend bool operator==(const KeyEstimate&, const KeyEstimate&) = default;
};

} // namespace jorv::harmony
