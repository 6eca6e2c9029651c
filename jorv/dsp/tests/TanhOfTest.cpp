// tanhOf stays within two units in the last place of the exact hyperbolic tangent (the
// library's tanhf strays as far), and within 1e-7 of it, over its whole input range (every 127th float), so a drive
// built on it sounds as one built on the library's; its four-lane form and saturate() give the scalar bits frame by
// frame; and its edges (signed zeros, the saturated ends, infinities, NaN) come out as stated.
#include "jorv/dsp/TanhOf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using jorv::dsp::tanhOf;

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TanhOf, WithinTwoUlpsAndATenMillionthOverEveryFloat)
{
    double worstUlps = 0.0;
    double worstAbs = 0.0;
    const auto last = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    for (std::uint64_t b = 1; b <= last; b += 127) {
        const auto a = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        for (const float x : {a, -a}) {
            const double exact = std::tanh(static_cast<double>(x));
            const auto f = static_cast<float>(exact);
            const double ulp = static_cast<double>(std::nextafter(std::abs(f), 2.0f)) - std::abs(f);
            const double err = std::abs(static_cast<double>(tanhOf(x)) - exact);
            worstUlps = std::max(worstUlps, err / ulp);
            worstAbs = std::max(worstAbs, err);
            ASSERT_EQ(std::signbit(tanhOf(x)), std::signbit(x)) << x;
        }
    }
    EXPECT_LE(worstUlps, 2.0);
    EXPECT_LE(worstAbs, 1e-7);
}

TEST(TanhOf, Edges)
{
    struct Case {
        float in;
        float out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.0f, 0.0f}, {-0.0f, -0.0f}, {9.5f, 1.0f}, {-9.5f, -1.0f}, {100.0f, 1.0f}, {-1e30f, -1.0f},
        {inf, 1.0f}, {-inf, -1.0f}, {1e-30f, 1e-30f}, {-1e-30f, -1e-30f}};
    for (const Case& c : cases)
        EXPECT_TRUE(sameBits(tanhOf(c.in), c.out)) << c.in << " gave " << tanhOf(c.in);
    EXPECT_TRUE(std::isnan(tanhOf(std::numeric_limits<float>::quiet_NaN())));
    // Never past 1: a saturator's makeup of 1 / tanh(gain) keeps it at full scale.
    for (float x = 0.0f; x < 20.0f; x += 0.001f)
        ASSERT_LE(tanhOf(x), 1.0f) << x;
}

TEST(TanhOf, SaturateGivesTheScalarBitsFrameByFrame)
{
    // Runs of every length up to 11 (the four-lane part and the frames left over), through
    // both sides of the polynomial's edge, the saturated ends, zeros and a NaN.
    std::vector<float> in;
    for (float x = -12.0f; x < 12.0f; x += 0.0173f)
        in.push_back(x);
    for (float x : {0.0f, -0.0f, 0.625f, -0.625f, 0.62499994f, std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::infinity(), 1e-20f})
        in.push_back(x);
    for (int n = 1; n <= 11; ++n) {
        for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= in.size(); at += static_cast<std::size_t>(n)) {
            std::vector<float> run(
                in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at) + n);
            jorv::dsp::saturate(run.data(), n, 1.9f, 1.05f);
            for (int k = 0; k < n; ++k) {
                const float want = tanhOf(1.9f * in[at + static_cast<std::size_t>(k)]) * 1.05f;
                ASSERT_TRUE(sameBits(run[static_cast<std::size_t>(k)], want)
                    || (std::isnan(want) && std::isnan(run[static_cast<std::size_t>(k)])))
                    << in[at + static_cast<std::size_t>(k)];
            }
        }
    }
}

} // namespace
