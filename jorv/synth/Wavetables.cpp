#include "jorv/synth/Wavetables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace jorv::synth {

namespace {
using Complex = std::complex<double>;
// Bins 0-1024 of a 2048-point transform; bin h is harmonic h.
using Spectrum = std::vector<Complex>;

constexpr int kN = Wavetables::kTableLength;
constexpr int kBins = kN / 2 + 1;
constexpr double kPi = std::numbers::pi;

// In-place iterative radix-2 transform of a power-of-two length; the inverse divides by
// the length. The tables are built from it alone, so their content depends on no
// outside library.
void fft(std::vector<Complex>& buffer, bool inverse)
{
    const std::size_t n = buffer.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(buffer[i], buffer[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * kPi / static_cast<double>(length);
        const Complex step(std::cos(angle), std::sin(angle));
        const std::size_t half = length / 2;
        for (std::size_t start = 0; start < n; start += length) {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k) {
                const Complex u = buffer[start + k];
                const Complex v = buffer[start + k + half] * w;
                buffer[start + k] = u + v;
                buffer[start + k + half] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (Complex& x : buffer)
            x /= static_cast<double>(n);
}

// A sine partial of amplitude a: the 2048-point inverse turns (0, -1024 a) at bin h
// and its conjugate at 2048 - h into a sin(2 pi h n / 2048).
Complex sinePartial(double amplitude)
{
    return {0.0, -1024.0 * amplitude};
}

Spectrum emptySpectrum()
{
    return Spectrum(static_cast<std::size_t>(kBins), Complex {});
}

double sawAmplitude(int h)
{
    return -2.0 / (kPi * h);
}
double squareAmplitude(int h)
{
    return (h % 2 == 1) ? 4.0 / (kPi * h) : 0.0;
}
double triangleAmplitude(int h)
{
    if (h % 2 == 0)
        return 0.0;
    const double a = 8.0 / (kPi * kPi * h * h);
    return (h % 4 == 1) ? a : -a;
}

Spectrum spectrumFrom(const std::function<double(int)>& amplitude)
{
    Spectrum s = emptySpectrum();
    for (int h = 1; h < kBins; ++h)
        s[static_cast<std::size_t>(h)] = sinePartial(amplitude(h));
    return s;
}

Spectrum sineSpectrum()
{
    Spectrum s = emptySpectrum();
    s[1] = sinePartial(1.0);
    return s;
}

// Samples a shape over one cycle and keeps its spectrum without DC. Sharp edges fold
// into the upper bins, which the band-limiting per level drops.
Spectrum spectrumOf(const std::function<double(double)>& shape)
{
    std::vector<Complex> buffer(static_cast<std::size_t>(kN));
    for (int n = 0; n < kN; ++n)
        buffer[static_cast<std::size_t>(n)] = shape(static_cast<double>(n) / kN);
    fft(buffer, false);
    Spectrum s = emptySpectrum();
    for (int h = 1; h < kBins; ++h)
        s[static_cast<std::size_t>(h)] = buffer[static_cast<std::size_t>(h)];
    return s;
}

// Ten band-limited levels of one spectrum, all scaled by the gain that gives level 0 a
// peak of 1, so a voice moving between levels keeps its loudness.
void writeLevels(const Spectrum& spectrum, float* destination)
{
    std::vector<Complex> buffer(static_cast<std::size_t>(kN));
    std::array<std::vector<double>, Wavetables::kLevels> levels;
    for (int level = 0; level < Wavetables::kLevels; ++level) {
        const int top = Wavetables::harmonicsAt(level);
        std::fill(buffer.begin(), buffer.end(), Complex {});
        for (int k = 1; k <= top; ++k) {
            buffer[static_cast<std::size_t>(k)] = spectrum[static_cast<std::size_t>(k)];
            buffer[static_cast<std::size_t>(kN - k)] = std::conj(spectrum[static_cast<std::size_t>(k)]);
        }
        fft(buffer, true);
        auto& samples = levels[static_cast<std::size_t>(level)];
        samples.resize(static_cast<std::size_t>(kN));
        for (int n = 0; n < kN; ++n)
            samples[static_cast<std::size_t>(n)] = buffer[static_cast<std::size_t>(n)].real();
    }
    double peak = 0.0;
    for (double v : levels[0])
        peak = std::max(peak, std::abs(v));
    const double gain = peak > 1e-12 ? 1.0 / peak : 1.0;
    for (int level = 0; level < Wavetables::kLevels; ++level) {
        float* out = destination + static_cast<std::ptrdiff_t>(level) * Wavetables::kStride;
        const auto& samples = levels[static_cast<std::size_t>(level)];
        for (int n = 0; n < kN; ++n)
            out[n] = static_cast<float>(samples[static_cast<std::size_t>(n)] * gain);
        out[kN] = out[0];
    }
}

// Saw -> square -> triangle -> sine.
Spectrum analogFrame(int f)
{
    const double t = 3.0 * f / 7.0;
    return spectrumFrom([t](int h) {
        const double a = sawAmplitude(h);
        const double b = squareAmplitude(h);
        const double c = triangleAmplitude(h);
        const double d = h == 1 ? 1.0 : 0.0;
        if (t <= 1.0)
            return a * (1.0 - t) + b * t;
        if (t <= 2.0)
            return b * (2.0 - t) + c * (t - 1.0);
        return c * (3.0 - t) + d * (t - 2.0);
    });
}

// Sparse harmonic combs with ever wider spacing.
Spectrum digitalFrame(int f)
{
    Spectrum s = emptySpectrum();
    for (int h = 1; h < kBins; h += f + 2)
        s[static_cast<std::size_t>(h)] = sinePartial(std::pow(static_cast<double>(h), -0.75));
    return s;
}

// A saw through the formants of the vowels a, e, i, o, u.
constexpr std::array<std::array<double, 3>, 5> kVowels {{
    {730, 1090, 2440},
    {530, 1840, 2480},
    {270, 2290, 3010},
    {570, 840, 2410},
    {300, 870, 2240},
}};

Spectrum vocalFrame(int f)
{
    const double t = 4.0 * f / 7.0;
    const int i = std::min(3, static_cast<int>(std::floor(t)));
    const double u = t - i;
    std::array<double, 3> formant {};
    for (std::size_t k = 0; k < 3; ++k) {
        const double lo = kVowels[static_cast<std::size_t>(i)][k];
        const double hi = kVowels[static_cast<std::size_t>(i + 1)][k];
        formant[k] = lo + (hi - lo) * u;
    }
    constexpr std::array<double, 3> kWidths {90, 120, 160};
    return spectrumFrom([&](int h) {
        const double hz = 110.0 * h;
        std::array<double, 3> g {};
        for (std::size_t k = 0; k < 3; ++k) {
            const double x = (hz - formant[k]) / kWidths[k];
            g[k] = std::exp(-0.5 * x * x);
        }
        return sawAmplitude(h) * 3.0 * (g[0] + 0.7 * g[1] + 0.4 * g[2] + 0.08);
    });
}

// A pulse narrowing from width 0.5 to 0.06.
Spectrum pwmFrame(int f)
{
    const double w = 0.5 - 0.44 * f / 7.0;
    return spectrumOf([w](double phase) { return phase < w ? 1.0 : -1.0; });
}

// Drawbars added one by one, up to all twelve.
Spectrum organFrame(int f)
{
    constexpr std::array<int, 12> kOrder {1, 2, 3, 4, 6, 8, 5, 10, 12, 16, 7, 9};
    const int count = std::min(11, 12 * f / 7) + 1;
    Spectrum s = emptySpectrum();
    for (int i = 0; i < count; ++i) {
        const int h = kOrder[static_cast<std::size_t>(i)];
        s[static_cast<std::size_t>(h)] = sinePartial(1.0 / std::sqrt(static_cast<double>(h)));
    }
    return s;
}

// A saw restarting at every cycle start while running 1 to 5 times per cycle.
Spectrum growlFrame(int f)
{
    const double k = 1.0 + 4.0 * f / 7.0;
    return spectrumOf([k](double phase) {
        const double x = k * phase;
        return 2.0 * (x - std::floor(x)) - 1.0;
    });
}

using FrameFunction = Spectrum (*)(int);
constexpr std::array<FrameFunction, Wavetables::kBanks> kBankFrames {
    analogFrame,
    digitalFrame,
    vocalFrame,
    pwmFrame,
    organFrame,
    growlFrame,
};
} // namespace

Wavetables::Wavetables()
    : samples(kSampleCount, 0.0f)
{
    writeLevels(spectrumFrom(sawAmplitude), samples.data() + offset(kSawSet, 0));
    writeLevels(spectrumFrom(triangleAmplitude), samples.data() + offset(kTriangleSet, 0));
    writeLevels(sineSpectrum(), samples.data() + offset(kSineSet, 0));
    for (int bank = 0; bank < kBanks; ++bank)
        for (int frame = 0; frame < kFramesPerBank; ++frame)
            writeLevels(
                kBankFrames[static_cast<std::size_t>(bank)](frame), samples.data() + offset(bankSet(bank, frame), 0));
}

const Wavetables* Wavetables::shared()
{
    static const Wavetables instance;
    return &instance;
}

} // namespace jorv::synth
