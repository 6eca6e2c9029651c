// std::floor, std::ceil and std::lround without the library call, for the hot loops of the
// audio thread, with the library's results bit for bit: -0 and whole numbers come back as
// they are, and NaN, infinities and magnitudes beyond 2^62 go to the library.
#pragma once

#include <cmath>
#include <cstdint>

namespace jorv::dsp {

inline double floorOf(double x)
{
    if (!(std::abs(x) < 4611686018427387904.0)) // 2^62
        return std::floor(x);
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
    return whole > x ? whole - 1.0 : (whole == x ? x : whole);
}

inline double ceilOf(double x)
{
    if (!(std::abs(x) < 4611686018427387904.0))
        return std::ceil(x);
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
    if (whole < x)
        return whole + 1.0;
    // Above -1 the truncation is +0, where the library keeps the sign: ceil(-0.5) is -0.
    return whole == x ? x : std::copysign(whole, x);
}

// std::lround of a value from 0 up to 2^31.
inline int roundNonNegative(double x)
{
    const auto whole = static_cast<int>(x);
    return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

} // namespace jorv::dsp
