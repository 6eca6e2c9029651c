// Two doubles handled as one value, for DSP code that runs the same double-precision step
// on two channels at once: one SSE2 register. As with Float4, every operation rounds
// exactly as the same scalar expression does, so code written with Double2 gives the same
// bits as its scalar form.
#pragma once

#include "jorv/dsp/Float4.h"

namespace jorv::dsp::simd {

struct Double2 {
    __m128d v;

    static Double2 fill(double x)
    {
        return {_mm_set1_pd(x)};
    }
    static Double2 of(double a, double b)
    {
        return {_mm_setr_pd(a, b)};
    }
    double lane0() const
    {
        return _mm_cvtsd_f64(v);
    }
    double lane1() const
    {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }

    friend Double2 operator+(Double2 a, Double2 b)
    {
        return {_mm_add_pd(a.v, b.v)};
    }
    friend Double2 operator-(Double2 a, Double2 b)
    {
        return {_mm_sub_pd(a.v, b.v)};
    }
    friend Double2 operator*(Double2 a, Double2 b)
    {
        return {_mm_mul_pd(a.v, b.v)};
    }
};

// Lanes 0 and 1 of a Float4 widened to double.
inline Double2 widenLow(Float4 a)
{
    return {_mm_cvtps_pd(a.v)};
}

// Both lanes rounded to float into lanes 0 and 1; lanes 2 and 3 are 0.
inline Float4 narrow(Double2 a)
{
    return {_mm_cvtpd_ps(a.v)};
}

} // namespace jorv::dsp::simd
