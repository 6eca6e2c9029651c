// Measures what a stereo frame processor does to a steady sine.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace jorv::test {

inline constexpr double kTwoPi = 6.283185307179586476925;

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Amplitude of the component at `hz` in `y`, by a least-squares fit of sin, cos and a
// constant, exact for a pure sinusoid whatever the window length.
inline double fittedAmplitude(const std::vector<float>& y, std::size_t from, double hz, double fs)
{
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t n = from; n < y.size(); ++n) {
        const double ph = kTwoPi * hz * static_cast<double>(n) / fs;
        const double basis[3] = {std::sin(ph), std::cos(ph), 1.0};
        for (int i = 0; i < 3; ++i) {
            v[i] += basis[i] * y[n];
            for (int j = 0; j < 3; ++j)
                m[i][j] += basis[i] * basis[j];
        }
    }
    // Gaussian elimination on the 3×3 normal equations.
    for (int c = 0; c < 3; ++c) {
        for (int r = c + 1; r < 3; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 3; ++k)
                m[r][k] -= f * m[c][k];
            v[r] -= f * v[c];
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double s = v[r];
        for (int k = r + 1; k < 3; ++k)
            s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return std::hypot(x[0], x[1]);
}

// Runs `process(l, r)` over a sine of `hz` on both channels: settles for `settle` seconds,
// then returns the left channel's gain over the next `measure` seconds.
template <class Process>
double sineGain(Process&& process, double hz, double fs, double settle = 0.5, double measure = 0.25)
{
    const std::size_t settleFrames = static_cast<std::size_t>(settle * fs);
    const std::size_t total = settleFrames + static_cast<std::size_t>(measure * fs);
    constexpr double amplitude = 0.25;
    std::vector<float> out(total);
    for (std::size_t n = 0; n < total; ++n) {
        float l = static_cast<float>(amplitude * std::sin(kTwoPi * hz * static_cast<double>(n) / fs));
        float r = l;
        process(l, r);
        out[n] = l;
    }
    return fittedAmplitude(out, settleFrames, hz, fs) / amplitude;
}

} // namespace jorv::test
