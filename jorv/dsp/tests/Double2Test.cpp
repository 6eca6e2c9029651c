/*
 * Checks the two-lane double vector against plain scalar arithmetic, bit for bit where that
 * matters. The first test runs a table that pairs each vector operation with its scalar
 * counterpart, feeds every pair of special values through both and compares lane by lane. The
 * second works through chosen values for rounding, integer and float conversions, bit views, loads
 * and stores, where one scalar expression does not cover the whole result. Both lean on the same
 * bit comparison, and neither keeps state between cases.
 */
#include "jorv/dsp/Double2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using jorv::dsp::simd::Double2;
using jorv::dsp::simd::Float4;
using jorv::dsp::simd::Int4;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Comparing the bits tells -0.0 from 0.0, which == calls equal. Two NaNs match here only if their
// payloads agree, so a caller that accepts any NaN must test for that separately.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The scalar picture of one lane of a comparison result. All ones reads as a NaN when seen as a
// double, so a set mask can't be checked with ==, while a clear one reads as +0.0.
double mask(bool set)
{
    return std::bit_cast<double>(set ? ~std::uint64_t {0} : std::uint64_t {0});
}

} // namespace

// Code written with Double2 must give the bits its scalar form gives: every operation
// against the scalar expression it stands for, in both lanes, over every pair of values
// with NaN, infinities, signed zeros and denormals among them (a NaN result only needs to be
// a NaN).
TEST(Double2, EveryOperationFollowsItsScalarForm)
{
    using namespace jorv::dsp::simd;
    const struct {
        const char* name;
        // Plain function pointers suffice because the lambdas below capture nothing. They also
        // give every row one signature, so one-operand operations take a second argument and
        // ignore it.
        Double2 (*vector)(Double2, Double2);
        double (*scalar)(double, double);
    } cases[] = {
        {"+", [](Double2 a, Double2 b) { return a + b; }, [](double a, double b) { return a + b; }},
        {"-", [](Double2 a, Double2 b) { return a - b; }, [](double a, double b) { return a - b; }},
        {"*", [](Double2 a, Double2 b) { return a * b; }, [](double a, double b) { return a * b; }},
        {"/", [](Double2 a, Double2 b) { return a / b; }, [](double a, double b) { return a / b; }},
        {"maxOf", [](Double2 a, Double2 b) { return maxOf(a, b); }, [](double a, double b) { return std::max(a, b); }},
        {"minOf", [](Double2 a, Double2 b) { return minOf(a, b); }, [](double a, double b) { return std::min(a, b); }},
        {"greaterThan", [](Double2 a, Double2 b) { return greaterThan(a, b); },
            [](double a, double b) { return mask(a > b); }},
        {"lessThan", [](Double2 a, Double2 b) { return lessThan(a, b); },
            [](double a, double b) { return mask(a < b); }},
        {"atLeast", [](Double2 a, Double2 b) { return atLeast(a, b); },
            [](double a, double b) { return mask(a >= b); }},
        {"atMost", [](Double2 a, Double2 b) { return atMost(a, b); }, [](double a, double b) { return mask(a <= b); }},
        {"eitherOf", [](Double2 a, Double2 b) { return eitherOf(lessThan(a, b), greaterThan(a, b)); },
            [](double a, double b) { return mask(a < b || a > b); }},
        {"select", [](Double2 a, Double2 b) { return select(greaterThan(a, b), a, b); },
            [](double a, double b) { return a > b ? a : b; }},
        {"keepWhere", [](Double2 a, Double2 b) { return keepWhere(greaterThan(a, b), a); },
            [](double a, double b) { return a > b ? a : 0.0; }},
        {"flipSigns",
            [](Double2 a, Double2 b) {
                // Builds a sign mask: -0.0 has only the sign bit set, and it is kept just where b
                // is below zero. With a = 3.75 and b = -2.5 the lane becomes -3.75; with b = -0.0
                // or NaN the comparison is false and a keeps its sign.
                return flipSigns(a, keepWhere(greaterThan(Double2::fill(0.0), b), Double2::fill(-0.0)));
            },
            [](double a, double b) { return b < 0.0 ? -a : a; }},
        {"squareRoot", [](Double2 a, Double2) { return squareRoot(a); }, [](double a, double) { return std::sqrt(a); }},
        {"magnitude", [](Double2 a, Double2) { return magnitude(a); }, [](double a, double) { return std::abs(a); }},
    };
    const double values[] = {-2.5, -0.0, 0.0, 1.0, 3.75, 0.1, kInf, -kInf, kNaN, 1e-310, -1e-310};
    for (const auto& c : cases)
        for (double x : values)
            for (double y : values) {
                // The lanes get the operands in opposite order, so swapped lanes or swapped
                // operands show up: for x = 1 and y = 3.75, a subtraction must give -2.75 in lane
                // 0 and 2.75 in lane 1.
                const Double2 got = c.vector(Double2::of(x, y), Double2::of(y, x));
                const double want[2] = {c.scalar(x, y), c.scalar(y, x)};
                for (int lane = 0; lane < 2; ++lane) {
                    const double g = lane == 0 ? got.lane0() : got.lane1();
                    EXPECT_TRUE(sameBits(g, want[lane]) || (std::isnan(g) && std::isnan(want[lane])))
                        << c.name << " lane " << lane << " of " << x << " and " << y << ": " << g;
                }
            }
}

// The floor, the truncation and the conversions, against the scalar ones, and the lane
// moves and loads.
TEST(Double2, RoundingConversionsAndLaneMovesFollowTheScalarForms)
{
    using namespace jorv::dsp::simd;
    const double values[] = {0.0, 0.25, -0.25, 1.0, -1.0, 2.5, -2.5, 1e9 + 0.5, -1e9 - 0.5, 2147483647.0, -2147483648.0,
        4503599627370495.5 - 4503599627370495.0};
    for (double v : values) {
        const Double2 x = Double2::of(v, -v);
        // Adding 0.0 turns a -0.0 from std::floor into +0.0 and changes no other value, which
        // matches floorOf's zero.
        EXPECT_TRUE(sameBits(floorOf(x).lane0(), std::floor(v) + 0.0)) << v;
        if (v != 2147483647.0 && v != -2147483648.0)
            EXPECT_TRUE(sameBits(floorOf(x).lane1(), std::floor(-v) + 0.0)) << -v;
        // The sevens show that the store really writes the upper two lanes, which must come out as
        // zero.
        std::int32_t whole[4] = {7, 7, 7, 7};
        truncated(x).store(whole);
        EXPECT_EQ(whole[0], static_cast<std::int32_t>(v)) << v;
        // Negating -2147483648 gives 2147483648, one more than an int32 holds, and the scalar cast
        // would then be undefined.
        if (v != -2147483648.0)
            EXPECT_EQ(whole[1], static_cast<std::int32_t>(-v)) << v;
        EXPECT_EQ(whole[2], 0);
        EXPECT_EQ(whole[3], 0);
    }
    // Rounding in the current mode (to nearest, ties to even), as std::lrint does.
    for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, 2.4999, -2.5001, 1e9 + 0.5}) {
        std::int32_t near[4];
        rounded(Double2::of(v, -v)).store(near);
        EXPECT_EQ(near[0], std::lrint(v)) << v;
        EXPECT_EQ(near[1], std::lrint(-v)) << -v;
        // Scaling by 4096 takes 1e9 + 0.5 to about 4.1e12, well past 32 bits, so the result needs
        // the full 64-bit integer.
        EXPECT_EQ(roundedLane0(Double2::of(v * 4096.0, 0.0)), std::llrint(v * 4096.0)) << v;
    }
    // This is 2^32 + 0.5, a tie that goes to the even 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(roundedLane0(Double2::of(4294967296.5, 0.0)), 4294967296ll);
    EXPECT_EQ(laneBits(greaterThan(Double2::of(1.0, 2.0), Double2::fill(0.5))), 3);
    EXPECT_EQ(laneBits(greaterThan(Double2::of(1.0, 0.0), Double2::fill(0.5))), 1);
    EXPECT_EQ(laneBits(greaterThan(Double2::of(0.0, 2.0), Double2::fill(0.5))), 2);

    // -0 floors to +0 (the one place floorOf differs from std::floor).
    EXPECT_TRUE(sameBits(floorOf(Double2::fill(-0.0)).lane0(), 0.0));

    // The nines sit in lanes that must not reach the result.
    const Double2 back = toDoubles(Int4::of(-5, 2147483647, 9, 9));
    EXPECT_TRUE(sameBits(back.lane0(), -5.0));
    EXPECT_TRUE(sameBits(back.lane1(), 2147483647.0));

    // A double mask seen as floats: each lane's 64 bits as two float lanes.
    std::uint32_t floatLanes[4];
    const Float4 asFloat = asFloats(greaterThan(Double2::of(1.0, 0.0), Double2::fill(0.5)));
    asFloat.store(reinterpret_cast<float*>(floatLanes));
    EXPECT_EQ(floatLanes[0], 0xffffffffu);
    EXPECT_EQ(floatLanes[1], 0xffffffffu);
    EXPECT_EQ(floatLanes[2], 0u);
    EXPECT_EQ(floatLanes[3], 0u);
    const Double2 bits = asDoubles(bitsOf(Double2::of(-0.0, 1.5)));
    EXPECT_TRUE(sameBits(bits.lane0(), -0.0));
    EXPECT_TRUE(sameBits(bits.lane1(), 1.5));
    std::int32_t halves[4];
    bitsOf(Double2::of(1.0, -2.0)).store(halves);
    // The low half of each double comes first: 1.0 is 0x3ff0000000000000, so its zero half
    // precedes 0x3ff00000.
    EXPECT_EQ(halves[0], 0);
    EXPECT_EQ(halves[1], 0x3ff00000);
    EXPECT_EQ(halves[3], static_cast<std::int32_t>(0xc0000000u));

    const double pair[3] = {3.0, -4.0, 99.0};
    const Double2 loaded = Double2::load(pair);
    EXPECT_EQ(loaded.lane0(), 3.0);
    EXPECT_EQ(loaded.lane1(), -4.0);
    EXPECT_EQ(swapped(loaded).lane0(), -4.0);
    EXPECT_EQ(swapped(loaded).lane1(), 3.0);
    double stored[3] = {7.0, 7.0, 7.0};
    // Starting one double in means the address need not be 16-byte aligned, and the 7 before it
    // must survive.
    loaded.store(stored + 1);
    EXPECT_EQ(stored[0], 7.0);
    EXPECT_EQ(stored[1], 3.0);
    EXPECT_EQ(stored[2], -4.0);

    // Widening is exact; narrowing rounds as the scalar conversion does.
    const Double2 wide = widenLow(Float4::of(0.1f, -1e-40f, 5.0f, 6.0f));
    EXPECT_TRUE(sameBits(wide.lane0(), static_cast<double>(0.1f)));
    // -1e-40f is denormal as a float but normal as a double, so flushing denormals to zero would
    // fail here.
    EXPECT_TRUE(sameBits(wide.lane1(), static_cast<double>(-1e-40f)));
    float narrowed[4];
    narrow(Double2::of(0.1, 1e300)).store(narrowed);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(narrowed[0]), std::bit_cast<std::uint32_t>(static_cast<float>(0.1)));
    // 1e300 is beyond the float range and must become infinity, not the largest finite float.
    EXPECT_EQ(narrowed[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(narrowed[2], 0.0f);
}
