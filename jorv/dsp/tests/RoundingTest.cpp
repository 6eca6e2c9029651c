// The rounding helpers give the library's bits for every kind of double: signed zeros, whole
// numbers, halves and near-wholes on both sides of zero, the edges of their own fast range,
// and the values they hand to the library (NaN, infinities, huge magnitudes).
#include "jorv/dsp/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::vector<double> edgeCases()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.3, -0.3, 2.5, -2.5, 0.9999999999999999, -0.9999999999999999, 1e-300,
        -1e-300, 4.9e-324, -4.9e-324, 123456.75, -123456.75, 9007199254740991.0, -9007199254740991.5,
        4611686018427387904.0, -4611686018427387904.0, 1e300, -1e300, inf, -inf,
        std::numeric_limits<double>::quiet_NaN()};
}

} // namespace

TEST(Rounding, FloorAndCeilGiveTheLibrarysBits)
{
    for (double x : edgeCases()) {
        EXPECT_TRUE(sameBits(jorv::dsp::floorOf(x), std::floor(x))) << x;
        EXPECT_TRUE(sameBits(jorv::dsp::ceilOf(x), std::ceil(x))) << x;
    }
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_real_distribution<double> near(-3.0, 3.0);
    for (int k = 0; k < 100000; ++k) {
        for (double x : {wide(rng), near(rng)}) {
            ASSERT_TRUE(sameBits(jorv::dsp::floorOf(x), std::floor(x))) << x;
            ASSERT_TRUE(sameBits(jorv::dsp::ceilOf(x), std::ceil(x))) << x;
        }
    }
}

TEST(Rounding, RoundNonNegativeIsLroundFromZeroTo2To31)
{
    for (double x : {0.0, 0.49999999999999994, 0.5, 1.5, 2.5, 2.4999999999999996, 1e9 + 0.5, 2147483646.5}) {
        EXPECT_EQ(jorv::dsp::roundNonNegative(x), std::lround(x)) << x;
    }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> range(0.0, 2147483646.0);
    for (int k = 0; k < 100000; ++k) {
        const double x = range(rng);
        ASSERT_EQ(jorv::dsp::roundNonNegative(x), std::lround(x)) << x;
    }
}
