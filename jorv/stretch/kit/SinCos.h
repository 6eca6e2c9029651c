// Sine and cosine of one angle in double precision without a library call, for the spectral
// kit's per-peak phase advances.
//
// The angle is reduced by a three-part pi/2 (the first two parts short enough that their
// multiples are exact), then both Taylor series run to well past double precision on the
// quarter turn around 0, the cosine's leading 1 - r²/2 carried with its rounding error. The
// results lie within about one unit in the last place of the exact values, as the C
// library's do: rounded to float, as the kit uses them, the two agree but for values that
// fall within that distance of a float's rounding point.
#pragma once

#include <cmath>

namespace jorv::stretch::kit {

namespace sincos_detail {
// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3, the first two with 33 significant bits.
inline constexpr double kHalfPi1 = 0x1.921fb544p+0;
inline constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
inline constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Angles beyond this go to the library (the reduction stays exact far beyond it).
inline constexpr double kLargest = 1.0e5;
} // namespace sincos_detail

// sin(angle) and cos(angle) for a finite angle.
inline void sinCos(double angle, double& sine, double& cosine)
{
    using namespace sincos_detail;
    if (!(std::fabs(angle) <= kLargest)) {
        sine = std::sin(angle);
        cosine = std::cos(angle);
        return;
    }
    // The nearest quarter turn q (half away from zero) and the rest r within ±pi/4 of it.
    const auto q = static_cast<long>(angle * kTwoOverPi + (angle >= 0.0 ? 0.5 : -0.5));
    const auto qd = static_cast<double>(q);
    const double r = ((angle - qd * kHalfPi1) - qd * kHalfPi2) - qd * kHalfPi3;
    const double z = r * r;

    // sin r = r + r³ (-1/3! + r² (1/5! - ...)), to r^17.
    double ps = 1.0 / 355687428096000.0; // 1/17!
    ps = ps * z - 1.0 / 1307674368000.0;
    ps = ps * z + 1.0 / 6227020800.0;
    ps = ps * z - 1.0 / 39916800.0;
    ps = ps * z + 1.0 / 362880.0;
    ps = ps * z - 1.0 / 5040.0;
    ps = ps * z + 1.0 / 120.0;
    ps = ps * z - 1.0 / 6.0;
    // Where r² vanishes sin r is r itself, -0 included.
    const double s = z == 0.0 ? r : r + r * z * ps;

    // cos r = 1 - r²/2 + r⁴ (1/4! - r² (1/6! - ...)), to r^16; 1 - r²/2 is formed as w plus
    // what its rounding lost.
    double pc = 1.0 / 20922789888000.0; // 1/16!
    pc = pc * z - 1.0 / 87178291200.0;
    pc = pc * z + 1.0 / 479001600.0;
    pc = pc * z - 1.0 / 3628800.0;
    pc = pc * z + 1.0 / 40320.0;
    pc = pc * z - 1.0 / 720.0;
    pc = pc * z + 1.0 / 24.0;
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    const double c = w + (((1.0 - w) - half) + z * z * pc);

    switch (q & 3) {
    case 0:
        sine = s;
        cosine = c;
        break;
    case 1:
        sine = c;
        cosine = -s;
        break;
    case 2:
        sine = -s;
        cosine = -c;
        break;
    default:
        sine = -c;
        cosine = s;
        break;
    }
}

} // namespace jorv::stretch::kit
