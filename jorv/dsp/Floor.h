// std::floor without the library call, for the hot loops of the audio thread: the same value
// bit for bit (-0 and whole numbers come back as they are, NaN and infinities and anything
// beyond 2^62 go to the library).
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

} // namespace jorv::dsp
