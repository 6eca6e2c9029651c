/*
 * Turns a mono signal into per-band onset-strength curves and picks onset frames from such a
 * curve. A caller first fits a spec to the sample rate with bandFluxSpecAt, because bandFlux uses
 * frame length and hop exactly as given. bandFlux windows and transforms one frame at a time,
 * carrying only the previous frame's log spectrum forward, then tames the start of the curves.
 * fluxPeaks takes one curve together with its frameSeconds and works on a copy. The functions keep
 * no state between calls, and unusable input gives an empty result instead of an error.
 */
#include "jorv/dsp/BandFlux.h"

#include "jorv/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>

namespace jorv::dsp {

namespace {

constexpr std::size_t kCancelEvery = 256;
constexpr int kPeakReach = 3; // a peak is the largest within 3 frames each side
constexpr double kMedianSeconds = 0.05; // half-width of the running median

bool isPowerOfTwo(std::int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// `hz` as the nearest bin index, clamped to the bins a frame has (NaN and negatives give 0).
int bandEdge(double hz, int fftSize, double sampleRate, int halfSize)
{
    const double bin = hz * fftSize / sampleRate;
    if (!(bin > 0.0))
        return 0;
    // The limit is one past the last bin, so an edge above half the sample rate can put even bin
    // halfSize below it. The minimum is taken before rounding, which keeps a huge or infinite `hz`
    // within the range of int.
    return static_cast<int>(std::lround(std::min(bin, static_cast<double>(halfSize + 1))));
}

// Frame 0 is compared with an empty spectrum and would show a false onset: the first
// c + 1 values of a long enough curve may be no larger than the largest later value.
void clampStartup(std::vector<float>& curve, std::size_t c)
{
    // With c = 4, a curve of 10 values or fewer is left alone, as too little follows the start to
    // judge it by.
    if (curve.size() <= 2 * c + 2)
        return;
    const float laterMax = *std::max_element(curve.begin() + static_cast<std::ptrdiff_t>(c + 1), curve.end());
    for (std::size_t i = 0; i <= c; ++i)
        curve[i] = std::min(curve[i], laterMax);
}

} // namespace

namespace detail {

void bandFluxFft(float* re, float* im, int n)
{
    // Bit-reversed reordering.
    for (int i = 1, j = 0; i < n; ++i) {
        // Adds one to j from the top bit down, so j stays the bit reversal of i: for n = 8, i = 1,
        // 2, 3 gives j = 4, 2, 6.
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; without the test the second visit
        // would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Butterflies; each stage steps its twiddle by repeated multiplication with e^(-2 pi i / D).
    for (int d = 2; d <= n; d <<= 1) {
        const int halfD = d / 2;
        const double angle = -2.0 * std::numbers::pi / d;
        const double stepRe = std::cos(angle), stepIm = std::sin(angle);
        // The twiddle is accumulated in double and narrowed only for use, so rounding errors stay
        // small over the many steps of a long stage.
        double wRe = 1.0, wIm = 0.0;
        for (int k = 0; k < halfD; ++k) {
            const auto wr = static_cast<float>(wRe), wi = static_cast<float>(wIm);
            for (int a = k; a < n; a += d) {
                const int b = a + halfD;
                const float tr = wr * re[b] - wi * im[b];
                const float ti = wr * im[b] + wi * re[b];
                // The b outputs must be written before the a values are updated, since both need
                // the old a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
            const double nextRe = wRe * stepRe - wIm * stepIm;
            wIm = wRe * stepIm + wIm * stepRe;
            wRe = nextRe;
        }
    }
}

} // namespace detail

std::int32_t samplesAtRate(std::int32_t samplesAt44k, double sampleRate, std::int32_t least)
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return samplesAt44k;
    // Rounding the octave count gives 0 at 48 kHz (log2 is 0.12) and 1 at 96 kHz (1.12), where a
    // hop of 128 becomes 256. The clamp also catches the infinite logarithm of a ratio that
    // underflows to 0.
    const long octaves = std::lround(std::clamp(std::log2(sampleRate / 44100.0), -40.0, 40.0));
    const double v = std::ldexp(static_cast<double>(samplesAt44k), static_cast<int>(octaves));
    // The value is clamped while still a double, so the cast cannot overflow. The inner max keeps
    // the upper bound from falling below `least`, which std::clamp requires.
    return static_cast<std::int32_t>(
        std::clamp(v, static_cast<double>(least), static_cast<double>(std::max(least, kMaxBandFluxFftSize))));
}

BandFluxSpec bandFluxSpecAt(const BandFluxSpec& spec, double sampleRate)
{
    BandFluxSpec out = spec;
    out.fftSize = samplesAtRate(spec.fftSize, sampleRate, 2);
    out.hop = samplesAtRate(spec.hop, sampleRate, 1);
    return out;
}

BandFlux bandFlux(
    const std::vector<float>& signal, double sampleRate, const BandFluxSpec& spec, const std::atomic<bool>* cancel)
{
    const int n = spec.fftSize;
    const int hop = spec.hop;
    // These checks must precede the arithmetic below, which divides by both the hop and the sample
    // rate.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || hop < 1 || n < 2 || n > kMaxBandFluxFftSize
        || !isPowerOfTwo(n))
        return {};

    const int half = n / 2;
    std::vector<float> window(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    const int lowEdge = bandEdge(spec.lowHz, n, sampleRate, half);
    // With the default spec at 44.1 kHz the edges are 3 and 116: bins 1 to 2 are low, 3 to 115 mid
    // and 116 to 512 high. Capping midEnd at half keeps the last bin out of the mid band.
    const int midEnd = std::min(half, bandEdge(spec.highHz, n, sampleRate, half));

    const auto length = static_cast<std::int64_t>(signal.size());
    // The extra frame is the one centred on sample 0, so even an empty signal yields one frame.
    const std::size_t frames = signal.size() / static_cast<std::size_t>(hop) + 1;

    BandFlux out;
    try {
        const RealFft fft(n);
        AlignedArray<float> frame(static_cast<std::size_t>(n));
        AlignedArray<Complex> spectrum(static_cast<std::size_t>(fft.bins()));
        out.onset.assign(frames, 0.0f);
        out.low.assign(frames, 0.0f);
        out.mid.assign(frames, 0.0f);
        out.high.assign(frames, 0.0f);
        out.lowShare.assign(frames, 0.0f);

        std::vector<float> previous(static_cast<std::size_t>(half + 1), 0.0f), current(previous.size());
        const float magnitudeScale = 2.0f / static_cast<float>(n);

        for (std::size_t j = 0; j < frames; ++j) {
            if (j % kCancelEvery == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed))
                return {};

            // Starts are negative at first: with 1024 and 128, frame 0 covers samples -512 to 511
            // and frame 4 is the first to start at 0. Positions outside the signal read as zero.
            const std::int64_t start = static_cast<std::int64_t>(j) * hop - half;
            for (int i = 0; i < n; ++i) {
                const std::int64_t s = start + i;
                float x = s >= 0 && s < length ? signal[static_cast<std::size_t>(s)] : 0.0f;
                if (!std::isfinite(x))
                    x = 0.0f;
                frame[static_cast<std::size_t>(i)] = x * window[static_cast<std::size_t>(i)];
            }
            fft.forward(frame.data(), spectrum.data());

            double lowFlux = 0.0, midFlux = 0.0, highFlux = 0.0, energy = 0.0, lowEnergy = 0.0;
            // Bin 0 is left out of both the flux and the energy share.
            for (int k = 1; k <= half; ++k) {
                const auto bin = static_cast<std::size_t>(k);
                const float re = spectrum[bin].real(), im = spectrum[bin].imag();
                const float m = magnitudeScale * std::sqrt(re * re + im * im);
                // The logarithm lets quiet onsets count: a rise in m from 0.01 to 0.1 moves c from
                // 0.69 to 2.40 and adds 1.71, while a fall adds nothing.
                const float c = std::log(1.0f + 100.0f * m);
                const float d = std::max(0.0f, c - previous[bin]);
                current[bin] = c;
                const double power = static_cast<double>(m) * m;
                energy += power;
                if (k < lowEdge) {
                    lowFlux += d;
                    lowEnergy += power;
                } else if (k < midEnd) {
                    midFlux += d;
                } else {
                    highFlux += d;
                }
            }
            // The old buffer can be reused uncleared because the next frame overwrites each bin it
            // reads, 1 to half.
            std::swap(previous, current);

            out.low[j] = static_cast<float>(lowFlux);
            out.mid[j] = static_cast<float>(midFlux);
            out.high[j] = static_cast<float>(highFlux);
            out.onset[j] = static_cast<float>(lowFlux + midFlux + highFlux);
            out.lowShare[j] = energy > 0.0 ? static_cast<float>(lowEnergy / energy) : 0.0f;
        }
    } catch (const std::bad_alloc&) {
        return {};
    }

    // Counts the frames that begin before sample 0, 4 for the defaults. lowShare is not clamped
    // below, being a ratio within one frame and not a rise from the one before.
    const auto startup = static_cast<std::size_t>(n / (2 * hop));
    clampStartup(out.onset, startup);
    clampStartup(out.low, startup);
    clampStartup(out.mid, startup);
    clampStartup(out.high, startup);
    out.frameSeconds = hop / sampleRate;
    return out;
}

std::vector<FluxPeak> fluxPeaks(
    const std::vector<float>& curve, double frameSeconds, float threshold, double minGapSeconds)
{
    const std::size_t count = curve.size();
    if (count < 3 || !(frameSeconds > 0.0) || !std::isfinite(frameSeconds))
        return {};

    // Non-finite values are replaced before the search because a NaN would break the ordering that
    // std::nth_element relies on.
    std::vector<float> v(curve);
    float peak = 0.0f;
    for (auto& x : v) {
        if (!std::isfinite(x))
            x = 0.0f;
        peak = std::max(peak, x);
    }
    if (!(peak > 0.0f))
        return {};

    const auto n = static_cast<std::int64_t>(count);
    const auto frames = [n](double f, std::int64_t least) {
        // Written as a negated comparison so that NaN also gives `least`.
        if (!(f >= static_cast<double>(least)))
            return least;
        return static_cast<std::int64_t>(std::lround(std::min(f, static_cast<double>(n))));
    };
    const std::int64_t gap = frames(minGapSeconds / frameSeconds, 1);
    // At 128 samples and 44.1 kHz a frame lasts 2.9 ms, so reach is 17 and the median spans 35
    // frames.
    const std::int64_t reach = frames(kMedianSeconds / frameSeconds, 2);

    std::vector<FluxPeak> peaks;
    std::vector<float> window;
    window.reserve(static_cast<std::size_t>(std::min(n, 2 * reach + 1)));
    for (std::int64_t i = 0; i < n; ++i) {
        const float value = v[static_cast<std::size_t>(i)];
        bool isPeak = true;
        for (std::int64_t d = -kPeakReach; d <= kPeakReach && isPeak; ++d) {
            const std::int64_t k = i + d;
            // Only a strictly larger neighbour disqualifies, so all frames of a flat top can pass;
            // the gap rule below then thins them out.
            if (k >= 0 && k < n && v[static_cast<std::size_t>(k)] > value)
                isPeak = false;
        }
        if (!isPeak)
            continue;

        // Near either end the window is cut short, not padded, so the median comes from real curve
        // values only.
        const auto lo = static_cast<std::size_t>(std::max<std::int64_t>(0, i - reach));
        const auto hi = static_cast<std::size_t>(std::min(n - 1, i + reach));
        window.assign(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(hi + 1));
        const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        // A value of 6 over a median of 1 in a curve peaking at 10 has strength 0.5.
        const float strength = (value - *middle) / peak;
        if (strength < threshold)
            continue;

        const auto frame = static_cast<std::int32_t>(i);
        // The gap is measured from the last kept peak. A stronger one replaces it and becomes the
        // new reference: with a gap of 10, strengths 0.3, 0.5 and 0.4 at frames 0, 6 and 12 leave
        // only frame 6. Replacement only moves a peak later, so its distance from the one before
        // never shrinks below the gap.
        if (peaks.empty() || i - peaks.back().first >= gap)
            peaks.emplace_back(frame, strength);
        else if (strength > peaks.back().second)
            peaks.back() = {frame, strength};
    }
    return peaks;
}

} // namespace jorv::dsp
