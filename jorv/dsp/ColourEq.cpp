/*
 * Turns six user values into the filters of a stereo equaliser and works out the loudest gain they
 * give. The controls are smoothed once per block, and a plain copy of their values goes to
 * update(), which sanitises it and rebuilds coefficients only on a change. Those coefficients, the
 * on flags and the fade mixes are the state the per-frame process() runs on. peakGain() scans a
 * Curve built from the same stored values, so prepare() comes first, then update(), then the
 * frames and the peak.
 */
#include "jorv/dsp/ColourEq.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

using namespace eq_detail;

namespace {

constexpr double kSqrt2 = 1.41421356237309504880;
constexpr double kBellQ = 0.7;

// What the filters are built from: NaN frequencies fall back to the defaults, gains are
// held to a range that cannot overflow.
ColourEqParams sanitise(const ColourEqParams& p)
{
    const ColourEqParams defaults;
    return {orIfNan(p.hpHz, defaults.hpHz), orIfNan(p.lpHz, defaults.lpHz), orIfNan(p.bell1Hz, defaults.bell1Hz),
        sanitiseDb(p.bell1Db), orIfNan(p.bell2Hz, defaults.bell2Hz), sanitiseDb(p.bell2Db)};
}

bool hpSwitchedOn(const ColourEqParams& p)
{
    // Strict, so exactly 20 Hz is off while 20.1 Hz is on.
    return p.hpHz > 20.0f;
}
bool lpSwitchedOn(const ColourEqParams& p)
{
    return p.lpHz < 20000.0f;
}

} // namespace

bool sameValues(const ColourEqParams& a, const ColourEqParams& b)
{
    return a.hpHz == b.hpHz && a.lpHz == b.lpHz && a.bell1Hz == b.bell1Hz && a.bell1Db == b.bell1Db
        && a.bell2Hz == b.bell2Hz && a.bell2Db == b.bell2Db;
}

void ColourEqControls::beginBlock(int n)
{
    if (n <= 0)
        return;
#pragma clang loop unroll(disable)
    for (Param<float>* p : {&hpHz, &lpHz, &bell1Hz, &bell1Db, &bell2Hz, &bell2Db})
        p->advance(n);
}

ColourEqParams ColourEqControls::smoothedParams() const
{
    // Filled by position: the order must follow the fields of ColourEqParams, as all six are
    // floats and a swap would still compile.
    return {hpHz.smoothed, lpHz.smoothed, bell1Hz.smoothed, bell1Db.smoothed, bell2Hz.smoothed, bell2Db.smoothed};
}

ColourEqParams ColourEqControls::targets() const
{
    return {hpHz.get(), lpHz.get(), bell1Hz.get(), bell1Db.get(), bell2Hz.get(), bell2Db.get()};
}

void ColourEqControls::snapNow()
{
    for (Param<float>* p : {&hpHz, &lpHz, &bell1Hz, &bell1Db, &bell2Hz, &bell2Db})
        p->snapNow();
}

namespace colour_detail {

Curve::Curve(const ColourEqParams& raw, float rate)
    : sampleRate(usableRate(rate))
{
    const ColourEqParams p = sanitise(raw);
    const float fs = sampleRate;
    highPassOn = hpSwitchedOn(p);
    lowPassOn = lpSwitchedOn(p);
    bell1On = p.bell1Db != 0.0f;
    bell2On = p.bell2Db != 0.0f;
    // The biquad takes Q = 1/sqrt2, about 0.707, where update() hands makeSvf() the reciprocal,
    // sqrt2. Change both together, or the curve and peakGain() no longer describe what is heard.
    if (highPassOn)
        highPass = eq_detail::highPass(limitFrequency(p.hpHz, fs), 1.0 / kSqrt2, fs);
    if (lowPassOn)
        lowPass = eq_detail::lowPass(limitFrequency(p.lpHz, fs), 1.0 / kSqrt2, fs);
    if (bell1On)
        bell1 = peaking(limitFrequency(p.bell1Hz, fs), p.bell1Db, kBellQ, fs);
    if (bell2On)
        bell2 = peaking(limitFrequency(p.bell2Hz, fs), p.bell2Db, kBellQ, fs);
}

double Curve::magnitude(double hz) const
{
    const double fs = sampleRate;
    double f = (std::isnan(hz) || hz < 1.0) ? 1.0 : hz;
    f = std::min(f, fs / 2.0);
    const double s = std::sin(kPi * f / fs);
    // With phi = sin²(pi f / fs) the squared response needs no complex numbers: phi is 0 at 0 Hz,
    // leaving (b0 + b1 + b2)², and 1 at half the rate, leaving (b0 - b1 + b2)².
    const double phi = s * s;

    const auto power = [phi](const Biquad& c) {
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        const double num = (b0 + b1 + b2) * (b0 + b1 + b2) - 4.0 * (b0 * b1 + 4.0 * b0 * b2 + b1 * b2) * phi
            + 16.0 * b0 * b2 * phi * phi;
        const double den
            = (1.0 + a1 + a2) * (1.0 + a1 + a2) - 4.0 * (a1 + 4.0 * a2 + a1 * a2) * phi + 16.0 * a2 * phi * phi;
        // Rounding can push a numerator near 0 slightly negative, which would make the final root
        // NaN; the floor below keeps the division defined.
        return std::max(0.0, num) / std::max(1e-300, den);
    };

    // The sections run in series, so their squared gains multiply and one root at the end
    // suffices: two gains of 2 give 4 x 4 = 16, hence 4.
    double product = 1.0;
    if (highPassOn)
        product *= power(highPass);
    if (lowPassOn)
        product *= power(lowPass);
    if (bell1On)
        product *= power(bell1);
    if (bell2On)
        product *= power(bell2);
    return std::sqrt(product);
}

} // namespace colour_detail

void ColourEq::prepare(float newSampleRate)
{
    sampleRate = usableRate(newSampleRate);
    reset();
    // Coefficients depend on the rate: the next update rebuilds everything.
    initialised = false;
    peakDirty = true;
}

void ColourEq::reset()
{
    for (int c = 0; c < 2; ++c) {
        hpState[c] = {};
        lpState[c] = {};
        bell1State[c] = {};
        bell2State[c] = {};
    }
}

void ColourEq::update(const ColourEqParams& raw)
{
    const ColourEqParams p = sanitise(raw);
    // Compares sanitised values: a raw NaN frequency would never match and would force a rebuild
    // every block.
    if (initialised && sameValues(p, params))
        return;
    params = p;
    peakDirty = true;

    const bool hpWasActive = hpActive;
    const bool lpWasActive = lpActive;
    hpActive = hpSwitchedOn(p);
    lpActive = lpSwitchedOn(p);

    // The first update after prepare() puts the mixes at their end points, so nothing fades in.
    if (!initialised) {
        hpMix = hpActive ? 1.0f : 0.0f;
        lpMix = lpActive ? 1.0f : 0.0f;
        initialised = true;
    }

    // A section coming back after it had faded out must not replay stale state.
    if (hpActive && !hpWasActive && hpMix <= 0.0f)
        hpState[0] = hpState[1] = {};
    if (lpActive && !lpWasActive && lpMix <= 0.0f)
        lpState[0] = lpState[1] = {};

    const float fs = sampleRate;
    // A section switched off keeps its last coefficients, because process() still runs it until
    // its mix reaches 0.
    if (hpActive)
        hp = makeSvf(limitFrequency(p.hpHz, fs), kSqrt2, fs);
    if (lpActive)
        lp = makeSvf(limitFrequency(p.lpHz, fs), kSqrt2, fs);

    bell1Active = p.bell1Db != 0.0f;
    bell2Active = p.bell2Db != 0.0f;
    if (bell1Active)
        bell1 = peaking(limitFrequency(p.bell1Hz, fs), p.bell1Db, kBellQ, fs);
    if (bell2Active)
        bell2 = peaking(limitFrequency(p.bell2Hz, fs), p.bell2Db, kBellQ, fs);
}

float ColourEq::peakGain()
{
    if (!peakDirty)
        return peakCache;
    float peak = 1.0f;
    if (params.hpHz > 20.0f || params.lpHz < 20000.0f || params.bell1Db != 0.0f || params.bell2Db != 0.0f) {
        const colour_detail::Curve curve(params, sampleRate);
        const double top = std::min(0.49 * static_cast<double>(sampleRate), 20000.0);
        double best = 0.0;
        for (int i = 0; i < 64; ++i) {
            // Even steps in pitch, not in Hz: from 20 to 20000 Hz each point lies about 12% above
            // the one before.
            const double t = std::min(1.0, static_cast<double>(i) / 63.0);
            best = std::max(best, curve.magnitude(20.0 * std::pow(top / 20.0, t)));
        }
        // A bell's top can fall between two grid points, so both centres are measured as well.
        best = std::max(best, curve.magnitude(params.bell1Hz));
        best = std::max(best, curve.magnitude(params.bell2Hz));
        peak = static_cast<float>(best);
    }
    peakCache = peak;
    peakDirty = false;
    return peak;
}

} // namespace jorv::dsp
