// A sample whose stems are known exactly: the mix is drums + bass + vocals + music, so
// every mask's expected sound can be computed independently of the code under test.
#pragma once

#include "jorv/stems/StemSet.h"

#include <cmath>
#include <memory>
#include <vector>

namespace jorv::stems::test {

// Component c (0 drums, 1 bass, 2 vocals, 3 music) on channel ch at frame k.
inline float part(int c, int ch, std::int64_t k)
{
    static const float amp[4] = {0.5f, 0.3f, 0.2f, 0.1f};
    static const float rate[4] = {0.01f, 0.003f, 0.05f, 0.2f};
    return amp[c] * std::sin(rate[c] * static_cast<float>(k) + static_cast<float>(c + ch));
}

struct StemSample {
    std::vector<float> left, right;
    double rate = 44100.0;
    int frames = 0;

    StemSample(int n, double sampleRate)
        : left(static_cast<std::size_t>(n))
        , right(static_cast<std::size_t>(n))
        , rate(sampleRate)
        , frames(n)
    {
        for (int k = 0; k < n; ++k) {
            left[static_cast<std::size_t>(k)] = part(0, 0, k) + part(1, 0, k) + part(2, 0, k) + part(3, 0, k);
            right[static_cast<std::size_t>(k)] = part(0, 1, k) + part(1, 1, k) + part(2, 1, k) + part(3, 1, k);
        }
    }

    SampleAudio audio() const
    {
        return {true, left.data(), right.data(), static_cast<std::int64_t>(left.size()),
            static_cast<std::int64_t>(right.size()), frames, rate};
    }

    std::unique_ptr<StemSet> makeSet() const { return std::make_unique<StemSet>(audio(), nullptr, false); }
};

// What the separation job does for one chunk: write its stems, cache its peaks, publish it.
inline void separateChunk(StemSet& set, int chunk)
{
    const std::int64_t a = static_cast<std::int64_t>(chunk) * set.chunkFrames;
    const std::int64_t b = std::min<std::int64_t>(set.frames, a + set.chunkFrames);
    float* l[3] = {set.drumsL.get(), set.bassL.get(), set.vocalsL.get()};
    float* r[3] = {set.drumsR.get(), set.bassR.get(), set.vocalsR.get()};
    for (std::int64_t k = a; k < b; ++k)
        for (int s = 0; s < 3; ++s) {
            l[s][k] = part(s, 0, k);
            r[s][k] = part(s, 1, k);
        }
    set.cacheSpan(chunk);
    set.markReady(chunk);
}

} // namespace jorv::stems::test
