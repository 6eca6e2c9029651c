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
    static Double2 load(const double* p)
    {
        return {_mm_loadu_pd(p)};
    }
    void store(double* p) const
    {
        _mm_storeu_pd(p, v);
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
    friend Double2 operator/(Double2 a, Double2 b)
    {
        return {_mm_div_pd(a.v, b.v)};
    }
};

// std::max(a, b) lane by lane: b where a < b, else a (so a NaN in b gives a).
inline Double2 maxOf(Double2 a, Double2 b)
{
    return {_mm_max_pd(b.v, a.v)};
}

// std::min(a, b) lane by lane: b where b < a, else a (so a NaN in b gives a).
inline Double2 minOf(Double2 a, Double2 b)
{
    return {_mm_min_pd(b.v, a.v)};
}

inline Double2 magnitude(Double2 a)
{
    return {_mm_and_pd(a.v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll)))};
}

// std::sqrt lane by lane (correctly rounded, as the scalar one is).
inline Double2 squareRoot(Double2 a)
{
    return {_mm_sqrt_pd(a.v)};
}

// Lane masks: every bit of a lane set where the comparison holds, else clear (false for a
// NaN on either side).
inline Double2 greaterThan(Double2 a, Double2 b)
{
    return {_mm_cmpgt_pd(a.v, b.v)};
}

inline Double2 lessThan(Double2 a, Double2 b)
{
    return {_mm_cmplt_pd(a.v, b.v)};
}

inline Double2 atLeast(Double2 a, Double2 b)
{
    return {_mm_cmpge_pd(a.v, b.v)};
}

inline Double2 atMost(Double2 a, Double2 b)
{
    return {_mm_cmple_pd(a.v, b.v)};
}

// The bits set in either lane: the union of two masks.
inline Double2 eitherOf(Double2 a, Double2 b)
{
    return {_mm_or_pd(a.v, b.v)};
}

// One bit per lane of a mask, lane 0 in bit 0.
inline int laneBits(Double2 mask)
{
    return _mm_movemask_pd(mask.v);
}

// The lanes of `yes` where the mask's lane is set, else those of `no`.
inline Double2 select(Double2 mask, Double2 yes, Double2 no)
{
    return {_mm_or_pd(_mm_and_pd(mask.v, yes.v), _mm_andnot_pd(mask.v, no.v))};
}

// Each lane of a with the mask's bits only.
inline Double2 keepWhere(Double2 mask, Double2 a)
{
    return {_mm_and_pd(mask.v, a.v)};
}

// Each lane of a with its bits flipped where those of `signs` are set: with lanes of +0 and
// -0 in `signs`, a negated where the lane holds -0.
inline Double2 flipSigns(Double2 a, Double2 signs)
{
    return {_mm_xor_pd(a.v, signs.v)};
}

// Lane 1, then lane 0.
inline Double2 swapped(Double2 a)
{
    return {_mm_shuffle_pd(a.v, a.v, 1)};
}

// Truncation toward zero to int32 in lanes 0 and 1 (the values must fit); lanes 2 and 3
// are 0.
inline Int4 truncated(Double2 a)
{
    return {_mm_cvttpd_epi32(a.v)};
}

// The bit patterns of the lanes, as they are.
inline Int4 bitsOf(Double2 a)
{
    return {_mm_castpd_si128(a.v)};
}

inline Double2 asDoubles(Int4 bits)
{
    return {_mm_castsi128_pd(bits.v)};
}

// Rounding to int32 in the current mode (to nearest, ties to even, unless changed) in lanes
// 0 and 1, as std::lrint does (the values must fit); lanes 2 and 3 are 0.
inline Int4 rounded(Double2 a)
{
    return {_mm_cvtpd_epi32(a.v)};
}

// Lane 0 rounded to int64 in the current mode, as std::llrint does (the value must fit).
inline std::int64_t roundedLane0(Double2 a)
{
    return _mm_cvtsd_si64(a.v);
}

// Lanes 0 and 1 of a as doubles (exactly).
inline Double2 toDoubles(Int4 a)
{
    return {_mm_cvtepi32_pd(a.v)};
}

// std::floor lane by lane for values within int32: the truncation, one less where it is
// above the value. Unlike std::floor it gives +0 for -0.
inline Double2 floorOf(Double2 a)
{
    const Double2 whole = toDoubles(truncated(a));
    return whole - keepWhere(greaterThan(whole, a), Double2::fill(1.0));
}

// The bits of the two lanes as four float lanes, as they are: a lane mask becomes two float
// lane masks.
inline Float4 asFloats(Double2 a)
{
    return {_mm_castpd_ps(a.v)};
}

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
