// One block of stereo noise in and room for a block out: the input most per-block DSP
// benchmarks feed their block.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace jorv::bench {

struct StereoBlock {
    std::vector<float> inL, inR, outL, outR;

    explicit StereoBlock(int frames = 256)
        : inL(static_cast<std::size_t>(frames))
        , inR(static_cast<std::size_t>(frames))
        , outL(static_cast<std::size_t>(frames))
        , outR(static_cast<std::size_t>(frames))
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = dist(rng);
            inR[i] = dist(rng);
        }
    }
};

} // namespace jorv::bench
