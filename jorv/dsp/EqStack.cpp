#include "jorv/dsp/EqStack.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

using namespace eq_detail;

void EqControls::beginBlock(int n)
{
    if (n <= 0)
        return;
    hpFreq.advance(n);
    hpRes.advance(n);
    lpFreq.advance(n);
    lpRes.advance(n);
    midFreq.advance(n);
    midGainDb.advance(n);
    lowGainDb.advance(n);
    highGainDb.advance(n);
}

EqParams EqControls::smoothedParams() const
{
    return {hpFreq.smoothed, hpRes.smoothed, lpFreq.smoothed, lpRes.smoothed, midFreq.smoothed, midGainDb.smoothed,
        lowGainDb.smoothed, highGainDb.smoothed};
}

EqParams EqControls::targets() const
{
    return {hpFreq.get(), hpRes.get(), lpFreq.get(), lpRes.get(), midFreq.get(), midGainDb.get(), lowGainDb.get(),
        highGainDb.get()};
}

void EqControls::snapNow()
{
    for (Param<float>* p : {&hpFreq, &hpRes, &lpFreq, &lpRes, &midFreq, &midGainDb, &lowGainDb, &highGainDb})
        p->snapNow();
}

EqStack::EqStack()
{
    update(EqParams {}, 48000.0f);
}

namespace {

struct Resonant {
    SvfCoeffs svf;
    float poleCoef;
};

// A resonant section: corner held to 20…20000 Hz, Q from 0.5 (r = 0) to 18 (r = 1).
Resonant resonantSection(float freq, float nanFreq, float res, float fs)
{
    const float f = limitFrequency(std::clamp(orIfNan(freq, nanFreq), 20.0f, 20000.0f), fs);
    const double r = std::clamp(orIfNan(res, 0.0f), 0.0f, 1.0f);
    const double q = 0.5 * std::pow(36.0, r);
    const double k = 1.0 / std::max(0.01, q);
    const double c = std::exp(-2.0 * kPi * std::max(1.0, static_cast<double>(f)) / static_cast<double>(fs));
    return {makeSvf(f, k, fs), static_cast<float>(c)};
}

} // namespace

void EqStack::update(const EqParams& p, float sampleRate)
{
    const float fs = usableRate(sampleRate);

    const Resonant high = resonantSection(p.hpFreq, 20.0f, p.hpRes, fs);
    hp = high.svf;
    hpPoleCoef = high.poleCoef;

    const Resonant lowPass = resonantSection(p.lpFreq, 20000.0f, p.lpRes, fs);
    lp = lowPass.svf;
    lpPoleCoef = lowPass.poleCoef;

    const float midDb = sanitiseDb(p.midGainDb);
    if (midDb == 0.0f)
        mid = Biquad {};
    else
        mid = peaking(limitFrequency(orIfNan(p.midFreq, 1000.0f), fs), midDb, 0.7, fs);

    const float lowDb = sanitiseDb(p.lowGainDb);
    const float highDb = sanitiseDb(p.highGainDb);
    if (lowDb == 0.0f && highDb == 0.0f) {
        shelvesActive = false; // the shelf coefficients stay as they were
        return;
    }
    shelvesActive = true;
    lowShelf = lowDb == 0.0f ? Biquad {} : eq_detail::lowShelf(std::min(0.49f * fs, 220.0f), lowDb, fs);
    highShelf = highDb == 0.0f ? Biquad {} : eq_detail::highShelf(std::min(0.49f * fs, 3200.0f), highDb, fs);
}

void EqStack::reset()
{
    for (int c = 0; c < 2; ++c) {
        hpState[c] = {};
        hpPole[c] = {};
        lpState[c] = {};
        lpPoleOut[c] = 0.0f;
        midState[c] = {};
        lowShelfState[c] = {};
        highShelfState[c] = {};
    }
}

} // namespace jorv::dsp
