// Filter sections shared by the channel EQ stack and the colour EQ.
//
// Coefficients are computed in double once per block (every 32 frames while a band of the
// channel EQ glides, from the angle of its frequency kept). The state-variable sections run in
// single precision (the trapezoidal form stays well conditioned at low frequencies); the
// biquads keep double coefficients and state, because a transposed direct form with
// single-precision coefficients drifts towards instability for low bells at high rates.
#pragma once

#include <algorithm>
#include <cmath>

namespace jorv::dsp::eq_detail {

inline constexpr double kPi = 3.14159265358979323846;

// Beyond this a gain only overflows the signal; no control reaches it.
inline constexpr float kMaxGainDb = 60.0f;

// Sample rates the filters are designed at: an unusable rate is taken as 48 kHz, and an
// absurdly high one is limited so that low corners keep their precision.
inline float usableRate(float sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0f)
        return 48000.0f;
    return std::min(sampleRate, 1.0e6f);
}

// A NaN setting falls back to the control's neutral value; infinities are left to clamps.
inline float orIfNan(float v, float fallback)
{
    return std::isnan(v) ? fallback : v;
}

inline float sanitiseDb(float db)
{
    return std::clamp(orIfNan(db, 0.0f), -kMaxGainDb, kMaxGainDb);
}

// The frequency a coefficient is made from: never below 10 Hz, never above 0.49 fs.
// (Below a 20.4 Hz sample rate the 0.49 fs ceiling wins, so the angle never wraps.)
inline float limitFrequency(float f, float fs)
{
    const float lowest = (f < 10.0f || std::isnan(f)) ? 10.0f : f;
    return std::min(0.49f * fs, lowest);
}

// Trapezoidal state-variable section.
struct SvfCoeffs {
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 2.0f;
};

struct SvfState {
    float ic1 = 0.0f;
    float ic2 = 0.0f;
};

struct SvfOut {
    float band;
    float low;
};

inline SvfCoeffs makeSvf(float f, double k, float fs)
{
    const double g = std::tan(kPi * static_cast<double>(f) / static_cast<double>(fs));
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    return {static_cast<float>(a1), static_cast<float>(a2), static_cast<float>(a3), static_cast<float>(k)};
}

inline SvfOut runSvf(const SvfCoeffs& c, SvfState& s, float x)
{
    const float u = x - s.ic2;
    const float band = c.a1 * s.ic1 + c.a2 * u;
    const float low = s.ic2 + c.a2 * s.ic1 + c.a3 * u;
    s.ic1 = 2.0f * band - s.ic1;
    s.ic2 = 2.0f * low - s.ic2;
    return {band, low};
}

inline float svfHighPass(const SvfCoeffs& c, SvfState& s, float x)
{
    const SvfOut o = runSvf(c, s, x);
    return x - c.k * o.band - o.low;
}

inline float svfLowPass(const SvfCoeffs& c, SvfState& s, float x)
{
    return runSvf(c, s, x).low;
}

// Normalised biquad (a0 = 1); the identity until set.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

struct BiquadState {
    double s1 = 0.0;
    double s2 = 0.0;
};

// Transposed direct form II.
inline float runBiquad(const Biquad& c, BiquadState& s, float in)
{
    const double x = in;
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return static_cast<float>(y);
}

inline Biquad normalise(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

inline double omega(float f, float fs)
{
    return 2.0 * kPi * static_cast<double>(f) / static_cast<double>(fs);
}

// cos w and sin w of a section's frequency, kept while only its gain moves.
struct Angle {
    double cw;
    double sw;
};

inline Angle angleOf(float f, float fs)
{
    const double w = omega(f, fs);
    return {std::cos(w), std::sin(w)};
}

// Cookbook peaking EQ at an angle (from a limited frequency), gain in dB, quality q.
inline Biquad peaking(Angle an, float db, double q)
{
    const double a = std::pow(10.0, static_cast<double>(db) / 40.0);
    const double cw = an.cw;
    const double alpha = an.sw / (2.0 * q);
    return normalise(1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a);
}

inline Biquad peaking(float f, float db, double q, float fs)
{
    return peaking(angleOf(f, fs), db, q);
}

// Cookbook shelves with slope 1: alpha = sin w / 2 * sqrt((A + 1/A)(1/S - 1) + 2) = sin w / sqrt 2.
inline double shelfAlpha(Angle an)
{
    return an.sw / std::sqrt(2.0);
}

inline Biquad lowShelf(Angle an, float db)
{
    const double a = std::pow(10.0, static_cast<double>(db) / 40.0);
    const double cw = an.cw;
    const double twoRootAAlpha = 2.0 * std::sqrt(a) * shelfAlpha(an);
    return normalise(a * ((a + 1.0) - (a - 1.0) * cw + twoRootAAlpha), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
        a * ((a + 1.0) - (a - 1.0) * cw - twoRootAAlpha), (a + 1.0) + (a - 1.0) * cw + twoRootAAlpha,
        -2.0 * ((a - 1.0) + (a + 1.0) * cw), (a + 1.0) + (a - 1.0) * cw - twoRootAAlpha);
}

inline Biquad lowShelf(float f, float db, float fs)
{
    return lowShelf(angleOf(f, fs), db);
}

inline Biquad highShelf(Angle an, float db)
{
    const double a = std::pow(10.0, static_cast<double>(db) / 40.0);
    const double cw = an.cw;
    const double twoRootAAlpha = 2.0 * std::sqrt(a) * shelfAlpha(an);
    return normalise(a * ((a + 1.0) + (a - 1.0) * cw + twoRootAAlpha), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
        a * ((a + 1.0) + (a - 1.0) * cw - twoRootAAlpha), (a + 1.0) - (a - 1.0) * cw + twoRootAAlpha,
        2.0 * ((a - 1.0) - (a + 1.0) * cw), (a + 1.0) - (a - 1.0) * cw - twoRootAAlpha);
}

inline Biquad highShelf(float f, float db, float fs)
{
    return highShelf(angleOf(f, fs), db);
}

// Cookbook high-pass and low-pass with quality q.
inline Biquad highPass(float f, double q, float fs)
{
    const double w = omega(f, fs);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    return normalise((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

inline Biquad lowPass(float f, double q, float fs)
{
    const double w = omega(f, fs);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    return normalise((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

} // namespace jorv::dsp::eq_detail
