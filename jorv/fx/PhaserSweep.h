// The phaser's all-pass coefficient along its sweep, without library calls:
//
//   f = min(top, 300 x 2^((sin(2 pi phase) / 2 + 1/2) span)),   a = (tan(pi f / rate) - 1) / (tan(pi f / rate) + 1),
//
// rounded to float. The three functions are the classic range-reduced double-precision forms
// (the sine on a quarter turn around 0, 2^x as a rational on [-1/2, 1/2], and a itself as
// -tan(pi/4 - pi f / rate), a rational on [-pi/4, pi/4]), each within a few units in the last
// place of a double of the exact value. The float the formula rounds to is the library
// formula's wherever the exact value lies further than that from a float's rounding point,
// which is all but a few in a billion sweeps' worth; elsewhere the two differ by one unit in
// the float's last place (tests/PhaserSweepTest.cpp bounds it).
//
// The phaser works out its two channels' coefficients (a quarter turn apart) together, so the
// form here takes two phases and every step runs on both at once; each lane takes the same
// steps as the scalar form.
#pragma once

#include "jorv/dsp/Double2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::fx {

namespace sweep_detail {
constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kPi = 3.141592653589793238463;
constexpr double kQuarterPi = kPi / 4.0; // exact: a power-of-two division
// sin z = z + z z² S(z²) and cos z = 1 - z²/2 + z⁴ C(z²) for |z| <= pi/4.
constexpr double kSin[6] = {1.58962301576546568060e-10, -2.50507477628578072866e-8, 2.75573136213857245213e-6,
    -1.98412698295895385996e-4, 8.33333333332211858878e-3, -1.66666666666666307295e-1};
constexpr double kCos[6] = {-1.13585365213876817300e-11, 2.08757008419747316778e-9, -2.75573141792967388112e-7,
    2.48015872888517045348e-5, -1.38888888888730564116e-3, 4.16666666666665929218e-2};
// 2^x = 1 + 2 x P(x²) / (Q(x²) - x P(x²)) for |x| <= 1/2, Q with a leading 1.
constexpr double kExpP[3] = {2.30933477057345225087e-2, 2.02020656693165307700e1, 1.51390680115615096133e3};
constexpr double kExpQ[2] = {2.33184211722314911771e2, 4.36821166879210612817e3};
// tan z = z + z z² T(z²) / U(z²) for |z| <= pi/4, U with a leading 1.
constexpr double kTanT[3] = {-1.30936939181383777646e4, 1.15351664838587416140e6, -1.79565251976484877988e7};
constexpr double kTanU[4]
    = {1.36812963470692954678e4, -1.32089234440210967447e6, 2.50083801823357915839e7, -5.38695755929454629881e7};
} // namespace sweep_detail

// The coefficient at one phase in [0, 1.25], for a span in octaves of at least 0, a top
// frequency and a rate.
inline float phaserAllPass(double phase, double span, double top, double rate)
{
    using namespace sweep_detail;
    // The nearest quarter turn q, and what is left of the phase past it (exactly).
    const auto q = static_cast<std::int32_t>(4.0 * phase + 0.5);
    const double z = (phase - 0.25 * static_cast<double>(q)) * kTwoPi;
    const double zz = z * z;
    double ps = kSin[0];
    double pc = kCos[0];
    for (int k = 1; k < 6; ++k) {
        ps = ps * zz + kSin[k];
        pc = pc * zz + kCos[k];
    }
    const double sine = z + z * zz * ps;
    const double cosine = (1.0 - 0.5 * zz) + zz * zz * pc;
    double s = (q & 1) != 0 ? cosine : sine;
    s = (q & 2) != 0 ? -s : s;

    const double u = (s * 0.5 + 0.5) * span;
    const auto whole = static_cast<std::int32_t>(u + 0.5);
    const double x = u - static_cast<double>(whole);
    const double xx = x * x;
    const double px = x * ((kExpP[0] * xx + kExpP[1]) * xx + kExpP[2]);
    const double e = 1.0 + 2.0 * (px / (((xx + kExpQ[0]) * xx + kExpQ[1]) - px));
    const double octaves = e * std::ldexp(1.0, whole);

    const double f = std::min(top, 300.0 * octaves);
    const double y = kQuarterPi - kPi * f / rate;
    const double yy = y * y;
    const double t = ((kTanT[0] * yy + kTanT[1]) * yy + kTanT[2]) * yy;
    const double u4 = (((yy + kTanU[0]) * yy + kTanU[1]) * yy + kTanU[2]) * yy + kTanU[3];
    return static_cast<float>((0.0 - y) - y * (t / u4)); // +0 where y is 0, as (t - 1) / (t + 1) gives
}

// phaserAllPass at two phases at once: the coefficients at `first` and `second`.
inline void phaserAllPass2(
    double first, double second, double span, double top, double rate, float& atFirst, float& atSecond)
{
    using namespace sweep_detail;
    using namespace dsp::simd;
    const auto set = [](double v) { return Double2::fill(v); };
    const Double2 phase = Double2::of(first, second);
    const Int4 q = truncated(set(4.0) * phase + set(0.5));
    const Double2 z = (phase - set(0.25) * toDoubles(q)) * set(kTwoPi);
    const Double2 zz = z * z;
    Double2 ps = set(kSin[0]);
    Double2 pc = set(kCos[0]);
    for (int k = 1; k < 6; ++k) {
        ps = ps * zz + set(kSin[k]);
        pc = pc * zz + set(kCos[k]);
    }
    const Double2 sine = z + z * zz * ps;
    const Double2 cosine = (set(1.0) - set(0.5) * zz) + zz * zz * pc;
    // Each lane's quarter as a 64-bit lane: odd ones take the cosine, the upper two negate.
    const Int4 quarter = shuffled<0, 0, 1, 1>(q);
    const Double2 odd = asDoubles(equalTo(quarter & Int4::fill(1), Int4::fill(1)));
    const Double2 flip = asDoubles(shiftedLeftPairs<62>(quarter & Int4::fill(2)));
    const Double2 s = flipSigns(select(odd, cosine, sine), flip);

    const Double2 u = (s * set(0.5) + set(0.5)) * set(span);
    const Int4 whole = truncated(u + set(0.5));
    const Double2 x = u - toDoubles(whole);
    const Double2 xx = x * x;
    const Double2 px = x * ((set(kExpP[0]) * xx + set(kExpP[1])) * xx + set(kExpP[2]));
    const Double2 below = ((xx + set(kExpQ[0])) * xx + set(kExpQ[1])) - px;
    const Double2 e = set(1.0) + set(2.0) * (px / below);
    // 2^whole from its exponent bits.
    const Int4 power = shiftedLeftPairs<52>(addPairs(shuffled<0, 3, 1, 3>(whole), Int4::fillPairs(1023)));
    const Double2 octaves = e * asDoubles(power);

    const Double2 f = minOf(set(top), set(300.0) * octaves);
    const Double2 y = set(kQuarterPi) - set(kPi) * f / set(rate);
    const Double2 yy = y * y;
    const Double2 t = ((set(kTanT[0]) * yy + set(kTanT[1])) * yy + set(kTanT[2])) * yy;
    const Double2 u4 = (((yy + set(kTanU[0])) * yy + set(kTanU[1])) * yy + set(kTanU[2])) * yy + set(kTanU[3]);
    const Float4 a = narrow((set(0.0) - y) - y * (t / u4));
    atFirst = lane<0>(a);
    atSecond = lane<1>(a);
}

} // namespace jorv::fx
