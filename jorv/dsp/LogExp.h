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
    const __m128i bits = _mm_castps_si128(v.v);
    __m128 e = _mm_cvtepi32_ps(
        _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff)), _mm_set1_epi32(126)));
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000)));
    const __m128 low = _mm_cmplt_ps(m, _mm_set1_ps(kSqrtHalf));
    const __m128 one = _mm_set1_ps(1.0f);
    // e - 1 and m + m where low; e - 0 and m + 0 are e and m exactly elsewhere.
    e = _mm_sub_ps(e, _mm_and_ps(low, one));
    m = _mm_sub_ps(_mm_add_ps(m, _mm_and_ps(low, m)), one);
    const __m128 z = _mm_mul_ps(m, m);
    __m128 p = _mm_set1_ps(kLnPoly[0]);
    for (int i = 1; i < 9; ++i)
        p = _mm_add_ps(_mm_mul_ps(p, m), _mm_set1_ps(kLnPoly[i]));
    __m128 y = _mm_mul_ps(_mm_mul_ps(p, m), z);
    y = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(kLn2Lo), e));
    y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(0.5f), z));
    return {_mm_add_ps(_mm_add_ps(m, y), _mm_mul_ps(_mm_set1_ps(kLn2Hi), e))};
}

// expOf lane by lane.
inline simd::Float4 expOf(simd::Float4 v)
{
    using namespace logexp_detail;
    const __m128 under = _mm_cmplt_ps(v.v, _mm_set1_ps(kExpLow));
    // Lanes below the range are worked out at the limit and then set to 0.
    __m128 x = _mm_min_ps(_mm_max_ps(v.v, _mm_set1_ps(kExpLow)), _mm_set1_ps(kExpHigh));
    const __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(kLog2e)), _mm_set1_ps(0.5f));
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    const __m128 n = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, fx), _mm_set1_ps(1.0f)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(kLn2Hi)));
    x = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(kLn2Lo)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(kExpPoly[0]);
    for (int i = 1; i < 6; ++i)
        p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(kExpPoly[i]));
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, z), x), _mm_set1_ps(1.0f));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23));
    return {_mm_andnot_ps(under, _mm_mul_ps(y, scale))};
}

} // namespace jorv::dsp
