// A frame-wise pitch track of one line, as the pitch trackers answer it.
#pragma once

#include <vector>

namespace jorv::harmony {

struct PitchTrack {
    double hop = 0.0; // seconds from one frame to the next
    double offset = 0.0; // time in seconds of frame 0
    std::vector<float> f0; // per frame, Hz; 0 for an unvoiced frame
    std::vector<float> confidence; // per frame, 0-1; 0 for an unvoiced frame

    friend bool operator==(const PitchTrack&, const PitchTrack&) = default;
};

} // namespace jorv::harmony
