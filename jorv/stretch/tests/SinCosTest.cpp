// The spectral kit's own sine and cosine against the C library's: within two units in the
// last place over a fine sweep of the turn the kit uses, next to the quarter turns and at
// tiny angles, where the reduction and the series are most delicate, for negative angles, and
// for large ones.
#include "jorv/stretch/kit/SinCos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using jorv::stretch::kit::sinCos;

// |got - want| in units in the last place of want (one ulp of the smallest normal for 0).
double ulpsApart(double got, double want)
{
    const double size = std::max(std::fabs(want), std::numeric_limits<double>::min());
    const double ulp = std::nextafter(size, std::numeric_limits<double>::infinity()) - size;
    return std::fabs(got - want) / ulp;
}

void expectClose(double angle)
{
    double s = 0.0;
    double c = 0.0;
    sinCos(angle, s, c);
    EXPECT_LE(ulpsApart(s, std::sin(angle)), 2.0) << "sin " << angle;
    EXPECT_LE(ulpsApart(c, std::cos(angle)), 2.0) << "cos " << angle;
}

TEST(KitSinCos, MatchesTheLibraryOverTheTurn)
{
    constexpr int kSteps = 200000;
    for (int i = 0; i <= kSteps; ++i)
        expectClose(2.0 * std::numbers::pi * i / kSteps);
}

TEST(KitSinCos, MatchesTheLibraryAtTheDelicateAngles)
{
    std::vector<double> angles {
        0.0, 1e-300, 1e-20, 1e-8, 1e-3, std::numbers::pi / 4, -0.3, -2.0, -7.0, 12.5, 1000.25, 99999.0, 2.0e5, 1.0e9};
    for (int k = 1; k <= 8; ++k) {
        const double quarter = k * (std::numbers::pi / 2);
        angles.push_back(quarter);
        angles.push_back(std::nextafter(quarter, 0.0));
        angles.push_back(std::nextafter(quarter, 10.0));
        angles.push_back(-quarter);
    }
    for (double a : angles)
        expectClose(a);

    double s = 1.0;
    double c = 0.0;
    sinCos(-0.0, s, c);
    EXPECT_TRUE(s == 0.0 && std::signbit(s)) << "sin(-0) is -0";
    EXPECT_EQ(c, 1.0);
}

} // namespace
