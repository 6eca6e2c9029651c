// Two doubles handled as one value, for DSP code that runs the same double-precision step
// on two channels at once. On x86-64 it is one SSE2 register; elsewhere two plain doubles.
// As with Float4, every operation rounds exactly as the same scalar expression does, so
// code written with Double2 gives the same bits as its scalar form on every machine.
#pragma once

#include "jorv/dsp/Float4.h"

namespace jorv::dsp::simd {

struct Double2 {
#if defined(JORV_FLOAT4_SSE2)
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
#else
    double v[2];

    static Double2 fill(double x)
    {
        return {{x, x}};
    }
    static Double2 of(double a, double b)
    {
        return {{a, b}};
    }
    double lane0() const
    {
        return v[0];
    }
    double lane1() const
    {
        return v[1];
    }

    friend Double2 operator+(Double2 a, Double2 b)
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}};
    }
    friend Double2 operator-(Double2 a, Double2 b)
    {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}};
    }
    friend Double2 operator*(Double2 a, Double2 b)
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}};
    }
#endif
};

// Lanes 0 and 1 of a Float4 widened to double.
inline Double2 widenLow(Float4 a)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_cvtps_pd(a.v)};
#else
    return {{static_cast<double>(a.v[0]), static_cast<double>(a.v[1])}};
#endif
}

// Both lanes rounded to float into lanes 0 and 1; lanes 2 and 3 are 0.
inline Float4 narrow(Double2 a)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_cvtpd_ps(a.v)};
#else
    return {{static_cast<float>(a.v[0]), static_cast<float>(a.v[1]), 0.0f, 0.0f}};
#endif
}

} // namespace jorv::dsp::simd
