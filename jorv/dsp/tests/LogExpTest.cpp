// lnOf and expOf stay within a few units in the last place of the exact logarithm and
// exponential over their whole input ranges (every 127th float of each range), so they change
// a compressor's gain by far less than anyone can hear; their four-lane forms give the
// scalar forms' bits lane by lane; and expOf's edges (0, the underflow limit, the top
// clamp) come out as stated.
#include "jorv/dsp/Compressor.h"
#include "jorv/dsp/LogExp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using jorv::dsp::expOf;
using jorv::dsp::lnOf;

// The distance from `got` to the exact value in units of the last place at the exact value.
double ulpsFrom(float got, double exact)
{
    const auto f = static_cast<float>(exact);
    const double ulp = static_cast<double>(std::nextafter(std::abs(f), std::numeric_limits<float>::infinity()))
        - static_cast<double>(std::abs(f));
    return std::abs(static_cast<double>(got) - exact) / ulp;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(LogExp, LnOfIsWithinTwoUlpsOverEveryNormalFloat)
{
    double worst = 0.0;
    const auto first = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::min());
    const auto last = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    for (std::uint64_t b = first; b <= last; b += 127) {
        const auto x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        const double exact = std::log(static_cast<double>(x));
        if (exact == 0.0) {
            ASSERT_EQ(lnOf(x), 0.0f);
            continue;
        }
        worst = std::max(worst, ulpsFrom(lnOf(x), exact));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(LogExp, ExpOfIsWithinTwoUlpsOverItsRange)
{
    double worst = 0.0;
    for (const float sign : {1.0f, -1.0f}) {
        for (float a = 1e-30f; a < 87.3f; a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 127)) {
            const float x = sign * a;
            if (x >= 88.0f)
                break;
            worst = std::max(worst, ulpsFrom(expOf(x), std::exp(static_cast<double>(x))));
        }
    }
    EXPECT_LE(worst, 2.0);
}

TEST(LogExp, ExpOfEdges)
{
    EXPECT_EQ(expOf(0.0f), 1.0f);
    EXPECT_EQ(expOf(-0.0f), 1.0f);
    EXPECT_EQ(expOf(-87.4f), 0.0f);
    EXPECT_EQ(expOf(-1000.0f), 0.0f);
    EXPECT_GT(expOf(-87.2f), 0.0f);
    EXPECT_EQ(expOf(1000.0f), expOf(88.0f));
    EXPECT_TRUE(std::isfinite(expOf(88.0f)));
    EXPECT_NEAR(expOf(88.0f), std::exp(88.0f), 1e-6 * std::exp(88.0));
}

TEST(LogExp, FourLanesGiveTheScalarBits)
{
    using jorv::dsp::simd::Float4;
    const auto check = [](float a, float b, float c, float d) {
        const float in[4] = {a, b, c, d};
        float ln[4], ex[4];
        lnOf(Float4::of(std::abs(a) + 1e-6f, std::abs(b) + 1e-6f, std::abs(c) + 1e-6f, std::abs(d) + 1e-6f))
            .store(ln);
        expOf(Float4::load(in)).store(ex);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(sameBits(ln[k], lnOf(std::abs(in[k]) + 1e-6f))) << in[k];
            ASSERT_TRUE(sameBits(ex[k], expOf(in[k]))) << in[k];
        }
    };
    check(0.0f, -0.0f, -87.4f, 88.5f);
    check(-87.3f, -87.29f, 1000.0f, -1000.0f);
    for (float x = -100.0f; x < 100.0f; x += 0.0137f)
        check(x, x * 0.5f, x * 1e-3f, x * 3.3f);
}

TEST(LogExp, CompressorCurveAndGainStayWithinAHundredthOfAMillibel)
{
    // The compressor's curve reads levels through lnOf and its gain through expOf: both
    // within 1e-5 dB of the library's log10 and exp across the levels it measures.
    jorv::dsp::Compressor k;
    k.update({true, -60.0f, 4.0f, 10.0f, 200.0f, 0.0f, 1.0f}, 48000.0f);
    for (float peak = 1.0e-3f; peak < 1.0e6f; peak *= 1.0123f) {
        const double level = 20.0 * std::log10(static_cast<double>(peak));
        const double x = level + 60.0;
        const double exact = x >= 3.0 ? -0.75 * x : -0.75 * (x + 3.0) * (x + 3.0) / 12.0;
        ASSERT_NEAR(k.curveDb(peak), exact, 1e-5 + 1e-6 * std::abs(exact)) << peak;
    }
    for (float db = -100.0f; db < 0.0f; db += 0.0173f) {
        const double exact = std::exp(static_cast<double>(db * jorv::dsp::Compressor::kNeperPerDb));
        ASSERT_NEAR(jorv::dsp::Compressor::gainOf(db), exact, 3e-7 * exact) << db;
    }
}

} // namespace
