// Four floats handled as one value, for DSP code that runs the same step over groups of
// four (lines, taps, channels). On x86-64 it is one SSE2 register; elsewhere four plain
// floats. Every operation rounds exactly as the same scalar expression does (no fused
// multiply-add, no reassociation), so code written with Float4 gives the same bits as its
// scalar form on every machine.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define JORV_FLOAT4_SSE2 1
#include <emmintrin.h>
#endif

namespace jorv::dsp::simd {

struct Float4 {
#if defined(JORV_FLOAT4_SSE2)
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
#else
    float v[4];

    static Float4 load(const float* p)
    {
        return {{p[0], p[1], p[2], p[3]}};
    }
    static Float4 fill(float x)
    {
        return {{x, x, x, x}};
    }
    static Float4 of(float a, float b, float c, float d)
    {
        return {{a, b, c, d}};
    }
    static Float4 fromInts(const std::int32_t* p)
    {
        return {
            {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])}};
    }
    void store(float* p) const
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    template <class Op> static Float4 map(Float4 a, Float4 b, Op op)
    {
        return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
    }
    friend Float4 operator+(Float4 a, Float4 b)
    {
        return map(a, b, [](float x, float y) { return x + y; });
    }
    friend Float4 operator-(Float4 a, Float4 b)
    {
        return map(a, b, [](float x, float y) { return x - y; });
    }
    friend Float4 operator*(Float4 a, Float4 b)
    {
        return map(a, b, [](float x, float y) { return x * y; });
    }
    friend Float4 operator*(Float4 a, float b)
    {
        return a * fill(b);
    }
    friend Float4 operator*(float a, Float4 b)
    {
        return fill(a) * b;
    }
#endif
};

// std::max(a, b) lane by lane: b where a < b, else a (so a NaN in b gives a).
inline Float4 maxOf(Float4 a, Float4 b)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_max_ps(b.v, a.v)};
#else
    return Float4::map(a, b, [](float x, float y) { return x < y ? y : x; });
#endif
}

inline Float4 magnitude(Float4 a)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
#else
    return Float4::map(a, a, [](float x, float) { return std::fabs(x); });
#endif
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline Float4 lowHalves(Float4 a, Float4 b)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_movelh_ps(a.v, b.v)};
#else
    return Float4::of(a.v[0], a.v[1], b.v[0], b.v[1]);
#endif
}

// Lanes 2 and 3 of a, then lanes 0 and 1 of b.
inline Float4 highThenLow(Float4 a, Float4 b)
{
#if defined(JORV_FLOAT4_SSE2)
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(1, 0, 3, 2))};
#else
    return Float4::of(a.v[2], a.v[3], b.v[0], b.v[1]);
#endif
}

// Lanes 0 and 1 from `now` where `low`, else from `was`; lanes 2 and 3 likewise by `high`.
inline Float4 pickHalves(bool low, bool high, Float4 now, Float4 was)
{
#if defined(JORV_FLOAT4_SSE2)
    const __m128 m = _mm_castsi128_ps(_mm_setr_epi32(-int {low}, -int {low}, -int {high}, -int {high}));
    return {_mm_or_ps(_mm_and_ps(m, now.v), _mm_andnot_ps(m, was.v))};
#else
    return Float4::of(
        low ? now.v[0] : was.v[0], low ? now.v[1] : was.v[1], high ? now.v[2] : was.v[2], high ? now.v[3] : was.v[3]);
#endif
}

// Truncation toward zero to int32, lane by lane (the values must fit).
inline void truncate(Float4 a, std::int32_t* out)
{
#if defined(JORV_FLOAT4_SSE2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(a.v));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::int32_t>(a.v[i]);
#endif
}

// Rows to columns: afterwards a holds the first lanes of the four, b the second, and so on.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
#if defined(JORV_FLOAT4_SSE2)
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
#else
    const Float4 r[4] = {a, b, c, d};
    a = {{r[0].v[0], r[1].v[0], r[2].v[0], r[3].v[0]}};
    b = {{r[0].v[1], r[1].v[1], r[2].v[1], r[3].v[1]}};
    c = {{r[0].v[2], r[1].v[2], r[2].v[2], r[3].v[2]}};
    d = {{r[0].v[3], r[1].v[3], r[2].v[3], r[3].v[3]}};
#endif
}

} // namespace jorv::dsp::simd
