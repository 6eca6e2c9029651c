// floorOf gives std::floor's bits for every kind of double: signed zeros, whole numbers,
// halves and near-wholes on both sides of zero, the edges of its own fast range, and the
// values it hands to the library (NaN, infinities, huge magnitudes).
#include "jorv/dsp/Floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(FloorOf, GivesTheBitsOfStdFloor)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.5, -2.5, 0.9999999999999999, -0.9999999999999999,
        1e-300, -1e-300, 4.9e-324, -4.9e-324, 123456.75, -123456.75, 9007199254740991.0, -9007199254740991.5,
        4611686018427387903.0, -4611686018427387904.0, 4611686018427387904.0, 1e300, -1e300, inf, -inf,
        std::numeric_limits<double>::quiet_NaN()};
    for (double x : cases)
        EXPECT_TRUE(sameBits(jorv::dsp::floorOf(x), std::floor(x)) || (std::isnan(x) && std::isnan(jorv::dsp::floorOf(x))))
            << x;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (int k = 0; k < 100000; ++k) {
        const double x = wide(rng);
        ASSERT_TRUE(sameBits(jorv::dsp::floorOf(x), std::floor(x))) << x;
    }
}
