// Kaiser-windowed halfband FIR stages for two-times up- and downsampling.
//
// N is the number of taps of the odd phase; the centre tap (0.5) and the zero even taps
// are implicit, so a stage is a (2N - 1)-tap filter costing N multiplies per output pair.
// Histories are written twice (at pos and pos + N) so that every dot product reads N
// contiguous cells.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

namespace jorv::dsp {

template <int N> struct Halfband {
    static_assert(N >= 2 && N % 2 == 0, "the odd phase of a halfband has an even number of taps");

    float coeffs[N] {}; // odd-phase taps, summing to 0.5
    float history[2 * N] {}; // newest first: the filtered branch
    float historyB[2 * N] {}; // newest first: the pass-through branch (decimation only)
    std::int32_t pos = 0;
    std::int32_t posB = 0;

    struct UpPair {
        float interpolated; // the input delayed by (N - 1)/2 samples
        float passThrough; // the input delayed by N/2 - 1 samples
    };

    Halfband() { design(); }

    // Modified Bessel function of the first kind, order 0, by 32 terms of its series.
    static double besselI0(double x)
    {
        double sum = 0.0;
        double term = 1.0;
        for (int k = 0; k < 32; ++k) {
            if (k > 0)
                term *= (x / 2.0) / k;
            sum += term * term;
        }
        return sum;
    }

    void reset()
    {
        std::fill(std::begin(history), std::end(history), 0.0f);
        std::fill(std::begin(historyB), std::end(historyB), 0.0f);
        pos = 0;
        posB = 0;
    }

    // One input sample in, the two samples of the doubled rate out.
    UpPair upsample(float x)
    {
        push(history, pos, x);
        return {2.0f * dot(), history[pos + N / 2 - 1]};
    }

    // Two samples of the fast rate in (in time order), one out.
    float decimate(float first, float second)
    {
        push(history, pos, first);
        const float filtered = dot();
        const float centre = historyB[posB + N / 2 - 1] * 0.5f;
        push(historyB, posB, second);
        return filtered + centre;
    }

private:
    static void push(float* h, std::int32_t& p, float x)
    {
        p = (p == 0) ? N - 1 : p - 1;
        h[p] = x;
        h[p + N] = x;
    }

    float dot() const
    {
        const float* h = history + pos;
        float acc = 0.0f;
        for (int k = 0; k < N; ++k)
            acc += coeffs[k] * h[k];
        return acc;
    }

    void design()
    {
        const double i0Beta = besselI0(9.0);
        double taps[N] {};
        double sum = 0.0;
        for (int i = 0; i < N; ++i) {
            const double a = 2.0 * i - (N - 1);
            const double r = a / (N - 1);
            const double w = besselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
            const double s = std::sin(a * std::numbers::pi / 2.0) / (a * std::numbers::pi);
            taps[i] = w * s;
            sum += taps[i];
        }
        const double scale = 0.5 / sum;
        for (int i = 0; i < N; ++i)
            coeffs[i] = static_cast<float>(taps[i] * scale);
    }
};

} // namespace jorv::dsp
