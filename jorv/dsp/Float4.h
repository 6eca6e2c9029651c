// Four floats handled as one value, for DSP code that runs the same step over groups of
// four (lines, taps, channels): one SSE2 register. The program is built for x86-64, where
// SSE2 is always there, and the vector code around it uses SSE2 intrinsics directly. Every
// operation rounds exactly as the same scalar expression does (no fused multiply-add, no
// reassociation), so code written with Float4 gives the same bits as its scalar form.
#pragma once

#include <cmath>
#include <cstdint>

#if !defined(__SSE2__) && !defined(_M_X64)
#error "Float4 needs SSE2: build for x86-64"
#endif
#include <emmintrin.h>

// Nothing chooses between SSE2 and plain code: code that still tests for SSE2 through this
// name stops the build rather than quietly losing its vector path.
#pragma GCC poison JORV_FLOAT4_SSE2

namespace jorv::dsp::simd {

struct Float4 {
    __m128 v;

    static Float4 load(const float* p)
    {
        return {_mm_loadu_ps(p)};
    }
    static Float4 fill(float x)
    {
        return {_mm_set1_ps(x)};
    }
    static Float4 of(float a, float b, float c, float d)
    {
        return {_mm_setr_ps(a, b, c, d)};
    }
    // Each lane converted from an int32.
    static Float4 fromInts(const std::int32_t* p)
    {
        return {_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    // p[0] and p[1] in lanes 0 and 1; lanes 2 and 3 are 0.
    static Float4 loadPair(const float* p)
    {
        return {_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))};
    }
    void store(float* p) const
    {
        _mm_storeu_ps(p, v);
    }

    friend Float4 operator+(Float4 a, Float4 b)
    {
        return {_mm_add_ps(a.v, b.v)};
    }
    friend Float4 operator-(Float4 a, Float4 b)
    {
        return {_mm_sub_ps(a.v, b.v)};
    }
    friend Float4 operator*(Float4 a, Float4 b)
    {
        return {_mm_mul_ps(a.v, b.v)};
    }
    friend Float4 operator*(Float4 a, float b)
    {
        return {_mm_mul_ps(a.v, _mm_set1_ps(b))};
    }
    friend Float4 operator*(float a, Float4 b)
    {
        return {_mm_mul_ps(_mm_set1_ps(a), b.v)};
    }
    friend Float4 operator/(Float4 a, Float4 b)
    {
        return {_mm_div_ps(a.v, b.v)};
    }
};

// std::max(a, b) lane by lane: b where a < b, else a (so a NaN in b gives a).
inline Float4 maxOf(Float4 a, Float4 b)
{
    return {_mm_max_ps(b.v, a.v)};
}

inline Float4 magnitude(Float4 a)
{
    return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline Float4 lowHalves(Float4 a, Float4 b)
{
    return {_mm_movelh_ps(a.v, b.v)};
}

// Lane masks: every bit of a lane set where the comparison holds, else clear (false for a
// NaN on either side).
inline Float4 lessThan(Float4 a, Float4 b)
{
    return {_mm_cmplt_ps(a.v, b.v)};
}

inline Float4 atMost(Float4 a, Float4 b)
{
    return {_mm_cmple_ps(a.v, b.v)};
}

inline Float4 equalTo(Float4 a, Float4 b)
{
    return {_mm_cmpeq_ps(a.v, b.v)};
}

// Set where the lane is NaN.
inline Float4 notANumber(Float4 a)
{
    return {_mm_cmpunord_ps(a.v, a.v)};
}

// One bit per lane of a mask, lane 0 in bit 0.
inline int laneBits(Float4 mask)
{
    return _mm_movemask_ps(mask.v);
}

// Whether every lane of a mask (lessThan and the like) is set.
inline bool allSet(Float4 mask)
{
    return laneBits(mask) == 0xf;
}

// The lanes of `yes` where the mask's lane is set, else those of `no`.
inline Float4 select(Float4 mask, Float4 yes, Float4 no)
{
    return {_mm_or_ps(_mm_and_ps(mask.v, yes.v), _mm_andnot_ps(mask.v, no.v))};
}

// Each lane of a with the mask's bits only (a mask from lessThan and the like).
inline Float4 keepWhere(Float4 mask, Float4 a)
{
    return {_mm_and_ps(mask.v, a.v)};
}

// Each lane of y, negated where the lane of s has its sign bit set (-0 and NaNs included).
inline Float4 negatedWhereNegative(Float4 y, Float4 s)
{
    return {_mm_xor_ps(y.v, _mm_and_ps(_mm_set1_ps(-0.0f), s.v))};
}

// Lanes 0 and 1 to p[0] and p[1].
inline void storeLowPair(Float4 a, float* p)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), a.v);
}

// One lane's value.
template <int Lane> inline float lane(Float4 a)
{
    static_assert(Lane >= 0 && Lane < 4);
    if constexpr (Lane == 0)
        return _mm_cvtss_f32(a.v);
    else
        return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 2, 0, Lane)));
}

// Lanes 0 and 2 of a, then lanes 0 and 2 of b: the left sides of four left/right pairs.
inline Float4 evenLanes(Float4 a, Float4 b)
{
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))};
}

// Lanes 1 and 3 of a, then lanes 1 and 3 of b: the right sides.
inline Float4 oddLanes(Float4 a, Float4 b)
{
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Lanes 0 of a and b, then lanes 1 of a and b.
inline Float4 interleaveLow(Float4 a, Float4 b)
{
    return {_mm_unpacklo_ps(a.v, b.v)};
}

// Lanes 2 of a and b, then lanes 3 of a and b.
inline Float4 interleaveHigh(Float4 a, Float4 b)
{
    return {_mm_unpackhi_ps(a.v, b.v)};
}

// Lanes 2 and 3 of a, twice.
inline Float4 highHalf(Float4 a)
{
    return {_mm_movehl_ps(a.v, a.v)};
}

// Lanes 2 and 3 of a, then lanes 0 and 1 of b.
inline Float4 highThenLow(Float4 a, Float4 b)
{
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(1, 0, 3, 2))};
}

// Lanes 0 and 1 from `now` where `low`, else from `was`; lanes 2 and 3 likewise by `high`.
inline Float4 pickHalves(bool low, bool high, Float4 now, Float4 was)
{
    const __m128 m = _mm_castsi128_ps(_mm_setr_epi32(-int {low}, -int {low}, -int {high}, -int {high}));
    return {_mm_or_ps(_mm_and_ps(m, now.v), _mm_andnot_ps(m, was.v))};
}

// Truncation toward zero to int32, lane by lane (the values must fit).
inline void truncate(Float4 a, std::int32_t* out)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(a.v));
}

// Rows to columns: afterwards a holds the first lanes of the four, b the second, and so on.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

} // namespace jorv::dsp::simd
