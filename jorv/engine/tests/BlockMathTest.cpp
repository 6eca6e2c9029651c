// The strip meters' pair peak, which runs four frames at a time, gives what std::max gives
// frame after frame: for every run length up to 11 (the four-frame groups and the frames left
// over) and an odd value (NaN, an infinity, a huge or a negative sample) on either side at
// every position, the same peak and the same verdict on whether the pair is finite. Its
// lane helpers make std::max's own choice in every lane, NaNs and signed zeros included.
#include "jorv/engine/detail/BlockMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using jorv::engine_detail::pairMax;
using jorv::engine_detail::pairPeak;

// The peak as one frame after another takes it.
float framewise(const std::vector<float>& l, const std::vector<float>& r, bool& finite)
{
    float p = 0.0f;
    finite = true;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const float a = std::fabs(l[i]);
        const float b = std::fabs(r[i]);
        finite &= (a <= 3.0e38f) & (b <= 3.0e38f);
        p = std::max(p, std::max(a, b));
    }
    return p;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(BlockMath, PairPeakMatchesFrameAfterFrameWhateverTheLanes)
{
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 3.3e38f, -2.5f, 0.0f};
    for (int n = 0; n <= 11; ++n) {
        std::vector<float> baseL(static_cast<std::size_t>(n)), baseR(baseL.size());
        for (int i = 0; i < n; ++i) {
            baseL[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>((i * 7) % 5) - 0.2f;
            baseR[static_cast<std::size_t>(i)] = -0.05f * static_cast<float>((i * 3) % 7);
        }
        for (const float v : odd) {
            for (int at = 0; at < n; ++at) {
                for (const bool left : {true, false}) {
                    std::vector<float> l = baseL, r = baseR;
                    (left ? l : r)[static_cast<std::size_t>(at)] = v;
                    bool wantFinite = true;
                    const float want = framewise(l, r, wantFinite);
                    bool finite = false;
                    const float got = pairMax(l.data(), r.data(), n, finite);
                    ASSERT_TRUE(sameBits(got, want)) << n << " " << v << " at " << at << " left " << left;
                    ASSERT_EQ(finite, wantFinite) << n << " " << v << " at " << at;
                    float peak = -1.0f;
                    ASSERT_EQ(pairPeak(l.data(), r.data(), n, peak), wantFinite);
                    ASSERT_EQ(peak, wantFinite ? want : 0.0f);
                }
            }
        }
    }
}

TEST(BlockMath, LaneHelpersChooseAsStdMaxDoes)
{
    using jorv::dsp::simd::Float4;
    using jorv::engine_detail::keepMax;
    using jorv::engine_detail::withLargestLane;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, -inf, -1.5f, -0.0f, 0.0f, 2.0f, inf};
    for (const float a : values) {
        for (const float b : values) {
            alignas(16) float got[4];
            keepMax(Float4::fill(a), Float4::of(b, a, b, a)).store(got);
            EXPECT_TRUE(sameBits(got[0], std::max(a, b))) << a << " " << b;
            EXPECT_TRUE(sameBits(got[1], std::max(a, a))) << a;
            // The running peak takes the lanes in order: the order shows with NaNs and zeros.
            for (const float p : values) {
                const float want = std::max(std::max(std::max(std::max(p, a), b), 1.0f), -0.0f);
                EXPECT_TRUE(sameBits(withLargestLane(p, Float4::of(a, b, 1.0f, -0.0f)), want)) << p << a << b;
            }
        }
    }
}

} // namespace
