// Natural logarithm and exponential of floats without a library call, for the per-frame
// level detection and gain of the dynamics processors. Both are the classic range-reduced
// polynomials: within a few units in the last place of std::log and std::exp over their
// whole input ranges (tests/LogExpTest.cpp bounds them), so their results differ from the
// library's at rounding level only.
//
// Each comes as a scalar and a four-lane form that take the same steps in every lane and
// round alike, so a run of frames gives the bits of frame after frame.
#pragma once

#include "jorv/dsp/Float4.h"

#include <bit>
#include <cstdint>

namespace jorv::dsp {

namespace logexp_detail {
constexpr float kSqrtHalf = 0.707106781186547524f;
constexpr float kLn2Hi = 0.693359375f; // ln 2 = kLn2Hi + kLn2Lo, kLn2Hi with few bits
constexpr float kLn2Lo = -2.12194440e-4f;
constexpr float kLog2e = 1.44269504088896341f;
constexpr float kExpLow = -87.3f; // below this e^x is under the smallest normal float
constexpr float kExpHigh = 88.0f; // held here, e^x stays finite
constexpr float kLnPoly[9] = {7.0376836292e-2f, -1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f,
    1.4249322787e-1f, -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f};
constexpr float kExpPoly[6]
    = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
} // namespace logexp_detail

// ln x for a positive, finite, normal x (callers hold their input there).
inline float lnOf(float x)
{
    using namespace logexp_detail;
    const auto bits = std::bit_cast<std::int32_t>(x);
    float e = static_cast<float>(((bits >> 23) & 0xff) - 126);
    float m = std::bit_cast<float>((bits & 0x007fffff) | 0x3f000000); // 0.5 <= m < 1
    const bool low = m < kSqrtHalf;
    e = low ? e - 1.0f : e;
    m = (low ? m + m : m) - 1.0f;
    const float z = m * m;
    float p = kLnPoly[0];
    for (int i = 1; i < 9; ++i)
        p = p * m + kLnPoly[i];
    float y = p * m * z;
    y = y + kLn2Lo * e;
    y = y - 0.5f * z;
    return (m + y) + kLn2Hi * e;
}

// e^x for a finite x; 0 below -87.3, where the library's result is a denormal or 0, and
// e^88 above 88.
inline float expOf(float x)
{
    using namespace logexp_detail;
    if (x < kExpLow)
        return 0.0f;
    x = x < kExpHigh ? x : kExpHigh;
    const float fx = x * kLog2e + 0.5f;
    const auto whole = static_cast<float>(static_cast<std::int32_t>(fx)); // toward zero
    const float n = whole > fx ? whole - 1.0f : whole; // floor
    x = x - n * kLn2Hi;
    x = x - n * kLn2Lo;
    const float z = x * x;
    float p = kExpPoly[0];
    for (int i = 1; i < 6; ++i)
        p = p * x + kExpPoly[i];
    const float y = (p * z + x) + 1.0f;
    return y * std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
}

// lnOf lane by lane.
inline simd::Float4 lnOf(simd::Float4 v)
{
    using namespace logexp_detail;
    using namespace simd;
    const Int4 bits = bitsOf(v);
    Float4 e = toFloats((shiftedRight<23>(bits) & Int4::fill(0xff)) - Int4::fill(126));
    Float4 m = asFloats((bits & Int4::fill(0x007fffff)) | Int4::fill(0x3f000000));
    const Float4 low = lessThan(m, Float4::fill(kSqrtHalf));
    const Float4 one = Float4::fill(1.0f);
    // e - 1 and m + m where low; e - 0 and m + 0 are e and m exactly elsewhere.
    e = e - keepWhere(low, one);
    m = (m + keepWhere(low, m)) - one;
    const Float4 z = m * m;
    Float4 p = Float4::fill(kLnPoly[0]);
    for (int i = 1; i < 9; ++i)
        p = p * m + Float4::fill(kLnPoly[i]);
    Float4 y = p * m * z;
    y = y + kLn2Lo * e;
    y = y - 0.5f * z;
    return (m + y) + kLn2Hi * e;
}

// expOf lane by lane.
inline simd::Float4 expOf(simd::Float4 v)
{
    using namespace logexp_detail;
    using namespace simd;
    const Float4 under = lessThan(v, Float4::fill(kExpLow));
    // Lanes below the range are worked out at the limit and then set to 0.
    Float4 x = minOf(Float4::fill(kExpHigh), maxOf(Float4::fill(kExpLow), v));
    const Float4 fx = x * kLog2e + Float4::fill(0.5f);
    const Float4 whole = toFloats(truncated(fx));
    const Float4 n = whole - keepWhere(greaterThan(whole, fx), Float4::fill(1.0f));
    x = x - n * kLn2Hi;
    x = x - n * kLn2Lo;
    const Float4 z = x * x;
    Float4 p = Float4::fill(kExpPoly[0]);
    for (int i = 1; i < 6; ++i)
        p = p * x + Float4::fill(kExpPoly[i]);
    const Float4 y = (p * z + x) + Float4::fill(1.0f);
    const Float4 scale = asFloats(shiftedLeft<23>(truncated(n) + Int4::fill(127)));
    return clearWhere(under, y * scale);
}

} // namespace jorv::dsp
