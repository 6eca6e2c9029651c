// The read kernel and the weighted sums of bandLimitedRead.
//
// A read weighs up to 89 source frames. Each weight is the kernel table linearly
// interpolated at the tap's distance from the position; those lookups cannot be turned
// into contiguous loads, so they are the cost that matters. The sums therefore run in
// blocks of eight taps: distances, table places and fractions for eight taps at once, the
// eight table pairs fetched with plain loads, and the products summed over contiguous
// source frames. With AVX2 one register holds a block, otherwise two SSE2 registers do;
// lane u of a block always holds tap 8i + u and the eight lanes are added up in one fixed
// order, so every machine and both forms of the read give the same bits.
#include "jorv/dsp/Resample.h"

#include <algorithm>
#include <numbers>

#if defined(__x86_64__) || defined(_M_X64)
#define JORV_BAND_LIMIT_X86 1
#include "jorv/dsp/Float4.h"

#include <immintrin.h>
#endif

namespace jorv::dsp {

using detail::BandLimitPath;
using detail::BandLimitSpan;

namespace {

constexpr double kReadBeta = 5.65326;
constexpr int kLanes = 8;
constexpr auto kTableEnd = static_cast<float>(kBandLimitTableSize - 1);

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Entry k of the table with the step to entry k + 1 beside it, so that one 64-bit load
// serves a tap; the last entry is flat, so a tap at the table's end needs no clamp.
struct Segment {
    float value;
    float slope;
};

struct ReadKernel {
    float v[kBandLimitTableSize];
    Segment segments[kBandLimitTableSize];
    bool avx2 = false;
    detail::BandLimitPath path = detail::BandLimitPath::Plain;

    ReadKernel()
    {
        const double norm = detail::besselI0(kReadBeta);
        const double last = kBandLimitTableSize - 1;
        for (int j = 0; j < kBandLimitTableSize; ++j) {
            const double f = j / last;
            const double window = detail::besselI0(kReadBeta * std::sqrt(std::max(0.0, 1.0 - f * f))) / norm;
            v[j] = static_cast<float>(sinc(kBandLimitLobes * f) * window);
        }
        for (int k = 0; k + 1 < kBandLimitTableSize; ++k)
            segments[k] = {v[k], static_cast<float>(static_cast<double>(v[k + 1]) - v[k])};
        segments[kBandLimitTableSize - 1] = {v[kBandLimitTableSize - 1], 0.0f};
#if defined(JORV_BAND_LIMIT_X86) && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2");
#endif
#if defined(JORV_BAND_LIMIT_X86)
        path = avx2 ? detail::BandLimitPath::Avx2 : detail::BandLimitPath::Sse2;
#endif
    }
};

const ReadKernel& readKernel()
{
    static const ReadKernel kernel;
    return kernel;
}

// The read kernel is built while the program starts, never on the audio thread.
[[maybe_unused]] const float* const kReadKernelAtStartup = bandLimitTable();

// What a read adds up. Lane u of the blocks holds the taps 8i + u; the lanes are added
// pairwise in one fixed order: ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)).
struct Totals {
    float left;
    float right;
    float weights;
};

// One read's taps, differences taken from the reference frames. Blocks start at 0, 8,
// 16 ...; a last partial block is taken as the eight taps ending at the last one, with the
// lanes the whole blocks already hold (and, for fewer than eight taps, the padding)
// weighted 0.
struct Taps {
    const float* left;
    const float* right;
    int n;
    int whole; // taps in whole blocks
    int last; // start of the last, partial block (when whole < n)
    float refLeft;
    float refRight;
    float offset; // distance of the centre tap, below one frame
    float scale; // table entries per frame of distance
    int centre;
};

// The weight of one tap at `fromCentre` taps from the centre tap.
inline float tapWeight(const Taps& t, const Segment* segments, float fromCentre)
{
    const float x = std::min(kTableEnd, std::abs(t.offset + fromCentre) * t.scale);
    const int entry = static_cast<int>(x);
    const Segment& s = segments[entry];
    return s.value + (x - static_cast<float>(entry)) * s.slope;
}

Totals sumPlain(const Taps& t, const Segment* segments)
{
    float left[kLanes] = {}, right[kLanes] = {}, weights[kLanes] = {};
    const auto block = [&](int j, bool partial) {
        for (int u = 0; u < kLanes; ++u) {
            float w = tapWeight(t, segments, static_cast<float>(j + u - t.centre));
            if (partial && (j + u < t.whole || j + u >= t.n))
                w = 0.0f;
            left[u] += w * (t.left[j + u] - t.refLeft);
            right[u] += w * (t.right[j + u] - t.refRight);
            weights[u] += w;
        }
    };
    for (int j = 0; j < t.whole; j += kLanes)
        block(j, false);
    if (t.whole < t.n)
        block(t.last, true);
    const auto total = [](const float(&lanes)[kLanes]) {
        return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    };
    return {total(left), total(right), total(weights)};
}

#if defined(JORV_BAND_LIMIT_X86)

using simd::Float4;
using simd::Int4;

// The (value, slope) pairs of two table places, the places packed into 64 bits as the
// truncation leaves them (the first in the low half), fetched with plain loads.
inline Float4 tablePairs(const Segment* segments, std::uint64_t entries)
{
    const Float4 first = Float4::loadPair(reinterpret_cast<const float*>(segments + (entries & 0xffffffffu)));
    return simd::withHighPair(first, reinterpret_cast<const float*>(segments + (entries >> 32)));
}

// Four taps' weights: distances to table places and fractions, then two (value, slope)
// pairs per 64-bit half of the table places.
inline Float4 weights4(Float4 fromCentre, Float4 offset, Float4 scale, const Segment* segments)
{
    const Float4 x = simd::minOf(Float4::fill(kTableEnd), simd::magnitude(offset + fromCentre) * scale);
    const Int4 entry = simd::truncated(x);
    const Float4 fraction = x - simd::toFloats(entry);
    const Float4 a = tablePairs(segments, static_cast<std::uint64_t>(simd::lanePair<0>(entry)));
    const Float4 b = tablePairs(segments, static_cast<std::uint64_t>(simd::lanePair<1>(entry)));
    return simd::evenLanes(a, b) + fraction * simd::oddLanes(a, b);
}

// Lanes of the last, partial block that count: taps at or past `whole` and before `n`.
inline Float4 keepMask4(const Taps& t, int j)
{
    const Int4 tap = Int4::fill(j) + Int4::of(0, 1, 2, 3);
    return simd::asFloats(
        simd::clearWhere(simd::lessThan(tap, Int4::fill(t.whole)), simd::lessThan(tap, Int4::fill(t.n))));
}

// Lanes 0-3 and 4-7 of the eight, added up in the fixed order.
inline float total(Float4 low, Float4 high)
{
    const Float4 pairs = low + high; // 0 + 4, 1 + 5, 2 + 6, 3 + 7
    const Float4 sums = pairs + simd::shuffled<1, 0, 3, 2>(pairs);
    return simd::lane<0>(sums + simd::highHalf(sums));
}

Totals sumSse2(const Taps& t, const Segment* segments)
{
    const Float4 offset = Float4::fill(t.offset);
    const Float4 scale = Float4::fill(t.scale);
    const Float4 refL = Float4::fill(t.refLeft);
    const Float4 refR = Float4::fill(t.refRight);
    const Float4 steps = Float4::of(0.0f, 1.0f, 2.0f, 3.0f);
    const Float4 four = Float4::fill(4.0f);
    const float* left = t.left;
    const float* right = t.right;
    // Lanes 0-3 and 4-7 of each block of eight.
    Float4 accL0 = Float4::fill(0.0f), accR0 = Float4::fill(0.0f), accW0 = Float4::fill(0.0f);
    Float4 accL1 = Float4::fill(0.0f), accR1 = Float4::fill(0.0f), accW1 = Float4::fill(0.0f);
    const auto add = [&](int j, Float4 w0, Float4 w1) {
        accL0 = accL0 + w0 * (Float4::load(left + j) - refL);
        accR0 = accR0 + w0 * (Float4::load(right + j) - refR);
        accW0 = accW0 + w0;
        accL1 = accL1 + w1 * (Float4::load(left + j + 4) - refL);
        accR1 = accR1 + w1 * (Float4::load(right + j + 4) - refR);
        accW1 = accW1 + w1;
    };

    Float4 at = Float4::fill(static_cast<float>(-t.centre)) + steps;
    for (int j = 0; j < t.whole; j += kLanes) {
        const Float4 w0 = weights4(at, offset, scale, segments);
        at = at + four;
        const Float4 w1 = weights4(at, offset, scale, segments);
        at = at + four;
        add(j, w0, w1);
    }
    if (t.whole < t.n) {
        const int j = t.last;
        at = Float4::fill(static_cast<float>(j - t.centre)) + steps;
        const Float4 w0 = simd::keepWhere(keepMask4(t, j), weights4(at, offset, scale, segments));
        at = at + four;
        const Float4 w1 = simd::keepWhere(keepMask4(t, j + 4), weights4(at, offset, scale, segments));
        add(j, w0, w1);
    }
    return {total(accL0, accL1), total(accR0, accR1), total(accW0, accW1)};
}

// The AVX2 form keeps its own intrinsics: eight float lanes and the 256-bit integer steps
// for them are needed by no other kernel (the EQ stack's 256-bit bells take doubles).
#if defined(__GNUC__) || defined(__clang__)
#define JORV_BAND_LIMIT_AVX2 1

#define JORV_AVX2 __attribute__((target("avx2")))

JORV_AVX2 inline __m128 pairs2(const Segment* segments, std::uint64_t entries)
{
    return tablePairs(segments, entries).v;
}

// Eight taps' weights, as weights4 does four.
JORV_AVX2 inline __m256 weights8(__m256 fromCentre, __m256 offset, __m256 scale, const Segment* segments)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 x = _mm256_min_ps(
        _mm256_mul_ps(_mm256_and_ps(_mm256_add_ps(offset, fromCentre), magnitude), scale), _mm256_set1_ps(kTableEnd));
    const __m256i entry = _mm256_cvttps_epi32(x);
    const __m256 fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(entry));
    const __m128i lower = _mm256_castsi256_si128(entry);
    const __m128i upper = _mm256_extracti128_si256(entry, 1);
    const __m256 a = _mm256_insertf128_ps(
        _mm256_castps128_ps256(pairs2(segments, static_cast<std::uint64_t>(_mm_cvtsi128_si64(lower)))),
        pairs2(segments, static_cast<std::uint64_t>(_mm_cvtsi128_si64(upper))), 1);
    const __m256 b = _mm256_insertf128_ps(
        _mm256_castps128_ps256(pairs2(segments, static_cast<std::uint64_t>(_mm_extract_epi64(lower, 1)))),
        pairs2(segments, static_cast<std::uint64_t>(_mm_extract_epi64(upper, 1))), 1);
    const __m256 value = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 slope = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(value, _mm256_mul_ps(fraction, slope));
}

// The same arithmetic as sumSse2, eight lanes to a register. No FMA: fused products would
// round differently from the SSE2 path.
JORV_AVX2 inline float total(__m256 lanes)
{
    return total(Float4 {_mm256_castps256_ps128(lanes)}, Float4 {_mm256_extractf128_ps(lanes, 1)});
}

JORV_AVX2 Totals sumAvx2(const Taps& t, const Segment* segments)
{
    const __m256 offset = _mm256_set1_ps(t.offset);
    const __m256 scale = _mm256_set1_ps(t.scale);
    const __m256 refL = _mm256_set1_ps(t.refLeft);
    const __m256 refR = _mm256_set1_ps(t.refRight);
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 eight = _mm256_set1_ps(8.0f);
    __m256 accL = _mm256_setzero_ps(), accR = _mm256_setzero_ps(), accW = _mm256_setzero_ps();

    __m256 at = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(-t.centre)), steps);
    for (int j = 0; j < t.whole; j += kLanes) {
        const __m256 w = weights8(at, offset, scale, segments);
        accL = _mm256_add_ps(accL, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(t.left + j), refL)));
        accR = _mm256_add_ps(accR, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(t.right + j), refR)));
        accW = _mm256_add_ps(accW, w);
        at = _mm256_add_ps(at, eight);
    }
    if (t.whole < t.n) {
        const int j = t.last;
        const __m256i tap = _mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i keep = _mm256_andnot_si256(
            _mm256_cmpgt_epi32(_mm256_set1_epi32(t.whole), tap), _mm256_cmpgt_epi32(_mm256_set1_epi32(t.n), tap));
        const __m256 w = _mm256_and_ps(
            weights8(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(j - t.centre)), steps), offset, scale, segments),
            _mm256_castsi256_ps(keep));
        accL = _mm256_add_ps(accL, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(t.left + j), refL)));
        accR = _mm256_add_ps(accR, _mm256_mul_ps(w, _mm256_sub_ps(_mm256_loadu_ps(t.right + j), refR)));
        accW = _mm256_add_ps(accW, w);
    }
    return {total(accL), total(accR), total(accW)};
}
#endif

#endif

// The read on one path: the taps laid out, summed, normalised.
detail::BandLimitFrame sumOn(BandLimitPath path, const BandLimitSpan& span, const float* left, const float* right)
{
    const ReadKernel& kernel = readKernel();
    Taps t;
    t.n = span.taps;
    t.centre = span.taps / 2;
    t.offset = span.centreOffset;
    t.scale = span.tableScale;
    // The sums run over the differences from the centre frame: a constant signal leaves
    // nothing to sum and comes back bit-exact, and single-precision sums of differences
    // keep the error far below the signal.
    t.refLeft = left[t.centre];
    t.refRight = right[t.centre];

    // Fewer than eight taps (only at ratios below 0.37) are padded with silence.
    float padLeft[kLanes], padRight[kLanes];
    if (t.n < kLanes) [[unlikely]] {
        std::fill(std::copy(left, left + t.n, padLeft), padLeft + kLanes, 0.0f);
        std::fill(std::copy(right, right + t.n, padRight), padRight + kLanes, 0.0f);
        left = padLeft;
        right = padRight;
    }
    t.left = left;
    t.right = right;
    t.whole = t.n & ~(kLanes - 1);
    t.last = std::max(0, t.n - kLanes);

    Totals sums;
    switch (path) {
#if defined(JORV_BAND_LIMIT_AVX2)
    case BandLimitPath::Avx2:
        sums = sumAvx2(t, kernel.segments);
        break;
#endif
#if defined(JORV_BAND_LIMIT_X86)
    case BandLimitPath::Sse2:
        sums = sumSse2(t, kernel.segments);
        break;
#endif
    default:
        sums = sumPlain(t, kernel.segments);
        break;
    }

    if (!(sums.weights > 0.0f))
        return {};
    const float l = t.refLeft + sums.left / sums.weights;
    const float r = t.refRight + sums.right / sums.weights;
    if (!std::isfinite(l) || !std::isfinite(r))
        return {};
    return {l, r};
}

} // namespace

const float* bandLimitTable()
{
    return readKernel().v;
}

namespace detail {

bool bandLimitPathAvailable(BandLimitPath path)
{
    switch (path) {
    case BandLimitPath::Plain:
        return true;
    case BandLimitPath::Sse2:
#if defined(JORV_BAND_LIMIT_X86)
        return true;
#else
        return false;
#endif
    case BandLimitPath::Avx2:
#if defined(JORV_BAND_LIMIT_AVX2)
        return readKernel().avx2;
#else
        return false;
#endif
    }
    return false;
}

BandLimitFrame bandLimitSumOn(BandLimitPath path, const BandLimitSpan& span, const float* left, const float* right)
{
    if (!bandLimitPathAvailable(path))
        return {};
    return sumOn(path, span, left, right);
}

BandLimitFrame bandLimitSum(const BandLimitSpan& span, const float* left, const float* right)
{
    return sumOn(readKernel().path, span, left, right);
}

} // namespace detail

} // namespace jorv::dsp
