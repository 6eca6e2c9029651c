/*
 * Checks two anti-aliased saturators, a plain tanh step and the tape ceiling, against
 * double-precision library maths. The tanh step keeps its history in two floats that the caller
 * owns and passes by reference, while the ceiling carries its own, so a test primes either one
 * with a first call and judges the next. The cases cover standing still, slow sines, large jumps,
 * non-finite input and, for the tanh step, the alias level of a high sine. The last test runs both
 * under a heap-operation counter.
 */
#include "jorv/dsp/AdaaTanh.h"
#include "jorv/dsp/TapeCeiling.h"

#include "jorv/dsp/tests/LineSpectrum.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using jorv::dsp::AdaaTanh;
using jorv::dsp::TapeCeiling;
namespace detail = jorv::dsp::adaa_detail;
namespace ls = jorv::dsp::line_spectrum;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The memoryless tape shape the ceiling anti-aliases.
double tapeShape(double x)
{
    // Computed in double with the library's tanh, so it does not share the float table that
    // process() reads. For example, -2.5 gives a = 2.5 and -(1 + tanh 1.5), about -1.905.
    const double a = std::abs(x);
    if (a <= 1.0)
        return x;
    return std::copysign(1.0 + std::tanh(a - 1.0), x);
}

} // namespace

TEST(AdaaTanh, TailTableHoldsTheFloatRoundingsOfItsFormulas)
{
    // Row 0 is what ln cosh(d) adds to d - ln 2, row 1 is tanh(d) - 1. Index i stands for d =
    // 9i/1024, so index 1024 is d = 9, where both have shrunk to about 1e-8. Equality is exact:
    // the entries must be the double results rounded once to float.
    const auto& t = detail::kTail;
    for (int i = 0; i < detail::kTailSize; ++i) {
        const double d = i * 9.0 / 1024.0;
        const auto s = static_cast<std::size_t>(i);
        ASSERT_EQ(t[0][s], static_cast<float>(std::log1p(std::exp(-2.0 * d)))) << "row 0, index " << i;
        ASSERT_EQ(t[1][s], static_cast<float>(-2.0 / (1.0 + std::exp(2.0 * d)))) << "row 1, index " << i;
    }
    EXPECT_EQ(t[0][0], 0.6931472f);
    EXPECT_EQ(t[1][0], -1.0f);
    EXPECT_NEAR(t[0][1024], 1.5e-8f, 0.1e-8f);
    EXPECT_NEAR(t[1][1024], -3.0e-8f, 0.1e-8f);
}

TEST(AdaaTanh, StandingStillGivesTanh)
{
    for (float x : {0.0f, 0.004f, -0.3f, 0.5f, 1.0f, -2.2f, 3.7f, 8.99f, -8.999f}) {
        float prevX = x;
        // Deliberately not the antiderivative at x: with no step to divide by, the result must not
        // depend on it.
        float prevF = 0.0f;
        EXPECT_NEAR(AdaaTanh::step(x, prevX, prevF), std::tanh(x), 1e-5f) << x;
        EXPECT_EQ(prevX, x);
        EXPECT_NEAR(prevF, std::log(std::cosh(x)), 2e-6f) << "the antiderivative is ln cosh, x = " << x;
    }
    // Far out on one side the result is exactly the rail.
    for (float x : {9.0f, 12.5f, -9.0f, -1e30f}) {
        float prevX = x;
        float prevF = 123.0f;
        EXPECT_EQ(AdaaTanh::step(x, prevX, prevF), x > 0 ? 1.0f : -1.0f) << x;
        EXPECT_EQ(prevF, std::abs(x) - detail::kLn2) << x;
    }
}

TEST(AdaaTanh, LargeStepsAverageTanhOverTheStep)
{
    const struct {
        float from, to;
    } steps[] = {{0.0f, 1.0f}, {-2.0f, 3.0f}, {10.0f, -10.0f}, {9.5f, 20.0f}, {-40.0f, 2.0f}};
    for (const auto& s : steps) {
        float prevX = 0.0f;
        float prevF = 0.0f;
        // Only primes prevX and prevF; its result is dropped. The next call is compared with the
        // difference quotient of ln cosh, which for 10 to -10 is 0 because ln cosh is even.
        AdaaTanh::step(s.from, prevX, prevF);
        const float y = AdaaTanh::step(s.to, prevX, prevF);
        const double expected = (std::log(std::cosh(double(s.to))) - std::log(std::cosh(double(s.from))))
            / (double(s.to) - double(s.from));
        EXPECT_NEAR(y, expected, 2e-6) << s.from << " -> " << s.to;
    }
}

TEST(AdaaTanh, FollowsTanhOnSlowSignals)
{
    // A slow sine lands on both branches (quotient and midpoint); either way the result is
    // tanh half a sample back.
    float prevX = 0.0f;
    float prevF = 0.0f;
    float prevIn = 0.0f;
    float worst = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const float x = 3.0f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 40.0 * i / 48000.0));
        const float y = AdaaTanh::step(x, prevX, prevF);
        worst = std::max(worst, std::abs(y - static_cast<float>(std::tanh(0.5 * (double(x) + prevIn)))));
        prevIn = x;
    }
    EXPECT_LT(worst, 3e-5f);
}

TEST(AdaaTanh, AliasesLessThanPlainTanhOnAHighSine)
{
    // About 7.1 kHz at 48 kHz, driven hard: the odd harmonics above 24 kHz fold back.
    // The only in-band lines are the tone and its third harmonic; all else is alias.
    constexpr std::size_t n = 4096;
    // Odd, so it shares no factor with 4096 and the folded harmonics land on bins of their own:
    // the fifth, at 3055, folds to 1041, clear of the tone at 611 and its third harmonic at 1833.
    constexpr std::size_t k = 611;
    std::vector<float> plain, adaa;
    float prevX = 0.0f;
    float prevF = 0.0f;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const float x = ls::binSine(i, k, n, 4.0);
        plain.push_back(std::tanh(x));
        adaa.push_back(AdaaTanh::step(x, prevX, prevF));
    }
    const double plainDb = ls::aliasDb(plain, n, k);
    const double adaaDb = ls::aliasDb(adaa, n, k);
    EXPECT_LT(adaaDb, plainDb - 10.0) << "plain tanh " << plainDb << " dB, anti-aliased " << adaaDb << " dB";
}

TEST(AdaaTanh, BadInputsGiveFiniteBoundedResults)
{
    float prevX = 0.0f;
    float prevF = 0.0f;
    // The order matters, as each value is also the next step's starting point. The closing zeros
    // bring the history back to rest before the final check.
    const float inputs[] = {kNaN, 0.5f, kInf, -kInf, kNaN, 1e38f, -1e38f, 3e38f, 0.25f, -kInf, 0.0f, 0.0f};
    for (float x : inputs) {
        const float y = AdaaTanh::step(x, prevX, prevF);
        EXPECT_TRUE(std::isfinite(y) && std::abs(y) <= 1.0f) << "input " << x << " gave " << y;
        EXPECT_TRUE(std::isfinite(prevX) && std::isfinite(prevF)) << x;
    }
    // Back on ordinary input it behaves as if nothing had happened.
    EXPECT_NEAR(AdaaTanh::step(0.0f, prevX, prevF), 0.0f, 1e-6f);
}

TEST(TapeCeiling, LeavesTheLinearRangeUntouched)
{
    TapeCeiling c;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 10000; ++i) {
        const float x = dist(rng);
        // Exact, not near: with both ends within ±1 the excess is 0, and jumps of more than 1 go
        // through shape(), which also returns x unchanged.
        ASSERT_EQ(c.process(x), x) << i;
    }
    EXPECT_EQ(c.process(1.0f), 1.0f);
    EXPECT_EQ(c.process(-1.0f), -1.0f);
}

TEST(TapeCeiling, FollowsTheShapeOnSlowSignals)
{
    // Beyond ±1 the output is x plus the excess averaged over the step: within half a
    // step of the memoryless shape.
    TapeCeiling c;
    float prev = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const float x = 6.0f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 20.0 * i / 48000.0));
        const float y = c.process(x);
        // The excess has a slope between -1 and 0, so its average over a step is at most half the
        // step away from its value at x. The 1e-4 leaves room for float rounding in the quotient.
        ASSERT_NEAR(y, tapeShape(x), 0.5 * std::abs(x - prev) + 1e-4) << i;
        prev = x;
    }
    // Standing still beyond the knee: exactly the midpoint rule.
    TapeCeiling still;
    // This jump from 0 takes the plain shape; the repeat has a step of 0 and so reaches the
    // midpoint branch.
    still.process(2.5f);
    EXPECT_NEAR(still.process(2.5f), tapeShape(2.5), 1e-5);
    EXPECT_NEAR(still.process(-30.0f), -2.0f, 1e-6f);
}

TEST(TapeCeiling, LargeStepsNeverSwingToTheOtherSide)
{
    // A jump far past the knee and back must not come out mirrored.
    const struct { float from, to; } steps[] = {
        {100.0f, 60.0f}, {-100.0f, -60.0f}, {1e5f, 3.0f}, {40.0f, 1.5f}, {7.9f, 0.0f}, {3.0f, 0.0f}, {0.0f, 7.9f},
    };
    // Each pair lies more than 1 apart, so the second call takes the plain-shape path.
    for (const auto& s : steps) {
        TapeCeiling c;
        c.process(s.from);
        const float y = c.process(s.to);
        EXPECT_NEAR(y, TapeCeiling::shape(s.to), 0.05f) << s.from << " -> " << s.to;
    }
}

TEST(TapeCeiling, NeverLeavesPlusMinusTwo)
{
    TapeCeiling c;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
    std::vector<float> inputs = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e6f, -1e6f, 2.0f, 2.001f, -1.5f};
    for (int i = 0; i < 20000; ++i)
        inputs.push_back(i % 3 == 0 ? dist(rng) * 1e4f : dist(rng));
    for (float x : inputs) {
        const float y = c.process(x);
        ASSERT_TRUE(std::isfinite(y) && std::abs(y) <= 2.0f) << "input " << x << " gave " << y;
    }
    c.reset();
    // With prevX back at 0 both ends of the step are within ±1, so the input returns exactly.
    EXPECT_EQ(c.process(0.5f), 0.5f) << "reset forgets the previous input";
}

TEST(TapeCeiling, BothShapesTouchNoHeap)
{
    TapeCeiling c;
    float prevX = 0.0f;
    float prevF = 0.0f;
    float sink = 0.0f;
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int i = 0; i < 4096; ++i) {
            // Steps stay below about 0.04 and shrink near the peaks, so the ceiling runs its
            // linear, quotient and midpoint branches, but not the jump path.
            const float x = 4.0f * std::sin(0.01f * static_cast<float>(i));
            sink += c.process(x) + AdaaTanh::step(x, prevX, prevF);
        }
    });
    EXPECT_TRUE(counts.clean());
    EXPECT_TRUE(std::isfinite(sink));
}
