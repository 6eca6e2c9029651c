/*
 * Resamples by summing, for each output frame, the source samples around its position in source
 * time, weighted by a windowed sinc. The weights are interpolated from a table that is built once
 * and then shared by all calls. resampleRange does this for any stretch of the output, and
 * resample works out the full output length and calls it once over the whole range. resampleReach
 * tells how far on each side the filter reads.
 */
#include "jorv/dsp/Resample.h"

#include <limits>
#include <new>
#include <numbers>

namespace jorv::dsp {

namespace {

// The converter's kernel: 512 entries per zero crossing, 16 crossings, Kaiser beta 8.6.
constexpr int kStepsPerCrossing = 512;
// The crossings, beta and pass band are repeated in RateConverter.cpp; change them together or its
// tabulated filter and its reach no longer match this one.
constexpr int kCrossings = 16;
// Interpolation at a position below 8192 reads entries k and k + 1, so index 8192 has to exist.
constexpr int kKernelSize = kStepsPerCrossing * kCrossings + 2;
constexpr double kConvertBeta = 8.6;
constexpr double kPassband = 0.95;
constexpr double kSameRate = 1e-9;

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Filled in place: the table never passes through a thread's stack.
struct ConvertKernel {
    double v[kKernelSize];
    ConvertKernel()
    {
        const double norm = detail::besselI0(kConvertBeta);
        const double span = kStepsPerCrossing * kCrossings;
        for (int n = 0; n < kKernelSize; ++n) {
            // The last entry, 8193, lies past the span of 8192, so f is held at 1 there.
            const double f = std::min(1.0, n / span);
            v[n] = sinc(static_cast<double>(n) / kStepsPerCrossing)
                * detail::besselI0(kConvertBeta * std::sqrt(std::max(0.0, 1.0 - f * f))) / norm;
        }
    }
};

// Built by the first thread that converts; a function-local static makes every other
// thread that arrives meanwhile wait until it is complete.
const double* convertKernel()
{
    static const ConvertKernel kernel;
    return kernel.v;
}

bool usableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate);
}

float finiteOrZero(double v)
{
    // Tested after narrowing, so a double too large for a float becomes 0 as well.
    const auto f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

std::size_t wrapIndex(std::int64_t j, std::size_t count)
{
    const auto n = static_cast<std::int64_t>(count);
    // The remainder takes the sign of j: with a count of 5, j = -1 gives -1 and then index 4.
    const std::int64_t m = j % n;
    return static_cast<std::size_t>(m < 0 ? m + n : m);
}

} // namespace

namespace detail {

// Sums the squares of (x/2)^k / k! until a term no longer matters, at most 39 of them after the
// leading 1. For x = 2 the sum begins 1 + 1 + 0.25.
double besselI0(double x)
{
    const double half = x / 2.0;
    double sum = 1.0;
    double power = 1.0; // (x/2)^k / k!
    for (int k = 1; k <= 39; ++k) {
        power *= half / k;
        const double term = power * power;
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

} // namespace detail

double resampleReach(double sourceRate, double targetRate)
{
    if (!usableRate(sourceRate) || !usableRate(targetRate))
        return 0.0;
    // When the target rate is lower, c shrinks with it and the filter widens: 44100 to 48000
    // reaches 16.84 source samples, 96000 to 48000 reaches 33.68.
    const double c = kPassband * std::min(1.0, targetRate / sourceRate);
    return kCrossings / c;
}

void resampleRange(const float* source, std::size_t count, double sourceRate, double targetRate, std::size_t first,
    std::size_t end, float* destination, bool wrap)
{
    if (destination == nullptr || first >= end)
        return;
    const std::size_t frames = end - first;
    if (source == nullptr || count == 0 || !usableRate(sourceRate) || !usableRate(targetRate)) {
        std::fill(destination, destination + frames, 0.0f);
        return;
    }

    // Equal rates are copied without filtering, so the 0.95 pass band takes nothing off the top.
    if (std::abs(sourceRate - targetRate) < kSameRate) {
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t s = first + i;
            if (wrap)
                destination[i] = finiteOrZero(source[s % count]);
            else
                destination[i] = s < count ? finiteOrZero(source[s]) : 0.0f;
        }
        return;
    }

    const double* kernel = convertKernel();
    const double q = targetRate / sourceRate;
    const double c = kPassband * std::min(1.0, q);
    const double reach = kCrossings / c;
    const double kernelScale = c * kStepsPerCrossing;
    const auto lastSource = static_cast<std::int64_t>(count) - 1;

    for (std::size_t i = 0; i < frames; ++i) {
        // Taken from the absolute frame number rather than accumulated, so separately converted
        // ranges join without drift.
        const double t = static_cast<double>(first + i) / q;
        auto lo = static_cast<std::int64_t>(std::ceil(t - reach));
        auto hi = static_cast<std::int64_t>(std::floor(t + reach));
        // With wrap the limits stay open, and a source shorter than the filter is read round more
        // than once.
        if (!wrap) {
            lo = std::max<std::int64_t>(lo, 0);
            hi = std::min(hi, lastSource);
        }
        double sum = 0.0;
        for (std::int64_t j = lo; j <= hi; ++j) {
            // Kernel position d * 512 with d = |t - j| * c; past 16 crossings the weight is 0.
            const double x = std::abs(t - static_cast<double>(j)) * kernelScale;
            // Also keeps k + 1 inside the table when rounding in lo or hi admits a sample at the
            // very edge.
            if (!(x < kStepsPerCrossing * kCrossings))
                continue;
            const auto k = static_cast<int>(x);
            // Linear interpolation: x = 100.25 takes entry 100 plus a quarter of the step to entry
            // 101.
            const double weight = kernel[k] + (x - k) * (kernel[k + 1] - kernel[k]);
            const float s = wrap ? source[wrapIndex(j, count)] : source[j];
            sum += weight * s;
        }
        // The factor c offsets the wider kernel's larger sum, keeping the pass band near unity
        // gain.
        destination[i] = finiteOrZero(c * sum);
    }
}

std::vector<float> resample(const float* source, std::size_t count, double sourceRate, double targetRate)
{
    if (source == nullptr || count == 0 || !usableRate(sourceRate) || !usableRate(targetRate))
        return {};
    if (std::abs(sourceRate - targetRate) < kSameRate) {
        std::vector<float> copy(source, source + count);
        for (auto& s : copy)
            s = std::isfinite(s) ? s : 0.0f;
        return copy;
    }
    // floor(target / source * count), formed as count * target / source so that a whole
    // number of output frames never comes out one short through rounding.
    const double exact = std::floor(static_cast<double>(count) * targetRate / sourceRate);
    std::vector<float> out;
    // Checked before the cast to size_t; the negated form also turns away NaN, and infinity fails
    // the comparison.
    if (!(exact < static_cast<double>(std::min<std::size_t>(out.max_size(), std::size_t {1} << 52))))
        return {};
    const auto frames = static_cast<std::size_t>(exact);
    try {
        out.assign(frames, 0.0f);
    } catch (const std::bad_alloc&) {
        // An allocation failure gives an empty vector, just as unusable input does, so callers
        // cannot tell the two apart.
        return {};
    }
    resampleRange(source, count, sourceRate, targetRate, 0, frames, out.data(), false);
    return out;
}

} // namespace jorv::dsp
