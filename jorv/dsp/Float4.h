// Four floats handled as one value, for DSP code that runs the same step over groups of
// four (lines, taps, channels): one SSE2 register. The program is built for x86-64, where
// SSE2 is always there. Every operation rounds exactly as the same scalar expression does
// (no fused multiply-add, no reassociation), so code written with Float4 gives the same bits
// as its scalar form. Int4, four int32 lanes, holds the integer steps that go with them
// (truncation, indices, exponent bits). Kernels use these types rather than intrinsics, so
// each operation is written, and checked against its scalar form, in one place.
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
    // p[0] in lane 0; lanes 1 to 3 are 0.
    static Float4 loadOne(const float* p)
    {
        return {_mm_load_ss(p)};
    }
    // p[0] and p[1] in lanes 0 and 1, and again in lanes 2 and 3.
    static Float4 loadPairTwice(const float* p)
    {
        return {_mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(p)))};
    }
    // A mask with every lane set.
    static Float4 fullMask()
    {
        return {_mm_castsi128_ps(_mm_set1_epi32(-1))};
    }
    void store(float* p) const
    {
        _mm_storeu_ps(p, v);
    }
    // To p, 16-byte aligned.
    void storeAligned(float* p) const
    {
        _mm_store_ps(p, v);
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

// std::sqrt lane by lane (correctly rounded, as the scalar one is).
inline Float4 squareRoot(Float4 a)
{
    return {_mm_sqrt_ps(a.v)};
}

// std::max(a, b) lane by lane: b where a < b, else a (so a NaN in b gives a).
inline Float4 maxOf(Float4 a, Float4 b)
{
    return {_mm_max_ps(b.v, a.v)};
}

// std::min(a, b) lane by lane: b where b < a, else a (so a NaN in b gives a).
inline Float4 minOf(Float4 a, Float4 b)
{
    return {_mm_min_ps(b.v, a.v)};
}

inline Float4 magnitude(Float4 a)
{
    return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
}

// The sign bit of each lane alone: -0 where it is set, else +0.
inline Float4 signOf(Float4 a)
{
    return {_mm_and_ps(a.v, _mm_set1_ps(-0.0f))};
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

// Set where a <= b does not hold: where a is the greater or either side is NaN.
inline Float4 notAtMost(Float4 a, Float4 b)
{
    return {_mm_cmpnle_ps(a.v, b.v)};
}

inline Float4 equalTo(Float4 a, Float4 b)
{
    return {_mm_cmpeq_ps(a.v, b.v)};
}

inline Float4 greaterThan(Float4 a, Float4 b)
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}

inline Float4 atLeast(Float4 a, Float4 b)
{
    return {_mm_cmpge_ps(a.v, b.v)};
}

// Set where the lane is NaN.
inline Float4 notANumber(Float4 a)
{
    return {_mm_cmpunord_ps(a.v, a.v)};
}

// Set where the lane is not NaN.
inline Float4 isNumber(Float4 a)
{
    return {_mm_cmpord_ps(a.v, a.v)};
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

// Each lane of a, cleared (+0) where the mask's lane is set.
inline Float4 clearWhere(Float4 mask, Float4 a)
{
    return {_mm_andnot_ps(mask.v, a.v)};
}

// The bits set in either lane: the union of two masks, or a mask's lanes where the other
// value is cleared.
inline Float4 eitherOf(Float4 a, Float4 b)
{
    return {_mm_or_ps(a.v, b.v)};
}

// Each lane of a with its bits flipped where those of `signs` are set: with lanes of +0 and
// -0 in `signs`, a negated where the lane holds -0.
inline Float4 flipSigns(Float4 a, Float4 signs)
{
    return {_mm_xor_ps(a.v, signs.v)};
}

// Each lane of y with the sign bit of s's lane added: std::copysign(y, s) for a y whose sign
// bit is clear.
inline Float4 withSignOf(Float4 y, Float4 s)
{
    return {_mm_or_ps(y.v, _mm_and_ps(_mm_set1_ps(-0.0f), s.v))};
}

// Each lane of y, negated where the lane of s has its sign bit set (-0 and NaNs included).
inline Float4 negatedWhereNegative(Float4 y, Float4 s)
{
    return {_mm_xor_ps(y.v, _mm_and_ps(_mm_set1_ps(-0.0f), s.v))};
}

// Lanes 0 and 1 of a, then p[0] and p[1].
inline Float4 withHighPair(Float4 a, const float* p)
{
    return {_mm_loadh_pi(a.v, reinterpret_cast<const __m64*>(p))};
}

// Lane 0 to p[0].
inline void storeOne(Float4 a, float* p)
{
    _mm_store_ss(p, a.v);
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

// Lanes A, B, C and D of a, in that order.
template <int A, int B, int C, int D> inline Float4 shuffled(Float4 a)
{
    static_assert(A >= 0 && A < 4 && B >= 0 && B < 4 && C >= 0 && C < 4 && D >= 0 && D < 4);
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(D, C, B, A))};
}

// Lanes 2 and 3 of a, then lanes 2 and 3 of b.
inline Float4 highHalves(Float4 a, Float4 b)
{
    return {_mm_movehl_ps(b.v, a.v)};
}

// Lanes A and B of a, then lanes C and D of b.
template <int A, int B, int C, int D> inline Float4 picked(Float4 a, Float4 b)
{
    static_assert(A >= 0 && A < 4 && B >= 0 && B < 4 && C >= 0 && C < 4 && D >= 0 && D < 4);
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(D, C, B, A))};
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

// Four int32 lanes: the integer steps of Float4 and Double2 code.
struct Int4 {
    __m128i v;

    static Int4 fill(std::int32_t x)
    {
        return {_mm_set1_epi32(x)};
    }
    static Int4 of(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    {
        return {_mm_setr_epi32(a, b, c, d)};
    }
    // Lanes 0 and 1 holding x as one 64-bit value, and lanes 2 and 3 likewise.
    static Int4 fillPairs(std::int64_t x)
    {
        return {_mm_set1_epi64x(x)};
    }
    static Int4 load(const std::int32_t* p)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    // The bits of four uint32 values, as they are.
    static Int4 load(const std::uint32_t* p)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    void store(std::int32_t* p) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    void store(std::uint32_t* p) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    // To p, 16-byte aligned.
    void storeAligned(std::int32_t* p) const
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    }

    // Wrapping, as the lanes' unsigned sums.
    friend Int4 operator+(Int4 a, Int4 b)
    {
        return {_mm_add_epi32(a.v, b.v)};
    }
    friend Int4 operator-(Int4 a, Int4 b)
    {
        return {_mm_sub_epi32(a.v, b.v)};
    }
    friend Int4 operator&(Int4 a, Int4 b)
    {
        return {_mm_and_si128(a.v, b.v)};
    }
    friend Int4 operator|(Int4 a, Int4 b)
    {
        return {_mm_or_si128(a.v, b.v)};
    }
    friend Int4 operator^(Int4 a, Int4 b)
    {
        return {_mm_xor_si128(a.v, b.v)};
    }
};

// One lane's value.
template <int Lane> inline std::int32_t lane(Int4 a)
{
    static_assert(Lane >= 0 && Lane < 4);
    if constexpr (Lane == 0)
        return _mm_cvtsi128_si32(a.v);
    else
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(a.v, _MM_SHUFFLE(0, 0, 0, Lane)));
}

// The low 16 bits of one lane, zero-extended.
template <int Lane> inline int low16(Int4 a)
{
    static_assert(Lane >= 0 && Lane < 4);
    return _mm_extract_epi16(a.v, 2 * Lane);
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline Int4 lowHalves(Int4 a, Int4 b)
{
    return {_mm_unpacklo_epi64(a.v, b.v)};
}

// Each lane shifted left by N bits, zeros shifted in.
template <int N> inline Int4 shiftedLeft(Int4 a)
{
    static_assert(N >= 0 && N < 32);
    return {_mm_slli_epi32(a.v, N)};
}

// Each lane shifted right by N bits as an unsigned value, zeros shifted in.
template <int N> inline Int4 shiftedRight(Int4 a)
{
    static_assert(N >= 0 && N < 32);
    return {_mm_srli_epi32(a.v, N)};
}

// Lanes 0 and 1 as one 64-bit value, and lanes 2 and 3 as another, each shifted left by N
// bits, zeros shifted in.
template <int N> inline Int4 shiftedLeftPairs(Int4 a)
{
    static_assert(N >= 0 && N < 64);
    return {_mm_slli_epi64(a.v, N)};
}

// The 64-bit sums of lanes 0 and 1 taken as one value, and of lanes 2 and 3 likewise.
inline Int4 addPairs(Int4 a, Int4 b)
{
    return {_mm_add_epi64(a.v, b.v)};
}

// Lanes 0 and 1 to p[0] and p[1].
inline void storeLowPair(Int4 a, std::int32_t* p)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), a.v);
}

// Lanes 2H and 2H + 1 as one 64-bit value, lane 2H in the low half.
template <int H> inline std::int64_t lanePair(Int4 a)
{
    static_assert(H == 0 || H == 1);
    if constexpr (H == 0)
        return _mm_cvtsi128_si64(a.v);
    else
        return _mm_cvtsi128_si64(_mm_unpackhi_epi64(a.v, a.v));
}

// Lane masks of signed comparisons: every bit of a lane set where the comparison holds,
// else clear.
inline Int4 greaterThan(Int4 a, Int4 b)
{
    return {_mm_cmpgt_epi32(a.v, b.v)};
}

inline Int4 lessThan(Int4 a, Int4 b)
{
    return {_mm_cmplt_epi32(a.v, b.v)};
}

// Each lane of a, cleared where the mask's lane is set.
inline Int4 clearWhere(Int4 mask, Int4 a)
{
    return {_mm_andnot_si128(mask.v, a.v)};
}

inline Int4 equalTo(Int4 a, Int4 b)
{
    return {_mm_cmpeq_epi32(a.v, b.v)};
}

// One bit per byte of a, byte 0 in bit 0: 0xffff for a mask with every lane set, 0 for one
// with none (as laneBits is for Float4, compared where it is used).
inline int byteBits(Int4 a)
{
    return _mm_movemask_epi8(a.v);
}

// The lanes of `yes` where the mask's lane is set, else those of `no`.
inline Int4 select(Int4 mask, Int4 yes, Int4 no)
{
    return {_mm_or_si128(_mm_and_si128(mask.v, yes.v), _mm_andnot_si128(mask.v, no.v))};
}

// Lanes A, B, C and D of a, in that order.
template <int A, int B, int C, int D> inline Int4 shuffled(Int4 a)
{
    static_assert(A >= 0 && A < 4 && B >= 0 && B < 4 && C >= 0 && C < 4 && D >= 0 && D < 4);
    return {_mm_shuffle_epi32(a.v, _MM_SHUFFLE(D, C, B, A))};
}

// Truncation toward zero, lane by lane (the values must fit).
inline Int4 truncated(Float4 a)
{
    return {_mm_cvttps_epi32(a.v)};
}

// Each lane converted to float (rounded to nearest where it has more than 24 bits).
inline Float4 toFloats(Int4 a)
{
    return {_mm_cvtepi32_ps(a.v)};
}

// The bit patterns of the lanes, as they are.
inline Int4 bitsOf(Float4 a)
{
    return {_mm_castps_si128(a.v)};
}

inline Float4 asFloats(Int4 bits)
{
    return {_mm_castsi128_ps(bits.v)};
}

// Rows to columns: afterwards a holds the first lanes of the four, b the second, and so on.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

inline void transpose(Int4& a, Int4& b, Int4& c, Int4& d)
{
    const __m128i ab0 = _mm_unpacklo_epi32(a.v, b.v);
    const __m128i ab1 = _mm_unpackhi_epi32(a.v, b.v);
    const __m128i cd0 = _mm_unpacklo_epi32(c.v, d.v);
    const __m128i cd1 = _mm_unpackhi_epi32(c.v, d.v);
    a.v = _mm_unpacklo_epi64(ab0, cd0);
    b.v = _mm_unpackhi_epi64(ab0, cd0);
    c.v = _mm_unpacklo_epi64(ab1, cd1);
    d.v = _mm_unpackhi_epi64(ab1, cd1);
}

} // namespace jorv::dsp::simd
