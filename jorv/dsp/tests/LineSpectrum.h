// Power of single DFT lines, for measuring images and aliases of test tones placed
// exactly on a bin (so a periodic signal shows clean lines with no window).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace jorv::dsp::line_spectrum {

// Mean-square power of the sinusoid at bin k (0 < k < n/2) of x[start ... start + n).
inline double binPower(const std::vector<float>& x, std::size_t start, std::size_t n, std::size_t k)
{
    double re = 0.0;
    double im = 0.0;
    const double w = 2.0 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = w * static_cast<double>((i * k) % n);
        re += x[start + i] * std::cos(phase);
        im -= x[start + i] * std::sin(phase);
    }
    return 2.0 * (re * re + im * im) / (static_cast<double>(n) * static_cast<double>(n));
}

inline double meanSquare(const std::vector<float>& x, std::size_t start, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[start + i]) * x[start + i];
    return sum / static_cast<double>(n);
}

inline double db(double powerRatio)
{
    return 10.0 * std::log10(std::max(powerRatio, 1e-30));
}

// A sine of exactly `k` cycles per `n` samples.
inline float binSine(std::size_t i, std::size_t k, std::size_t n, double amplitude)
{
    return static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>((i * k) % n) / static_cast<double>(n)));
}

// Power of everything but the tone at bin k and its third harmonic (the only harmonics an
// odd, memoryless shape may add), relative to the tone: aliasing of a driven sine, in dB.
inline double aliasDb(const std::vector<float>& y, std::size_t n, std::size_t k)
{
    const double tone = binPower(y, n, n, k);
    const double harmonics = tone + binPower(y, n, n, 3 * k);
    return db((meanSquare(y, n, n) - harmonics) / tone);
}

} // namespace jorv::dsp::line_spectrum
