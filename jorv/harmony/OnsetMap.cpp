/*
 * Finds where sounds start by measuring how much the spectrum grows from one short window to the
 * next and keeping the peaks that rise above their surroundings. `analyzeOnsets` gets one flux
 * value per hop, lets the peak picker append positions and strengths in step, then scales the
 * strengths. Positions are sample frames at the start of a window. A sample shorter than one
 * window yields no flux and so no onsets.
 */
#include "jorv/harmony/OnsetMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace jorv::library {

namespace {

constexpr int kWindow = detail::kOnsetWindow;
constexpr int kHop = detail::kOnsetHop;
// The upper half of the spectrum of real input mirrors the lower, so half the bins are enough.
// Leaving out bin 0 ignores a constant offset.
constexpr int kBins = kWindow / 2; // flux runs over bins 1 ... kBins - 1
constexpr double kMedianSeconds = 0.35;
constexpr double kGapSeconds = 0.025;
constexpr double kMedianFactor = 1.1;
constexpr double kLogGain = 20.0;

// A 1024-point complex radix-2 transform (forward, unscaled). Done in double so that even
// samples near the float limit cannot overflow into an infinite magnitude.
class Fft {
public:
    Fft()
    {
        // Half a turn of angles is all the butterflies ask for, since k * stride stays below
        // kWindow / 2.
        for (int k = 0; k < kWindow / 2; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kWindow;
            cos_[static_cast<std::size_t>(k)] = std::cos(a);
            sin_[static_cast<std::size_t>(k)] = std::sin(a);
        }
        int bits = 0;
        while ((1 << bits) < kWindow)
            ++bits;
        for (int i = 0; i < kWindow; ++i) {
            int r = 0;
            // Mirrors the index bits: with 10 bits, 1 becomes 512 and 3 becomes 768. This needs a
            // window length that is a power of two.
            for (int b = 0; b < bits; ++b)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            reversed_[static_cast<std::size_t>(i)] = r;
        }
    }

    void forward(std::array<double, kWindow>& re, std::array<double, kWindow>& im) const
    {
        for (std::size_t i = 0; i < kWindow; ++i) {
            const auto j = static_cast<std::size_t>(reversed_[i]);
            // Each pair is met twice, once from either side. Swapping only when j is larger keeps
            // the second meeting from undoing the first.
            if (j > i) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        // Joins transforms of length 1 into 2, 2 into 4 and so on. The stride fits the shared
        // table to each length: at len = 4 with 1,024 points it is 256, so k = 1 reads the quarter
        // turn.
        for (int len = 2; len <= kWindow; len *= 2) {
            const int half = len / 2;
            const int stride = kWindow / len;
            for (int start = 0; start < kWindow; start += len) {
                for (int k = 0; k < half; ++k) {
                    const auto t = static_cast<std::size_t>(k * stride);
                    const double wr = cos_[t];
                    const double wi = -sin_[t];
                    const auto a = static_cast<std::size_t>(start + k);
                    const auto b = a + static_cast<std::size_t>(half);
                    const double xr = re[b] * wr - im[b] * wi;
                    const double xi = re[b] * wi + im[b] * wr;
                    // The `b` half is written first because both results need the old value at
                    // `a`.
                    re[b] = re[a] - xr;
                    im[b] = im[a] - xi;
                    re[a] += xr;
                    im[a] += xi;
                }
            }
        }
    }

private:
    std::array<double, kWindow / 2> cos_ {};
    std::array<double, kWindow / 2> sin_ {};
    std::array<int, kWindow> reversed_ {};
};

double finiteOrZero(float v)
{
    // One NaN would otherwise spread through every bin of its window and into the comparison with
    // the next.
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

// A span of seconds in analysis frames, at least 1. Rates that are not positive finite
// numbers end up at the floor of 1 instead of an undefined conversion.
int analysisFrames(double seconds, double sampleRate)
{
    const double x = seconds * sampleRate / kHop;
    // Written as a negation so that NaN also lands here.
    if (!(x >= 1.0))
        return 1;
    // Keeps the cast within int range, infinity included.
    if (x >= 1.0e9)
        return 1'000'000'000;
    return static_cast<int>(x);
}

} // namespace

namespace detail {

std::vector<double> onsetFlux(const SampleData& sample)
{
    const std::int64_t frames = std::max<std::int32_t>(0, sample.frames);
    if (frames < kWindow)
        return {};
    // Index of the last window that fits completely, so there are n + 1 windows and a tail shorter
    // than a hop is not analyzed.
    const auto n = static_cast<std::size_t>((frames - kWindow) / kHop);

    // Samples beyond a channel's stored length read as silence; a missing right channel as
    // the left.
    const auto& left = sample.left;
    const auto& right = sample.right;
    auto mono = [&](std::size_t j) {
        const double l = j < left.size() ? finiteOrZero(left[j]) : 0.0;
        const double r = j < right.size() ? finiteOrZero(right[j]) : l;
        return (l + r) * 0.5;
    };

    // A Hann window: fading both ends to zero keeps the cut edges from looking like energy across
    // the spectrum.
    std::array<double, kWindow> window {};
    for (int k = 0; k < kWindow; ++k)
        window[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (kWindow - 1));

    // The tables are built once and `forward` is const, so calls on different threads can share
    // them.
    static const Fft fft;
    std::array<double, kWindow> re {};
    std::array<double, kWindow> im {};
    std::array<double, kBins> previous {}; // the frame before the first counts as zeros
    std::array<double, kBins> current {};
    std::vector<double> flux(n + 1, 0.0);

    for (std::size_t i = 0; i <= n; ++i) {
        const std::size_t first = i * kHop;
        for (std::size_t k = 0; k < kWindow; ++k) {
            re[k] = mono(first + k) * window[k];
            im[k] = 0.0;
        }
        fft.forward(re, im);
        double sum = 0.0;
        for (std::size_t b = 1; b < kBins; ++b) {
            // The logarithm lets quiet attacks count beside loud ones: magnitude 0.05 gives log 2
            // = 0.69 and magnitude 1 gives log 21 = 3.04. Silence gives exactly 0.
            current[b] = std::log(1.0 + kLogGain * std::sqrt(re[b] * re[b] + im[b] * im[b]));
            // Only growth is added, so a fading sound does not cancel an attack in other bins.
            sum += std::max(0.0, current[b] - previous[b]);
        }
        flux[i] = sum;
        std::swap(previous, current);
    }
    return flux;
}

void pickOnsetPeaks(const std::vector<double>& flux, double sampleRate, OnsetMap& into)
{
    if (flux.size() < 3)
        return;
    const std::size_t n = flux.size() - 1;
    const auto w = static_cast<std::size_t>(analysisFrames(kMedianSeconds, sampleRate));
    const auto g = static_cast<std::size_t>(analysisFrames(kGapSeconds, sampleRate));

    std::vector<double> scratch;
    std::size_t last = 0;
    double lastStrength = 0.0;
    bool any = false;
    for (std::size_t i = 1; i + 1 <= n; ++i) {
        // Strict on the left and loose on the right, so a flat top such as 1, 3, 3, 2 is picked
        // once, at its first value. The first and last flux values serve only as neighbours.
        if (!(flux[i - 1] < flux[i] && flux[i] >= flux[i + 1]))
            continue;
        const std::size_t lo = i > w ? i - w : 0;
        const std::size_t hi = std::min(i + w, n);
        // A copy, because `nth_element` reorders what it is given. Near the ends the span is
        // shorter, not padded.
        scratch.assign(
            flux.begin() + static_cast<std::ptrdiff_t>(lo), flux.begin() + static_cast<std::ptrdiff_t>(hi + 1));
        const auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2); // upper median
        std::nth_element(scratch.begin(), mid, scratch.end());
        // A peak must exceed its local median by a tenth: against a median of 3, a flux of 5 gives
        // 5 - 3.3 = 1.7, while 3.2 falls below zero and is dropped.
        const double strength = flux[i] - kMedianFactor * *mid;
        if (!(strength > 0.0))
            continue;
        const auto frame = static_cast<std::int32_t>(i * kHop);
        // Peaks at most `g` hops after the last kept one compete with it, and the stronger stays.
        // With g = 4, peaks at 10, 13 and 16 of strength 1.0, 2.0 and 1.5 leave only 13: it
        // replaces 10, and the distance to 16 is then measured from 13.
        if (!any || i - last > g) {
            into.onsetFrames.push_back(frame);
            into.strengths.push_back(static_cast<float>(strength));
            any = true;
        } else if (strength > lastStrength) {
            into.onsetFrames.back() = frame;
            into.strengths.back() = static_cast<float>(strength);
        } else {
            continue;
        }
        last = i;
        lastStrength = strength;
    }
}

} // namespace detail

OnsetMap analyzeOnsets(const SampleData& sample)
{
    OnsetMap map;
    map.frames = std::max<std::int32_t>(0, sample.frames);
    const auto flux = detail::onsetFlux(sample);
    detail::pickOnsetPeaks(flux, static_cast<double>(sample.sampleRate), map);

    float largest = 0.0f;
    for (float s : map.strengths)
        largest = std::max(largest, s);
    // Scales the strongest onset to 1, so 1.7 and 0.85 become 1 and 0.5. With no onsets there is
    // nothing to divide by.
    if (largest > 0.0f)
        for (float& s : map.strengths)
            s /= largest;
    return map;
}

} // namespace jorv::library
