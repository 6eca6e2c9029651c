// Measurements of a stretcher's output shared by the tests and the benchmark: streaming a
// signal through it the way a player does, the frequency of a spectral peak, the level of a
// tone and of everything away from given tones, onset counts, onset sharpness and
// log-spectral distance.
#pragma once

#include "jorv/dsp/BandFlux.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/kit/RealFft.h"
#include "jorv/state/stretch/IStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace jorv::stretch::probe {

struct Stereo {
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

// Primes a fresh stretcher for the pool, then plays `source` through it in blocks of
// `block` output frames until `outFrames` frames are out (silence past the source's end).
// The first latencyOutputFrames() frames of the result are the priming's silence.
inline Stereo play(IStretcher& s, const std::vector<float>& left, const std::vector<float>& right,
    std::size_t outFrames, int block = 256)
{
    std::vector<float> scratchL(4096), scratchR(4096);
    primeForPool(s, scratchL.data(), scratchR.data(), 4096);
    Stereo out;
    out.left.assign(outFrames, 0.0f);
    out.right.assign(outFrames, 0.0f);
    std::vector<float> feedL(4096), feedR(4096);
    std::size_t pos = 0;
    std::size_t done = 0;
    while (done < outFrames) {
        const int want = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), outFrames - done));
        int guard = 0;
        while (s.available() < want && guard++ < 1000) {
            const int n = s.samplesRequired();
            for (int i = 0; i < n; ++i) {
                const std::size_t p = pos + static_cast<std::size_t>(i);
                feedL[static_cast<std::size_t>(i)] = p < left.size() ? left[p] : 0.0f;
                feedR[static_cast<std::size_t>(i)] = p < right.size() ? right[p] : 0.0f;
            }
            pos += static_cast<std::size_t>(s.process(feedL.data(), feedR.data(), n, false));
        }
        const int got = s.retrieve(out.left.data() + done, out.right.data() + done, want);
        if (got < 1)
            break;
        done += static_cast<std::size_t>(got);
    }
    return out;
}

// Frequency (Hz) of the strongest peak of x[from, from + length) between lowHz and highHz,
// refined by a parabola through the log magnitudes around it.
inline double peakFrequency(
    const float* x, std::size_t length, double rate, double lowHz = 20.0, double highHz = 20000.0)
{
    int n = 1;
    while (static_cast<std::size_t>(n) < length * 4)
        n <<= 1;
    kit::RealFft fft(n);
    kit::AlignedArray<float> t(static_cast<std::size_t>(n));
    kit::AlignedArray<kit::Complex> f(static_cast<std::size_t>(n / 2 + 1));
    for (std::size_t i = 0; i < length; ++i)
        t[i]
            = x[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / length));
    fft.forward(t.data(), f.data());
    const int lo = std::max(1, static_cast<int>(lowHz * n / rate));
    const int hi = std::min(n / 2 - 1, static_cast<int>(highHz * n / rate));
    int best = lo;
    for (int k = lo; k <= hi; ++k)
        if (std::abs(f[static_cast<std::size_t>(k)]) > std::abs(f[static_cast<std::size_t>(best)]))
            best = k;
    const double a = std::log(std::abs(f[static_cast<std::size_t>(best - 1)]) + 1e-30);
    const double b = std::log(std::abs(f[static_cast<std::size_t>(best)]) + 1e-30);
    const double c = std::log(std::abs(f[static_cast<std::size_t>(best + 1)]) + 1e-30);
    const double denom = a - 2.0 * b + c;
    const double offset = std::fabs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    return (best + offset) * rate / n;
}

namespace detail {

// The power spectrum of x[from, from + size) under a four-term Blackman-Harris window (side
// lobes below -92 dB, so a tone 90 dB down shows beside a loud one), scaled so that a sine
// of amplitude a reads a² at its peak. Samples past x's end count as silence.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, int size)
{
    kit::RealFft fft(size);
    kit::AlignedArray<float> t(static_cast<std::size_t>(size));
    kit::AlignedArray<kit::Complex> f(static_cast<std::size_t>(size / 2 + 1));
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double a = 2.0 * std::numbers::pi * i / size;
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2.0 * a) - 0.01168 * std::cos(3.0 * a);
        sum += w;
        const std::size_t at = from + static_cast<std::size_t>(i);
        t[static_cast<std::size_t>(i)] = static_cast<float>((at < x.size() ? x[at] : 0.0f) * w);
    }
    fft.forward(t.data(), f.data());
    std::vector<double> power(static_cast<std::size_t>(size / 2 + 1));
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = 4.0 * std::norm(f[k]) / (sum * sum);
    return power;
}

} // namespace detail

// Level in dB (0 for a full-scale sine) of the strongest component within ±hz of `hz` in
// x[from, from + size).
inline double toneDb(
    const std::vector<float>& x, std::size_t from, double hz, double rate, double within = 4.0, int size = 32768)
{
    const auto power = detail::powerSpectrum(x, from, size);
    const auto lo = static_cast<std::size_t>(std::max(0.0, (hz - within) * size / rate));
    const auto hi = std::min(power.size() - 1, static_cast<std::size_t>((hz + within) * size / rate) + 1);
    double most = 0.0;
    for (std::size_t k = lo; k <= hi; ++k)
        most = std::max(most, power[k]);
    return 10.0 * std::log10(most + 1e-30);
}

// Power of x[from, from + size) further than `within` Hz from every one of `tones`, over
// the power within that distance of them, in dB: how much sounds that is none of the tones.
inline double strayDb(const std::vector<float>& x, std::size_t from, const std::vector<double>& tones, double rate,
    double within = 12.0, int size = 32768)
{
    const auto power = detail::powerSpectrum(x, from, size);
    double near = 0.0;
    double far = 0.0;
    for (std::size_t k = 1; k + 1 < power.size(); ++k) {
        const double hz = static_cast<double>(k) * rate / size;
        bool isNear = false;
        for (const double t : tones)
            isNear = isNear || std::fabs(hz - t) <= within;
        (isNear ? near : far) += power[k];
    }
    return 10.0 * std::log10((far + 1e-30) / (near + 1e-30));
}

// Onsets in x entered from silence, by the song analysis's own detector: the spectral flux
// of frames of `fftSize` (hop 256) and its peaks that stand out from their surroundings by
// at least a tenth of the curve's largest, 30 ms apart at least. A quarter of a second of
// silence is put in front, so the material's own entry is the strongest onset and any
// click later on is weighed against it. The frames must be long enough to tell apart the
// closest tones, or their beating counts too.
inline int onsetCount(const std::vector<float>& x, double rate, int fftSize)
{
    std::vector<float> padded(static_cast<std::size_t>(0.25 * rate), 0.0f);
    padded.insert(padded.end(), x.begin(), x.end());
    const auto flux = dsp::bandFlux(padded, rate, {fftSize, 256, 120.0, 5000.0}, nullptr);
    return static_cast<int>(dsp::fluxPeaks(flux.onset, flux.frameSeconds, 0.1f, 0.03).size());
}

inline double cents(double f, double reference)
{
    return 1200.0 * std::log2(f / reference);
}

// Index of the largest magnitude in x[from, to).
inline std::size_t loudest(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

inline double energy(const std::vector<float>& x, long from, long to)
{
    double e = 0.0;
    for (long i = std::max(0L, from); i < std::min<long>(to, static_cast<long>(x.size())); ++i)
        e += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
    return e;
}

// How much of a hit's energy arrives early: energy in the `window` frames before `at`
// (less a guard of `guard` frames) over the energy in the `window` frames after it, in dB.
inline double preEchoDb(const std::vector<float>& x, long at, long window, long guard)
{
    const double before = energy(x, at - window, at - guard);
    const double after = energy(x, at, at + window);
    return 10.0 * std::log10((before + 1e-12) / (after + 1e-12));
}

// Rise of a hit in milliseconds: from the first frame near `at` (within ±30 ms) where the
// rectified signal reaches 10 % of its peak there to the first where it reaches 90 %.
// Smearing stretches it: early pre-echo passes 10 % long before the attack peaks.
inline double attackMs(const std::vector<float>& x, long at, double rate)
{
    const long span = static_cast<long>(0.03 * rate);
    const long from = std::max(0L, at - span);
    const long to = std::min<long>(static_cast<long>(x.size()), at + span);
    float peak = 0.0f;
    for (long i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(i)]));
    if (peak <= 0.0f)
        return 0.0;
    long t10 = -1, t90 = -1;
    for (long i = from; i < to && t90 < 0; ++i) {
        const float v = std::fabs(x[static_cast<std::size_t>(i)]);
        if (t10 < 0 && v >= 0.1f * peak)
            t10 = i;
        if (v >= 0.9f * peak)
            t90 = i;
    }
    return static_cast<double>(t90 - t10) * 1000.0 / rate;
}

// Mean over frames of the RMS difference in dB between the log power spectra of two
// signals, frames taken at matching positions: frame i of `a` at aStart + i·hop·aStep,
// of `b` at bStart + i·hop·bStep. Bins between 50 Hz and 16 kHz; powers floored at
// -80 dB below the louder frame so silence does not dominate.
inline double logSpectralDistance(const std::vector<float>& a, double aStart, double aStep, const std::vector<float>& b,
    double bStart, double bStep, int frames, double rate, int size = 4096, int hop = 2048)
{
    kit::RealFft fft(size);
    kit::AlignedArray<float> t(static_cast<std::size_t>(size));
    kit::AlignedArray<kit::Complex> fa(static_cast<std::size_t>(size / 2 + 1)),
        fb(static_cast<std::size_t>(size / 2 + 1));
    auto spectrum = [&](const std::vector<float>& x, double start, kit::AlignedArray<kit::Complex>& dst) {
        const long s = std::lround(start);
        for (int i = 0; i < size; ++i) {
            const long p = s + i;
            const float v = p >= 0 && p < static_cast<long>(x.size()) ? x[static_cast<std::size_t>(p)] : 0.0f;
            t[static_cast<std::size_t>(i)]
                = v * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
        }
        fft.forward(t.data(), dst.data());
    };
    const int lo = std::max(1, static_cast<int>(50.0 * size / rate));
    const int hi = std::min(size / 2, static_cast<int>(16000.0 * size / rate));
    double sum = 0.0;
    int counted = 0;
    for (int i = 0; i < frames; ++i) {
        spectrum(a, aStart + static_cast<double>(i) * hop * aStep, fa);
        spectrum(b, bStart + static_cast<double>(i) * hop * bStep, fb);
        double maxP = 0.0;
        for (int k = lo; k < hi; ++k)
            maxP = std::max({maxP, static_cast<double>(std::norm(fa[static_cast<std::size_t>(k)])),
                static_cast<double>(std::norm(fb[static_cast<std::size_t>(k)]))});
        if (maxP <= 0.0)
            continue;
        const double floor = maxP * 1e-8;
        double d = 0.0;
        for (int k = lo; k < hi; ++k) {
            const double pa = std::max(floor, static_cast<double>(std::norm(fa[static_cast<std::size_t>(k)])));
            const double pb = std::max(floor, static_cast<double>(std::norm(fb[static_cast<std::size_t>(k)])));
            const double diff = 10.0 * std::log10(pa / pb);
            d += diff * diff;
        }
        sum += std::sqrt(d / (hi - lo));
        ++counted;
    }
    return counted > 0 ? sum / counted : 0.0;
}

} // namespace jorv::stretch::probe
