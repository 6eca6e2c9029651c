#include "jorv/dsp/BandFlux.h"
#include "jorv/dsp/RealFft.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>

namespace jorv::track::detail {

namespace {

constexpr int kSpectrumSize = 4096; // at 44.1 and 48 kHz; scaled with the rate
constexpr double kBassLowHz = 40.0;
constexpr double kBassHighHz = 250.0;
constexpr double kBassPeakRatio = 1.5;
// The bass note is the lowest peak weighing at least this share of the frame's strongest.
constexpr double kBassNoteShare = 0.3;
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

namespace {

// The mix of both channels (or the left alone) with anything not finite as silence; false when
// cancelled.
bool monoMix(const std::vector<float>& left, const std::vector<float>& right, const std::atomic<bool>* cancel,
    std::vector<float>& mono)
{
    const std::size_t n = left.size();
    const bool stereo = right.size() == n;
    mono.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kMixCancelEvery == 0 && cancelled(cancel))
            return false;
        mono[i] = finiteOrZero(stereo ? (left[i] + right[i]) * 0.5f : left[i]);
    }
    return true;
}

// The band fluxes normalised, the onset, kick and snare curves made of them, and their peaks.
void onsetCurves(Features& f, const jorv::dsp::BandFlux& flux)
{
    f.low = normalised(flux.low);
    f.mid = normalised(flux.mid);
    f.high = normalised(flux.high);
    const std::size_t frames = f.low.size();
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
    f.onsetFrames = peakFrames(f.onset, f.hop, 0.05f);
    f.lowFrames = peakFrames(f.low, f.hop, 0.08f);
    f.highFrames = peakFrames(f.high, f.hop, 0.08f);
}

std::vector<float> hannWindow(int length)
{
    std::vector<float> w(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        w[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / length));
    return w;
}

// The spectral frames' sizes, windows and bin tables at a rate: the chroma frame and the bass
// note's frame twice as long, interpolated between bins of 5.4 Hz at 44.1 kHz (the shorter
// frame's 10.8 Hz bins share an E2 out between E flat and F; E2 to F2 is 4.9 Hz).
struct SpectralLayout {
    int size = 0;
    int hop = 0;
    int bassSize = 0;
    int half = 0;
    int bassHalf = 0;
    std::size_t spectra = 0; // frames over the song
    std::vector<float> window, bassWindow;
    // Per bin: 0 bass, 1 middle, 2 high; and its pitch class, or -1 outside 55 Hz - 5 kHz
    // (outside 40 - 250 Hz for the bass).
    std::vector<int> bandOf, classOf, bassClassOf;
    double bassBinHz = 0.0;
    int bassLo = 0; // the bass range's bins in the longer frame
    int bassHi = 0;
};

SpectralLayout spectralLayout(double sampleRate, std::size_t n)
{
    SpectralLayout l;
    l.size = jorv::dsp::samplesAtRate(kSpectrumSize, sampleRate, 64);
    l.hop = l.size / 2;
    l.bassSize = 2 * l.size;
    l.spectra = n / static_cast<std::size_t>(l.hop) + 1;
    l.half = l.size / 2;
    l.bassHalf = l.bassSize / 2;
    l.window = hannWindow(l.size);
    l.bassWindow = hannWindow(l.bassSize);
    const auto bins = static_cast<std::size_t>(l.half + 1);
    l.bandOf.assign(bins, 0);
    l.classOf.assign(bins, -1);
    l.bassClassOf.assign(bins, -1);
    for (int k = 1; k <= l.half; ++k) {
        const double hz = k * sampleRate / l.size;
        l.bandOf[static_cast<std::size_t>(k)] = hz < 250.0 ? 0 : (hz < 4000.0 ? 1 : 2);
        const long note = std::lround(12.0 * std::log2(hz / 440.0) + 69.0);
        const int pc = static_cast<int>(((note % 12) + 12) % 12);
        if (hz >= 55.0 && hz <= 5000.0)
            l.classOf[static_cast<std::size_t>(k)] = pc;
        if (hz >= kBassLowHz && hz <= kBassHighHz)
            l.bassClassOf[static_cast<std::size_t>(k)] = pc;
    }
    l.bassBinHz = sampleRate / l.bassSize;
    l.bassLo = static_cast<int>(std::ceil(kBassLowHz / l.bassBinHz));
    l.bassHi = static_cast<int>(std::floor(kBassHighHz / l.bassBinHz));
    return l;
}

// Per spectral frame: band energies, chroma and bass chroma, and the bass note from the peaks
// of the longer frame. False when cancelled or out of memory.
bool measureSpectra(
    Features& f, const std::vector<float>& mono, const SpectralLayout& l, const std::atomic<bool>* cancel)
{
    const std::size_t n = mono.size();
    const std::size_t spectra = l.spectra;
    const int size = l.size, bassSize = l.bassSize, half = l.half, bassHalf = l.bassHalf;
    f.bassEnergy.assign(spectra, 0.0f);
    f.midEnergy.assign(spectra, 0.0f);
    f.highEnergy.assign(spectra, 0.0f);
    f.chroma.assign(spectra, std::array<float, 12> {});
    f.bassChroma.assign(spectra, std::array<float, 12> {});
    f.bassNotes.assign(spectra, std::array<float, 12> {});
    try {
        const jorv::dsp::RealFft fft(size), bassFft(bassSize);
        jorv::dsp::AlignedArray<float> frame(static_cast<std::size_t>(bassSize));
        jorv::dsp::AlignedArray<jorv::dsp::Complex> spectrum(static_cast<std::size_t>(bassHalf + 1));
        std::vector<double> magnitude(static_cast<std::size_t>(bassHalf + 1)),
            running(static_cast<std::size_t>(bassHalf + 2));
        std::vector<SpectralPeak> peaks;
        // Hann-windowed power summed over the positive bins is 3 size^2 / 16 times the mean square.
        const double energyScale = 3.0 * size * static_cast<double>(size) / 16.0;
        auto read = [&](std::int64_t s) {
            return s >= 0 && static_cast<std::size_t>(s) < n ? mono[static_cast<std::size_t>(s)] : 0.0f;
        };
        for (std::size_t j = 0; j < spectra; ++j) {
            if (j % kSpectrumCancelEvery == 0 && cancelled(cancel))
                return false;
            const std::int64_t centre = static_cast<std::int64_t>(j) * l.hop;
            for (int i = 0; i < size; ++i)
                frame[static_cast<std::size_t>(i)] = read(centre - half + i) * l.window[static_cast<std::size_t>(i)];
            fft.forward(frame.data(), spectrum.data());
            double sums[3] = {0.0, 0.0, 0.0};
            std::array<double, 12> chroma {}, bass {};
            for (int k = 1; k <= half; ++k) {
                const auto u = static_cast<std::size_t>(k);
                const double p = std::norm(std::complex<double>(spectrum[u]));
                sums[l.bandOf[u]] += p;
                if (l.classOf[u] >= 0)
                    chroma[static_cast<std::size_t>(l.classOf[u])] += std::sqrt(p);
                if (l.bassClassOf[u] >= 0)
                    bass[static_cast<std::size_t>(l.bassClassOf[u])] += std::sqrt(p);
            }
            f.bassEnergy[j] = static_cast<float>(sums[0] / energyScale);
            f.midEnergy[j] = static_cast<float>(sums[1] / energyScale);
            f.highEnergy[j] = static_cast<float>(sums[2] / energyScale);
            for (std::size_t c = 0; c < 12; ++c) {
                f.chroma[j][c] = static_cast<float>(chroma[c]);
                f.bassChroma[j][c] = static_cast<float>(bass[c]);
            }

            if (!(sums[0] > 0.0))
                continue;
            for (int i = 0; i < bassSize; ++i)
                frame[static_cast<std::size_t>(i)]
                    = read(centre - bassHalf + i) * l.bassWindow[static_cast<std::size_t>(i)];
            bassFft.forward(frame.data(), spectrum.data());
            // Only the bins up to just past the bass range are needed, for the peaks'
            // neighbourhoods.
            const int top = std::min(bassHalf, l.bassHi + std::max(4, l.bassHi / 8) + 2);
            running[0] = 0.0;
            for (int k = 0; k <= top; ++k) {
                const auto u = static_cast<std::size_t>(k);
                magnitude[u] = std::abs(std::complex<double>(spectrum[u]));
                running[u + 1] = running[u] + magnitude[u];
            }
            spectralPeaks(
                magnitude.data(), running.data(), top, l.bassBinHz, l.bassLo, l.bassHi, kBassPeakRatio, peaks);
            // The bass note is the lowest clear peak: what lies above it in this range is
            // its overtones or the low voices of the chords.
            double strongest = 0.0;
            for (const SpectralPeak& p : peaks)
                strongest = std::max(strongest, p.weight);
            for (const SpectralPeak& p : peaks)
                if (p.weight >= kBassNoteShare * strongest && p.weight > 0.0) {
                    f.bassNotes[j][p.pc] = static_cast<float>(p.weight);
                    break;
                }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Loudness blocks: K-weighted and plain mean square.
void loudnessBlocks(Features& f, const std::vector<float>& left, const std::vector<float>& right,
    const std::vector<float>& mono, double sampleRate)
{
    const std::size_t n = left.size();
    const bool stereo = right.size() == n;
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
}

} // namespace

Features measure(
    const std::vector<float>& left, const std::vector<float>& right, double sampleRate, const std::atomic<bool>* cancel)
{
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || left.empty())
        return {};
    std::vector<float> mono;
    if (!monoMix(left, right, cancel, mono))
        return {};

    const jorv::dsp::BandFlux flux = jorv::dsp::bandFlux(
        mono, sampleRate, jorv::dsp::bandFluxSpecAt({1024, 128, 120.0, 5000.0}, sampleRate), cancel);
    if (flux.onset.empty() || !(flux.frameSeconds > 0.0))
        return {};

    Features f;
    f.hop = flux.frameSeconds;
    f.sampleRate = sampleRate;
    f.seconds = static_cast<double>(left.size()) / sampleRate;
    onsetCurves(f, flux);
    if (cancelled(cancel))
        return {};

    const SpectralLayout layout = spectralLayout(sampleRate, mono.size());
    f.chromaHop = layout.hop / sampleRate;
    if (!measureSpectra(f, mono, layout, cancel))
        return {};
    loudnessBlocks(f, left, right, mono, sampleRate);
    return f;
}

} // namespace jorv::track::detail
