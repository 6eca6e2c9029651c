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
    using namespace simd;
    const Float4 a = magnitude(v);
    const auto polynomial = [a] {
        const Float4 z = a * a;
        Float4 p = Float4::fill(kPoly[0]);
        for (int i = 1; i < 5; ++i)
            p = p * z + Float4::fill(kPoly[i]);
        return p * z * a + a;
    };
    const auto exponential = [a] {
        const Float4 one = Float4::fill(1.0f);
        const Float4 e = expOf(a + a);
        return one - Float4::fill(2.0f) / (e + one);
    };
    // Each form only where some lane takes it (a NaN lane takes the exponential one).
    const Float4 isSmall = lessThan(a, Float4::fill(kPolyEnd));
    const int smallLanes = laneBits(isSmall);
    Float4 y;
    if (smallLanes == 0xf)
        y = polynomial();
    else if (smallLanes == 0)
        y = exponential();
    else
        y = select(isSmall, polynomial(), exponential());
    return select(notANumber(v), v, withSignOf(y, v));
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
