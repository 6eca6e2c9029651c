/*
 * Checks approximatelyEqual pair by pair on the edges of its tolerance: neighbouring floats,
 * values around zero, infinities and NaN.
 */
#include "app/widgets/ApproxEqual.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(ApproximatelyEqual, AbsoluteNearZeroRelativeElsewhereExactForNonFinite)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float eps = std::numeric_limits<float>::epsilon();
    constexpr float tiny = std::numeric_limits<float>::min();
    struct Case {
        float a, b;
        bool equal;
    };
    // Near 1 a difference of one epsilon passes and four fail. Near zero the limit is the smallest
    // normal float, so tiny passes against 0 and twice tiny does not. Infinity equals just itself,
    // and NaN equals nothing, itself included.
    const Case cases[] = {
        { 1.0f, 1.0f + eps, true },
        { 1.0f, 1.0f + 4 * eps, false },
        { 0.0f, tiny, true }, // within the smallest normal float
        { 0.0f, 2 * tiny, false },
        { -1000.0f, std::nextafter(-1000.0f, -2000.0f), true }, // negative pairs use magnitudes
        { 1000.0f, std::nextafter(1000.0f, 2000.0f), true },
        { 0.5f, 0.5001f, false },
        { inf, inf, true },
        { -inf, inf, false },
        { inf, std::numeric_limits<float>::max(), false },
        { nan, nan, false },
        { nan, 1.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::approximatelyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

} // namespace
