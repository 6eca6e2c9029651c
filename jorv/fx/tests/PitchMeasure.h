// Test signals and frequency measurement for the pitch corrector's tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace jorv::test {

inline constexpr double kTau = 6.283185307179586476925;

inline double centsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

inline double hzOfMidi(double note)
{
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

// Sum of sines: harmonic k (1-based) of `hz` at amplitude amplitudes[k - 1].
inline std::vector<float> harmonicTone(double hz, std::size_t frames, double fs, const std::vector<double>& amplitudes)
{
    std::vector<float> y(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        double v = 0.0;
        for (std::size_t k = 0; k < amplitudes.size(); ++k)
            v += amplitudes[k] * std::sin(kTau * hz * static_cast<double>(k + 1) * static_cast<double>(n) / fs);
        y[n] = static_cast<float>(v);
    }
    return y;
}

inline std::vector<float> sineTone(double hz, std::size_t frames, double fs, double amplitude = 0.5)
{
    return harmonicTone(hz, frames, fs, {amplitude});
}

inline std::vector<float> whiteNoise(std::size_t frames, std::uint32_t seed, double amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(static_cast<float>(-amplitude), static_cast<float>(amplitude));
    std::vector<float> y(frames);
    for (auto& v : y)
        v = dist(rng);
    return y;
}

// Frequency of a steady tone over y[from, to) from its upward zero crossings, each placed
// by linear interpolation between the samples around it. 0 with fewer than two crossings.
inline double zeroCrossingHz(const std::vector<float>& y, std::size_t from, std::size_t to, double fs)
{
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (std::size_t n = from + 1; n < to && n < y.size(); ++n) {
        const double a = y[n - 1];
        const double b = y[n];
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(n - 1) + a / (a - b);
            if (count == 0)
                first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return (count - 1) * fs / (last - first);
}

inline bool allFinite(const std::vector<float>& y)
{
    for (float v : y)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace jorv::test
