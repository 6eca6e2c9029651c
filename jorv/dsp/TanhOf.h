// Hyperbolic tangent of floats without a library call, for per-frame saturation (the channel
// strip's drive). Small inputs take an odd polynomial, the rest 1 - 2 / (e^2|x| + 1) through
// expOf; the result is within two units in the last place of the exact tanh and never more
// than 1e-7 from it anywhere (tests/TanhOfTest.cpp bounds it over the whole float range), so
// a saturator built on it differs from the library's at rounding level only. Odd, 0 at 0,
// exactly +-1 from about +-9 on; a NaN passes through.
//
// The scalar and the four-lane form take the same steps in every lane, so a run of frames
// gives the bits of frame after frame.
#pragma once

#include "jorv/dsp/Float4.h"
#include "jorv/dsp/LogExp.h"

#include <cmath>

namespace jorv::dsp {

namespace tanh_detail {
constexpr float kPolyEnd = 0.625f; // below this |x| the polynomial holds
constexpr float kPoly[5]
    = {-5.70498872745e-3f, 2.06390887954e-2f, -5.37397155531e-2f, 1.33314422036e-1f, -3.33332819422e-1f};
} // namespace tanh_detail

inline float tanhOf(float x)
{
    using namespace tanh_detail;
    const float a = std::fabs(x);
    if (std::isnan(a))
        return x;
    float y;
    if (a < kPolyEnd) {
        const float z = a * a;
        float p = kPoly[0];
        for (int i = 1; i < 5; ++i)
            p = p * z + kPoly[i];
        y = p * z * a + a;
    } else {
        y = 1.0f - 2.0f / (expOf(a + a) + 1.0f);
    }
    return std::copysign(y, x);
}

// tanhOf lane by lane.
inline simd::Float4 tanhOf(simd::Float4 v)
{
    using namespace tanh_detail;
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, v.v);
    const auto polynomial = [a] {
        const __m128 z = _mm_mul_ps(a, a);
        __m128 p = _mm_set1_ps(kPoly[0]);
        for (int i = 1; i < 5; ++i)
            p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kPoly[i]));
        return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), a), a);
    };
    const auto exponential = [a] {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 e = expOf(simd::Float4 {_mm_add_ps(a, a)}).v;
        return _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
    };
    // Each form only where some lane takes it (a NaN lane takes the exponential one).
    const __m128 isSmall = _mm_cmplt_ps(a, _mm_set1_ps(kPolyEnd));
    const int smallLanes = _mm_movemask_ps(isSmall);
    __m128 y;
    if (smallLanes == 0xf)
        y = polynomial();
    else if (smallLanes == 0)
        y = exponential();
    else
        y = _mm_or_ps(_mm_and_ps(isSmall, polynomial()), _mm_andnot_ps(isSmall, exponential()));
    const __m128 signed_ = _mm_or_ps(y, _mm_and_ps(signBit, v.v));
    const __m128 nan = _mm_cmpunord_ps(v.v, v.v);
    return {_mm_or_ps(_mm_and_ps(nan, v.v), _mm_andnot_ps(nan, signed_))};
}

// Saturates n frames in place: x becomes tanhOf(gain * x) * makeup, four frames at a time,
// with the bits of one frame at a time.
inline void saturate(float* x, int n, float gain, float makeup)
{
    int i = 0;
    using simd::Float4;
    const Float4 g = Float4::fill(gain);
    const Float4 m = Float4::fill(makeup);
    for (; i + 4 <= n; i += 4)
        (tanhOf(g * Float4::load(x + i)) * m).store(x + i);
    for (; i < n; ++i)
        x[i] = tanhOf(gain * x[i]) * makeup;
}

} // namespace jorv::dsp
