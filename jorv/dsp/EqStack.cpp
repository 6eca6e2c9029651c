#include "jorv/dsp/EqStack.h"

#include "jorv/dsp/Double2.h"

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

void EqStack::processBlock(float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || n < 1)
        return;
    using simd::Double2;
    using simd::Float4;
    // Both channels side by side, left in lane 0 and right in lane 1: each lane takes exactly
    // the steps processChannel() takes, so the bits are the same.
    const Float4 hpA1 = Float4::fill(hp.a1), hpA2 = Float4::fill(hp.a2), hpA3 = Float4::fill(hp.a3),
                 hpK = Float4::fill(hp.k);
    const Float4 lpA1 = Float4::fill(lp.a1), lpA2 = Float4::fill(lp.a2), lpA3 = Float4::fill(lp.a3);
    const Float4 two = Float4::fill(2.0f);
    const Float4 hpCoef = Float4::fill(hpPoleCoef);
    const Float4 lpCoef = Float4::fill(lpPoleCoef);
    const Float4 lpRest = Float4::fill(1.0f - lpPoleCoef);
    struct Section {
        Double2 b0, b1, b2, a1, a2;
    };
    const auto section = [](const Biquad& c) {
        return Section {
            Double2::fill(c.b0), Double2::fill(c.b1), Double2::fill(c.b2), Double2::fill(c.a1), Double2::fill(c.a2)};
    };
    const Section sections[3] = {section(mid), section(lowShelf), section(highShelf)};
    const int sectionCount = shelvesActive ? 3 : 1;

    Float4 hp1 = Float4::of(hpState[0].ic1, hpState[1].ic1, 0.0f, 0.0f);
    Float4 hp2 = Float4::of(hpState[0].ic2, hpState[1].ic2, 0.0f, 0.0f);
    Float4 poleIn = Float4::of(hpPole[0].prevIn, hpPole[1].prevIn, 0.0f, 0.0f);
    Float4 poleOut = Float4::of(hpPole[0].prevOut, hpPole[1].prevOut, 0.0f, 0.0f);
    Float4 lp1 = Float4::of(lpState[0].ic1, lpState[1].ic1, 0.0f, 0.0f);
    Float4 lp2 = Float4::of(lpState[0].ic2, lpState[1].ic2, 0.0f, 0.0f);
    Float4 lpOut = Float4::of(lpPoleOut[0], lpPoleOut[1], 0.0f, 0.0f);
    BiquadState* states[3][2] = {
        {&midState[0], &midState[1]}, {&lowShelfState[0], &lowShelfState[1]}, {&highShelfState[0], &highShelfState[1]}};
    Double2 s1[3];
    Double2 s2[3];
    for (int q = 0; q < 3; ++q) {
        s1[q] = Double2::of(states[q][0]->s1, states[q][1]->s1);
        s2[q] = Double2::of(states[q][0]->s2, states[q][1]->s2);
    }

    float lanes[4];
    for (int i = 0; i < n; ++i) {
        const Float4 x = Float4::of(left[i], right[i], 0.0f, 0.0f);
        // High-pass section and its pole.
        Float4 u = x - hp2;
        Float4 band = hpA1 * hp1 + hpA2 * u;
        Float4 low = hp2 + hpA2 * hp1 + hpA3 * u;
        hp1 = two * band - hp1;
        hp2 = two * low - hp2;
        const Float4 h = x - hpK * band - low;
        const Float4 y = hpCoef * (poleOut + h - poleIn);
        poleIn = h;
        poleOut = y;
        // Low-pass section and its pole.
        u = y - lp2;
        band = lpA1 * lp1 + lpA2 * u;
        low = lp2 + lpA2 * lp1 + lpA3 * u;
        lp1 = two * band - lp1;
        lp2 = two * low - lp2;
        Float4 z = lpCoef * lpOut + lpRest * low;
        lpOut = z;
        // Bell and shelves, in double.
        for (int q = 0; q < sectionCount; ++q) {
            const Section& c = sections[q];
            const Double2 in = simd::widenLow(z);
            const Double2 out = c.b0 * in + s1[q];
            s1[q] = c.b1 * in - c.a1 * out + s2[q];
            s2[q] = c.b2 * in - c.a2 * out;
            z = simd::narrow(out);
        }
        z.store(lanes);
        if (!std::isfinite(lanes[0]) || !std::isfinite(lanes[1])) [[unlikely]] {
            const Float4 zero = Float4::fill(0.0f);
            hp1 = hp2 = poleIn = poleOut = lp1 = lp2 = lpOut = zero;
            for (int q = 0; q < 3; ++q)
                s1[q] = s2[q] = Double2::fill(0.0);
            left[i] = right[i] = 0.0f;
            continue;
        }
        left[i] = lanes[0];
        right[i] = lanes[1];
    }

    const auto put = [&lanes](Float4 v, float& l, float& r) {
        v.store(lanes);
        l = lanes[0];
        r = lanes[1];
    };
    put(hp1, hpState[0].ic1, hpState[1].ic1);
    put(hp2, hpState[0].ic2, hpState[1].ic2);
    put(poleIn, hpPole[0].prevIn, hpPole[1].prevIn);
    put(poleOut, hpPole[0].prevOut, hpPole[1].prevOut);
    put(lp1, lpState[0].ic1, lpState[1].ic1);
    put(lp2, lpState[0].ic2, lpState[1].ic2);
    put(lpOut, lpPoleOut[0], lpPoleOut[1]);
    for (int q = 0; q < 3; ++q) {
        states[q][0]->s1 = s1[q].lane0();
        states[q][1]->s1 = s1[q].lane1();
        states[q][0]->s2 = s2[q].lane0();
        states[q][1]->s2 = s2[q].lane1();
    }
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
