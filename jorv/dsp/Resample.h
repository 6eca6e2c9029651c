// Windowed-sinc interpolation: a real-time stereo read for playback faster than a
// sample's own rate, and an offline band-limited sample-rate converter.
//
// Both kernels are tabulated once per process. The read kernel is built during static
// initialisation, so the audio thread only ever reads it; the converter's kernel is
// built on first use by whichever thread converts first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jorv::dsp {

// Callers switch from cheap interpolation to bandLimitedRead when they step through the
// source faster than this (three semitones up, 2^(1/4) source frames per output frame).
inline constexpr double kBandLimitedReadThreshold = 1.189207115002721;

// The read kernel: kBandLimitTableSize floats covering kBandLimitLobes zero crossings.
inline constexpr int kBandLimitTableSize = 4097;
inline constexpr int kBandLimitLobes = 11;
// Above this ratio the read kernel stops widening, so the cost per frame stays bounded.
inline constexpr double kBandLimitMaxRatio = 4.0;

// The kBandLimitTableSize entries of the read kernel (a Kaiser-windowed sinc); never null.
const float* bandLimitTable();

namespace detail {

// Taps of the widest read: 2 * 11 * 4 + 1.
inline constexpr int kBandLimitMaxTaps = 2 * kBandLimitLobes * static_cast<int>(kBandLimitMaxRatio) + 1;

// Which source frames one read weighs, and where they fall on the kernel.
struct BandLimitSpan {
    std::int64_t firstTap = 0; // ceil(position - w)
    int taps = 0; // floor(position + w) - firstTap + 1, 1 ... kBandLimitMaxTaps
    float centreOffset = 0.0f; // tap firstTap + taps / 2 minus the position (below one frame)
    float tableScale = 0.0f; // kernel-table entries per frame of distance
};

// floor and ceil straight to an integer, for |x| < 2^62.
inline std::int64_t floorToInt64(double x)
{
    const auto i = static_cast<std::int64_t>(x);
    return i - (static_cast<double>(i) > x ? 1 : 0);
}

inline std::int64_t ceilToInt64(double x)
{
    const auto i = static_cast<std::int64_t>(x);
    return i + (static_cast<double>(i) < x ? 1 : 0);
}

// The span of a read at `position` and `ratio`; false when the read gives silence: a NaN
// or infinite position, a ratio that is NaN or not above 0, no tap at all (a tiny ratio
// between two frames), or a position so far out (beyond 2^55) that a double no longer
// tells neighbouring frames apart.
inline bool bandLimitSpan(double position, double ratio, BandLimitSpan& span)
{
    if (!(ratio > 0.0) || !(std::abs(position) < 4.611686018427388e18))
        return false;
    const double w = kBandLimitLobes * std::min(kBandLimitMaxRatio, ratio);
    const std::int64_t firstTap = ceilToInt64(position - w);
    const std::int64_t taps = floorToInt64(position + w) - firstTap + 1;
    if (taps < 1 || taps > kBandLimitMaxTaps)
        return false;
    span.firstTap = firstTap;
    span.taps = static_cast<int>(taps);
    span.centreOffset = static_cast<float>(static_cast<double>(firstTap + taps / 2) - position);
    span.tableScale = static_cast<float>((kBandLimitTableSize - 1) / w);
    return true;
}

// One stereo frame of a read. Returned by value, so that a caller's outputs never have
// their address taken and can stay in registers around the call.
struct BandLimitFrame {
    float left = 0.0f;
    float right = 0.0f;
};

// The ways bandLimitSum can run: the same lanes, the same order and the same bits on each.
// The fastest the machine offers is chosen at start-up; tests compare them all.
enum class BandLimitPath { Plain, Sse2, Avx2 };
bool bandLimitPathAvailable(BandLimitPath path);
BandLimitFrame bandLimitSumOn(BandLimitPath path, const BandLimitSpan& span, const float* left, const float* right);

// The normalised weighted sums over span.taps frames of `left` and `right` (element 0 is
// tap span.firstTap); 0 for a non-finite result. Contiguous frames in, no per-tap branch.
BandLimitFrame bandLimitSum(const BandLimitSpan& span, const float* left, const float* right);

} // namespace detail

// One stereo frame at fractional `position` (absolute source frames) for a playback
// `ratio` (source frames per output frame). `reader(std::int64_t index, float& left,
// float& right)` yields the source frame at an absolute index; it is asked for every
// index from ceil(position - w) to floor(position + w), w = 11 * min(4, ratio), in rising
// order and nothing else. The low-pass follows the ratio (cut-off at the source's Nyquist /
// ratio, up to a ratio of 4) and the weights are normalised, so 0 Hz passes at exactly unity.
// Outputs are 0 for a NaN or infinite position, a ratio that is NaN or not above 0, or a non-finite
// result. Allocation-free: safe on the audio thread. Gives exactly what the array form
// gives over the same samples: the frames are gathered first, then summed alike.
template <class Reader>
void bandLimitedRead(Reader&& reader, double position, double ratio, float& outLeft, float& outRight)
{
    detail::BandLimitSpan span;
    if (!detail::bandLimitSpan(position, ratio, span)) {
        outLeft = 0.0f;
        outRight = 0.0f;
        return;
    }
    float left[detail::kBandLimitMaxTaps];
    float right[detail::kBandLimitMaxTaps];
    for (int j = 0; j < span.taps; ++j) {
        float l = 0.0f, r = 0.0f;
        reader(span.firstTap + j, l, r);
        left[j] = l;
        right[j] = r;
    }
    const detail::BandLimitFrame frame = detail::bandLimitSum(span, left, right);
    outLeft = frame.left;
    outRight = frame.right;
}

// bandLimitedRead over two arrays whose element 0 is the absolute index `first`. The
// caller guarantees that every tap index (see above) lies inside both arrays; the sums
// then run straight over the arrays.
inline void bandLimitedReadPlain(const float* left, const float* right, std::int64_t first, double position,
    double ratio, float& outLeft, float& outRight)
{
    detail::BandLimitSpan span;
    if (left == nullptr || right == nullptr || !detail::bandLimitSpan(position, ratio, span)) {
        outLeft = 0.0f;
        outRight = 0.0f;
        return;
    }
    const std::int64_t offset = span.firstTap - first;
    const detail::BandLimitFrame frame = detail::bandLimitSum(span, left + offset, right + offset);
    outLeft = frame.left;
    outRight = frame.right;
}

// The same read for callers that hold the two channel arrays directly.
inline void bandLimitedRead(const float* left, const float* right, std::int64_t first, double position, double ratio,
    float& outLeft, float& outRight)
{
    bandLimitedReadPlain(left, right, first, position, ratio, outLeft, outRight);
}

// How many source samples on each side of an output sample the converter reads:
// 16 / (0.95 * min(1, target / source)). 0 when either rate is not a positive number.
double resampleReach(double sourceRate, double targetRate);

// Writes output frames first ... end - 1 of the conversion of `source` (count samples)
// from `sourceRate` to `targetRate` into destination[0 ... end - first - 1]. Any range
// equals the same range cut out of the whole conversion. With `wrap` the source is read
// cyclically; otherwise samples outside it count as 0. Equal rates (within 1e-9) copy.
// A null or empty source, or a rate that is not a positive number, gives zeros; a null
// destination or an empty range writes nothing. A non-finite output frame is written as 0.
void resampleRange(const float* source, std::size_t count, double sourceRate, double targetRate, std::size_t first,
    std::size_t end, float* destination, bool wrap);

// The whole conversion, floor(target / source * count) samples long; a copy when the
// rates differ by less than 1e-9; empty for a null or empty source, a rate that is not a
// positive number, or a length that cannot be held in memory.
std::vector<float> resample(const float* source, std::size_t count, double sourceRate, double targetRate);

namespace detail {

// Modified Bessel function of the first kind, order 0, by its power series (at most 40 terms).
double besselI0(double x);

} // namespace detail

} // namespace jorv::dsp
