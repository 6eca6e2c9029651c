#include "jorv/dsp/BandFlux.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jorv::track::detail {

namespace {

constexpr int kSpectrumSize = 4096;
constexpr int kSpectrumHop = 2048;
constexpr int kLoudBlock = 512;
constexpr int kSpectrumCancelEvery = 64;
constexpr std::size_t kMixCancelEvery = 1 << 18; // samples of the mono mix between looks at the flag
constexpr double kStandOutSec = 0.1;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Divides by the curve's own mean; a silent band stays all zero.
std::vector<float> normalised(const std::vector<float>& curve)
{
    double sum = 0.0;
    for (const float v : curve)
        sum += v;
    const double mean = curve.empty() ? 0.0 : sum / static_cast<double>(curve.size());
    std::vector<float> out(curve.size(), 0.0f);
    if (mean > 1e-12)
        for (std::size_t i = 0; i < curve.size(); ++i)
            out[i] = static_cast<float>(curve[i] / mean);
    return out;
}

std::vector<int> peakFrames(const std::vector<float>& curve, double hop, float threshold)
{
    const auto peaks = jorv::dsp::fluxPeaks(curve, hop, threshold, 0.03);
    std::vector<int> frames;
    frames.reserve(peaks.size());
    for (const auto& p : peaks)
        frames.push_back(p.first);
    return frames;
}

// One biquad section in direct form I, computed in double.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two-stage K-weighting (high shelf, then the RLB high-pass) at rate r.
struct KWeighting {
    Biquad shelf, highPass;

    explicit KWeighting(double r)
    {
        {
            const double k = std::tan(std::numbers::pi * 1681.974450955533 / r);
            const double q = 0.7071752369554196, vh = 1.5848647011308556, vb = 1.2587209302325617;
            const double a0 = 1.0 + k / q + k * k;
            shelf.b0 = (vh + vb * k / q + k * k) / a0;
            shelf.b1 = 2.0 * (k * k - vh) / a0;
            shelf.b2 = (vh - vb * k / q + k * k) / a0;
            shelf.a1 = 2.0 * (k * k - 1.0) / a0;
            shelf.a2 = (1.0 - k / q + k * k) / a0;
        }
        {
            const double k = std::tan(std::numbers::pi * 38.13547087602444 / r);
            const double q = 0.5003270373238773;
            const double a0 = 1.0 + k / q + k * k;
            highPass.b0 = 1.0;
            highPass.b1 = -2.0;
            highPass.b2 = 1.0;
            highPass.a1 = 2.0 * (k * k - 1.0) / a0;
            highPass.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
    double run(double x) { return highPass.run(shelf.run(x)); }
};

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

std::vector<float> standOut(const std::vector<float>& curve, double frameSec, double windowSec)
{
    const std::size_t n = curve.size();
    std::vector<float> out(n, 0.0f);
    if (n == 0)
        return out;
    double ratio = frameSec > 0.0 ? windowSec / frameSec : 1.0;
    if (!std::isfinite(ratio))
        ratio = 1.0;
    const auto h = static_cast<std::size_t>(std::max(1L, std::lround(std::clamp(ratio, 0.0, 1e9))));
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + curve[i];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i > h ? i - h : 0;
        const std::size_t hi = std::min(n, i + h + 1);
        const double mean = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
        out[i] = static_cast<float>(std::max(0.0, curve[i] - mean));
    }
    return out;
}

Features measure(
    const std::vector<float>& left, const std::vector<float>& right, double sampleRate, const std::atomic<bool>* cancel)
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || left.empty())
        return {};
    const std::size_t n = left.size();
    const bool stereo = right.size() == n;

    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kMixCancelEvery == 0 && cancelled(cancel))
            return {};
        mono[i] = finiteOrZero(stereo ? (left[i] + right[i]) * 0.5f : left[i]);
    }

    const jorv::dsp::BandFlux flux = jorv::dsp::bandFlux(mono, sampleRate, {1024, 128, 120.0, 5000.0}, cancel);
    if (flux.onset.empty() || !(flux.frameSeconds > 0.0))
        return {};

    Features f;
    f.hop = flux.frameSeconds;
    f.sampleRate = sampleRate;
    f.seconds = static_cast<double>(n) / sampleRate;

    f.low = normalised(flux.low);
    f.mid = normalised(flux.mid);
    f.high = normalised(flux.high);
    const std::size_t frames = f.low.size();
    {
        std::vector<float> all(frames), lowMid(frames), kick(frames), snare(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            lowMid[i] = f.low[i] + f.mid[i];
            all[i] = lowMid[i] + f.high[i];
            const float share = i < flux.lowShare.size() ? flux.lowShare[i] : 0.0f;
            kick[i] = std::min(2.0f * f.mid[i], f.low[i]) * std::clamp(share / 0.35f, 0.0f, 1.0f);
            snare[i] = std::max(0.0f, f.mid[i] - f.low[i]);
        }
        f.onset = standOut(all, f.hop, kStandOutSec);
        f.onsetLowMid = standOut(lowMid, f.hop, kStandOutSec);
        f.kick = standOut(kick, f.hop, kStandOutSec);
        f.snare = standOut(snare, f.hop, kStandOutSec);
    }
    f.onsetFrames = peakFrames(f.onset, f.hop, 0.05f);
    f.lowFrames = peakFrames(f.low, f.hop, 0.08f);
    f.highFrames = peakFrames(f.high, f.hop, 0.08f);
    if (cancelled(cancel))
        return {};

    // Spectral frames: band energies and a pitch-class chroma.
    f.chromaHop = kSpectrumHop / sampleRate;
    const std::size_t spectra = n / kSpectrumHop + 1;
    constexpr int kHalf = kSpectrumSize / 2;
    std::vector<float> window(kSpectrumSize);
    for (int i = 0; i < kSpectrumSize; ++i)
        window[static_cast<std::size_t>(i)]
            = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSpectrumSize));
    // Per bin: 0 bass, 1 middle, 2 high; and its pitch class, or -1 outside 55 Hz - 5 kHz.
    std::vector<int> bandOf(kHalf + 1), classOf(kHalf + 1, -1), bassClassOf(kHalf + 1, -1);
    for (int k = 1; k <= kHalf; ++k) {
        const double hz = k * sampleRate / kSpectrumSize;
        bandOf[static_cast<std::size_t>(k)] = hz < 250.0 ? 0 : (hz < 4000.0 ? 1 : 2);
        if (hz >= 55.0 && hz <= 5000.0) {
            const long note = std::lround(12.0 * std::log2(hz / 440.0) + 69.0);
            classOf[static_cast<std::size_t>(k)] = static_cast<int>(((note % 12) + 12) % 12);
        }
        if (hz >= 40.0 && hz <= 250.0) {
            const long note = std::lround(12.0 * std::log2(hz / 440.0) + 69.0);
            bassClassOf[static_cast<std::size_t>(k)] = static_cast<int>(((note % 12) + 12) % 12);
        }
    }
    f.bassEnergy.assign(spectra, 0.0f);
    f.midEnergy.assign(spectra, 0.0f);
    f.highEnergy.assign(spectra, 0.0f);
    f.chroma.assign(spectra, std::array<float, 12> {});
    f.bassChroma.assign(spectra, std::array<float, 12> {});
    std::vector<float> re(kSpectrumSize), im(kSpectrumSize);
    constexpr double kEnergyScale = 4096.0 * 768.0;
    for (std::size_t j = 0; j < spectra; ++j) {
        if (j % kSpectrumCancelEvery == 0 && cancelled(cancel))
            return {};
        const std::int64_t start = static_cast<std::int64_t>(j) * kSpectrumHop - kSpectrumHop;
        for (int i = 0; i < kSpectrumSize; ++i) {
            const std::int64_t s = start + i;
            const float x = s >= 0 && static_cast<std::size_t>(s) < n ? mono[static_cast<std::size_t>(s)] : 0.0f;
            re[static_cast<std::size_t>(i)] = x * window[static_cast<std::size_t>(i)];
            im[static_cast<std::size_t>(i)] = 0.0f;
        }
        jorv::dsp::detail::bandFluxFft(re.data(), im.data(), kSpectrumSize);
        double sums[3] = {0.0, 0.0, 0.0};
        std::array<double, 12> chroma {}, bass {};
        for (int k = 1; k <= kHalf; ++k) {
            const auto u = static_cast<std::size_t>(k);
            const double p = static_cast<double>(re[u]) * re[u] + static_cast<double>(im[u]) * im[u];
            sums[bandOf[u]] += p;
            if (classOf[u] >= 0)
                chroma[static_cast<std::size_t>(classOf[u])] += std::sqrt(p);
            if (bassClassOf[u] >= 0)
                bass[static_cast<std::size_t>(bassClassOf[u])] += std::sqrt(p);
        }
        f.bassEnergy[j] = static_cast<float>(sums[0] / kEnergyScale);
        f.midEnergy[j] = static_cast<float>(sums[1] / kEnergyScale);
        f.highEnergy[j] = static_cast<float>(sums[2] / kEnergyScale);
        for (std::size_t c = 0; c < 12; ++c) {
            f.chroma[j][c] = static_cast<float>(chroma[c]);
            f.bassChroma[j][c] = static_cast<float>(bass[c]);
        }
    }

    // Loudness blocks: K-weighted and plain mean square.
    f.loudHop = kLoudBlock / sampleRate;
    const std::size_t blocks = (n + kLoudBlock - 1) / kLoudBlock;
    f.loudness.assign(blocks, 0.0f);
    f.power.assign(blocks, 0.0f);
    KWeighting kl(sampleRate), kr(sampleRate);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * kLoudBlock, to = std::min(n, from + kLoudBlock);
        double k = 0.0, p = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            const double yl = kl.run(finiteOrZero(left[i]));
            if (stereo) {
                const double yr = kr.run(finiteOrZero(right[i]));
                k += yl * yl + yr * yr;
            } else {
                k += 2.0 * yl * yl;
            }
            p += static_cast<double>(mono[i]) * mono[i];
        }
        const std::size_t c = to - from;
        const double d = c >= 2 ? static_cast<double>(c) : 1.0;
        f.loudness[b] = static_cast<float>(k / d);
        f.power[b] = static_cast<float>(p / d);
    }
    return f;
}

} // namespace jorv::track::detail
