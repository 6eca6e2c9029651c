// Anti-aliased tanh drive: the first-order antiderivative method, with ln cosh and tanh
// read from one shared table so that no transcendental function runs per sample.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace jorv::dsp {

namespace adaa_detail {

inline constexpr int kTailSize = 1026;
// Table spacing in d and its inverse (d = i * 9/1024; 9 is where tanh reaches 1 in float).
inline constexpr float kTailStep = 9.0f / 1024.0f;
inline constexpr float kTailScale = 1024.0f / 9.0f;
inline constexpr float kTailEnd = 9.0f;
inline constexpr float kLn2 = 0.69314718f;

using TailTable = std::array<std::array<float, kTailSize>, 2>;

// Row 0: ln(1 + e^(-2d)), what ln cosh(d) adds to d - ln 2. Row 1: tanh(d) - 1, the
// derivative of row 0. Sampled at d = i * 9/1024, i = 0 ... 1025, rounded to float.
extern const TailTable kTail;

// ln(1 + e^(-2a)) for 0 <= a < 9 by cubic Hermite interpolation of row 0 with the
// slopes of row 1.
inline float lnCoshTail(float a)
{
    const float u = a * kTailScale;
    const int i = static_cast<int>(u);
    const float t = u - static_cast<float>(i);
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h11 = t3 - t2;
    const auto& row0 = kTail[0];
    const auto& row1 = kTail[1];
    return h00 * row0[i] + h10 * kTailStep * row1[i] + h01 * row0[i + 1] + h11 * kTailStep * row1[i + 1];
}

// tanh(a) for a >= 0: 1 from 9 on (and for NaN), otherwise 1 + row 1 read linearly.
inline float tanhFromTable(float a)
{
    if (!(a < kTailEnd))
        return 1.0f;
    const float u = a * kTailScale;
    const int i = static_cast<int>(u);
    const float t = u - static_cast<float>(i);
    const auto& row1 = kTail[1];
    return 1.0f + (row1[i] + t * (row1[i + 1] - row1[i]));
}

// NaN becomes 0 and an infinity the largest finite value of its sign, so that one bad
// sample cannot poison the state a shape keeps between samples.
inline float finiteOrZero(float x)
{
    if (std::abs(x) <= std::numeric_limits<float>::max())
        return x;
    if (std::isnan(x))
        return 0.0f;
    return x > 0.0f ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
}

} // namespace adaa_detail

struct AdaaTanh {
    // tanh averaged over the step from prevX to x (the difference quotient of ln cosh);
    // updates both references. The caller keeps prevX and prevF per channel, starting at 0.
    static float step(float x, float& prevX, float& prevF)
    {
        using namespace adaa_detail;
        x = finiteOrZero(x);
        const float p = prevX;
        prevX = x;
        const float ax = std::abs(x);
        if (ax >= kTailEnd && std::abs(p) >= kTailEnd && ((x > 0.0f) == (p > 0.0f))) {
            prevF = ax - kLn2;
            return x > 0.0f ? 1.0f : -1.0f;
        }
        float f = ax - kLn2;
        if (ax < kTailEnd)
            f += lnCoshTail(ax);
        const float dx = x - p;
        if (std::abs(dx) >= 0.01f) {
            const float y = (f - prevF) / dx;
            prevF = f;
            return y;
        }
        // Too close for the quotient to be accurate: tanh of the midpoint.
        prevF = f;
        const float m = (x + p) / 2.0f;
        const float t = tanhFromTable(std::abs(m));
        return m < 0.0f ? -t : t;
    }
};

} // namespace jorv::dsp
