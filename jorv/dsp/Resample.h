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

// One stereo frame at fractional `position` (absolute source frames) for a playback
// `ratio` (source frames per output frame). `reader(std::int64_t index, float& left,
// float& right)` yields the source frame at an absolute index; it is asked for every
// index from ceil(position - w) to floor(position + w), w = 11 * min(4, ratio), and
// nothing else. The low-pass follows the ratio (cut-off at the source's Nyquist / ratio,
// up to a ratio of 4) and the weights are normalised, so 0 Hz passes at exactly unity.
// Outputs are 0 for a NaN or infinite position, a ratio that is NaN or not above 0, or a non-finite
// result. Allocation-free: safe on the audio thread.
template <class Reader>
void bandLimitedRead(Reader&& reader, double position, double ratio, float& outLeft, float& outRight)
{
    outLeft = 0.0f;
    outRight = 0.0f;
    // Positions beyond 2^62 cannot be turned into tap indices.
    if (!(ratio > 0.0) || !(std::abs(position) < 4.611686018427388e18))
        return;
    const double w = kBandLimitLobes * std::min(kBandLimitMaxRatio, ratio);
    const double scale = (kBandLimitTableSize - 1) / w;
    const auto firstTap = static_cast<std::int64_t>(std::ceil(position - w));
    const auto lastTap = static_cast<std::int64_t>(std::floor(position + w));
    const float* table = bandLimitTable();

    // Double sums make a constant signal come back bit-exact after the normalisation.
    double sumLeft = 0.0, sumRight = 0.0, sumWeights = 0.0;
    for (std::int64_t i = firstTap; i <= lastTap; ++i) {
        double x = std::abs(static_cast<double>(i) - position) * scale;
        if (!(x < kBandLimitTableSize - 1))
            x = kBandLimitTableSize - 1;
        const int k = std::min(kBandLimitTableSize - 2, static_cast<int>(x));
        const double weight = table[k] + (x - k) * (static_cast<double>(table[k + 1]) - table[k]);
        float left = 0.0f, right = 0.0f;
        reader(i, left, right);
        sumLeft += weight * left;
        sumRight += weight * right;
        sumWeights += weight;
    }
    if (!(sumWeights > 0.0))
        return;
    const auto l = static_cast<float>(sumLeft / sumWeights);
    const auto r = static_cast<float>(sumRight / sumWeights);
    if (std::isfinite(l) && std::isfinite(r)) {
        outLeft = l;
        outRight = r;
    }
}

// bandLimitedRead over two arrays whose element 0 is the absolute index `first`. The
// caller guarantees that every tap index (see above) lies inside both arrays.
inline void bandLimitedReadPlain(const float* left, const float* right, std::int64_t first, double position,
    double ratio, float& outLeft, float& outRight)
{
    if (left == nullptr || right == nullptr) {
        outLeft = 0.0f;
        outRight = 0.0f;
        return;
    }
    bandLimitedRead(
        [left, right, first](std::int64_t i, float& l, float& r) {
            l = left[i - first];
            r = right[i - first];
        },
        position, ratio, outLeft, outRight);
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
