/*
 * Converts a stretch of audio between two fixed rates with a precomputed filter. The constructor
 * reduces the ratio to L output frames per M source frames and stores one row of taps for each of
 * the L phases. convert then tracks its source position as a whole frame plus a phase, both
 * integers, and takes the dot product of that phase's row with the source frames around it. Where
 * no table is built, phases_ stays 0 and convert hands the whole call to resampleRange.
 */
#include "jorv/dsp/RateConverter.h"

#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace jorv::dsp {

namespace {

// The filter of resampleRange: 16 zero crossings, Kaiser beta 8.6, pass band 0.95.
constexpr double kCrossings = 16.0;
constexpr double kBeta = 8.6;
constexpr double kPassband = 0.95;
constexpr int kLanes = 8;

bool usableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate);
}

// A whole number up to 2^31 that `rate` is exactly, or 0.
std::int64_t wholeRate(double rate)
{
    // Written as a negated range so that NaN also gives 0; the upper bound keeps the constructor's
    // casts of source / g to int in range.
    if (!(rate >= 1.0 && rate <= 2147483647.0) || std::floor(rate) != rate)
        return 0;
    return static_cast<std::int64_t>(rate);
}

// The kernel at a distance of `x` zero crossings.
double kernelAt(double x)
{
    x = std::abs(x);
    if (!(x < kCrossings))
        return 0.0;
    const double s = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double f = x / kCrossings;
    // Divided by besselI0(kBeta), so the window is 1 at the centre.
    return s * detail::besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - f * f))) / detail::besselI0(kBeta);
}

// Σ taps[k]·x[k] over `count` (a multiple of 8) in eight lanes.
float dot(const float* taps, const float* x, int count)
{
    using simd::Float4;
    Float4 a = Float4::fill(0.0f), b = Float4::fill(0.0f);
    for (int k = 0; k < count; k += kLanes) {
        a = a + Float4::load(taps + k) * Float4::load(x + k);
        b = b + Float4::load(taps + k + 4) * Float4::load(x + k + 4);
    }
    float lanes[4];
    (a + b).store(lanes);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

} // namespace

RateConverter::RateConverter(double sourceRate, double targetRate)
    : sourceRate_(sourceRate)
    , targetRate_(targetRate)
    , reach_(resampleReach(sourceRate, targetRate))
{
    const std::int64_t source = wholeRate(sourceRate);
    const std::int64_t target = wholeRate(targetRate);
    // Equal, fractional or unusable rates leave phases_ at 0.
    if (source == 0 || target == 0 || source == target)
        return;
    // 44100 to 48000 has g = 300, giving 160 phases and a step of 147.
    const std::int64_t g = std::gcd(source, target);
    if (target / g > kRateConverterPhases)
        return;
    phases_ = static_cast<int>(target / g);
    step_ = static_cast<int>(source / g);
    const double c = kPassband * std::min(1.0, targetRate / sourceRate);
    // Output frame i sits at source time (base + f), f = phase / L in [0, 1); it reads the
    // source frames within the reach: base + ceil(f - reach) ... base + floor(f + reach).
    firstTap_ = static_cast<int>(std::ceil(-reach_));
    // The last phase, (L - 1) / L, reaches furthest right. For 44100 to 48000 the reach is 16.84,
    // so the taps run from -16 to 17: 34 used, padded with zeros to 40 for dot.
    const int lastTap = static_cast<int>(std::floor(reach_ + static_cast<double>(phases_ - 1) / phases_));
    const int used = lastTap - firstTap_ + 1;
    taps_ = (used + kLanes - 1) / kLanes * kLanes;
    table_.assign(static_cast<std::size_t>(phases_) * static_cast<std::size_t>(taps_), 0.0f);
    for (int p = 0; p < phases_; ++p) {
        const double f = static_cast<double>(p) / phases_;
        float* row = table_.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(taps_);
        for (int k = 0; k < used; ++k) {
            const double distance = f - static_cast<double>(firstTap_ + k);
            // All rows share one width, so a tap can lie outside its own phase's reach and stays
            // 0, as tap 17 does at phase 0.
            if (std::abs(distance) <= reach_)
                row[k] = static_cast<float>(c * kernelAt(distance * c));
        }
    }
}

void RateConverter::convert(
    const float* source, std::size_t count, std::size_t first, std::size_t end, float* destination, bool wrap) const
{
    if (phases_ == 0) {
        resampleRange(source, count, sourceRate_, targetRate_, first, end, destination, wrap);
        return;
    }
    if (destination == nullptr || first >= end)
        return;
    const std::size_t frames = end - first;
    if (source == nullptr || count == 0 || !usableRate(sourceRate_) || !usableRate(targetRate_)) {
        std::fill(destination, destination + frames, 0.0f);
        return;
    }
    const auto n = static_cast<std::int64_t>(count);
    const std::int64_t whole = step_ / phases_;
    const int part = step_ % phases_;
    // Output frame `first` at source time first·M / L.
    const std::int64_t at = static_cast<std::int64_t>(first) * step_;
    std::int64_t base = at / phases_;
    int phase = static_cast<int>(at % phases_);
    std::vector<float> gathered(static_cast<std::size_t>(taps_));
    for (std::size_t i = 0; i < frames; ++i) {
        const float* row = table_.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(taps_);
        const std::int64_t from = base + firstTap_;
        float v = 0.0f;
        // The padding taps are read too, so the full row width must lie inside the source;
        // otherwise the frames are gathered first and go through the same dot.
        if (from >= 0 && from + taps_ <= n) {
            v = dot(row, source + from, taps_);
        } else {
            for (int k = 0; k < taps_; ++k) {
                std::int64_t j = from + k;
                if (wrap)
                    j = ((j % n) + n) % n;
                gathered[static_cast<std::size_t>(k)] = j >= 0 && j < n ? source[static_cast<std::size_t>(j)] : 0.0f;
            }
            v = dot(row, gathered.data(), taps_);
        }
        destination[i] = std::isfinite(v) ? v : 0.0f;
        base += whole;
        phase += part;
        // Both phase and part are below phases_, so one carry is enough.
        if (phase >= phases_) {
            phase -= phases_;
            ++base;
        }
    }
}

} // namespace jorv::dsp
