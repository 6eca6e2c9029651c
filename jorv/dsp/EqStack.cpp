#include "jorv/dsp/EqStack.h"

#include "jorv/dsp/Double2.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

// What a band that does not glide adds to its coefficients: nothing (a default Biquad is the
// identity, not zero).
constexpr Biquad kNoStep {0.0, 0.0, 0.0, 0.0, 0.0};

} // namespace

void EqStack::update(const EqParams& p, float sampleRate, int glideFrames)
{
    const float fs = usableRate(sampleRate);

    const Resonant high = resonantSection(p.hpFreq, 20.0f, p.hpRes, fs);
    hp = high.svf;
    hpPoleCoef = high.poleCoef;

    const Resonant lowPass = resonantSection(p.lpFreq, 20000.0f, p.lpRes, fs);
    lp = lowPass.svf;
    lpPoleCoef = lowPass.poleCoef;

    const float goalDb[3] = {sanitiseDb(p.midGainDb), sanitiseDb(p.lowGainDb), sanitiseDb(p.highGainDb)};
    const float goalHz[3] = {
        limitFrequency(orIfNan(p.midFreq, 1000.0f), fs), std::min(0.49f * fs, 220.0f), std::min(0.49f * fs, 3200.0f)};
    const bool glide = glideFrames > 0 && !fresh && fs == rate;
    rate = fs;
    bool changed = false;
    for (int q = 0; q < 3; ++q) {
        Band& b = bands[q];
        if (b.goalDb != goalDb[q] || b.goalHz != goalHz[q]) {
            b.goalDb = goalDb[q];
            b.goalHz = goalHz[q];
            changed = true;
        }
    }
    if (!glide) {
        jumpToGoals();
        return;
    }
    if (!changed)
        return; // a glide under way goes on

    for (int q = 0; q < 3; ++q) {
        Band& b = bands[q];
        if (!b.gliding && b.db == b.goalDb && b.hz == b.goalHz)
            continue;
        if (b.flat) {
            // Nothing of the section is heard yet, so its centre need not glide. Leaving 0 dB it
            // takes its cookbook form first: with the empty state that gives the same output.
            b.hz = b.goalHz;
            if (b.goalDb == 0.0f)
                continue;
            coeffs(q) = design(q, 0.0f, b.hz);
            b.flat = false;
        }
        b.gliding = true;
        b.settling = false;
    }
    gliding = bands[0].gliding || bands[1].gliding || bands[2].gliding;
    if (!gliding)
        return;
    glideLeft = glideFrames;
    segmentLeft = 0;
    pointReady = false;
    moving = true;
    shelvesActive = !(bands[1].flat && bands[2].flat);
}

Biquad EqStack::design(int q, float db, float hz)
{
    Band& b = bands[q];
    if (hz != b.angleHz || rate != b.angleRate) {
        b.angle = angleOf(hz, rate);
        b.angleHz = hz;
        b.angleRate = rate;
    }
    if (q == 0)
        return peaking(b.angle, db, 0.7);
    return q == 1 ? eq_detail::lowShelf(b.angle, db) : eq_detail::highShelf(b.angle, db);
}

void EqStack::jumpToGoals()
{
    bool settlingAny = false;
    for (int q = 0; q < 3; ++q) {
        Band& b = bands[q];
        b.db = b.goalDb;
        b.hz = b.goalHz;
        b.gliding = false;
        b.step = kNoStep;
        const BiquadState* st = stateOf(q);
        const bool empty = st[0].s1 == 0.0 && st[0].s2 == 0.0 && st[1].s1 == 0.0 && st[1].s2 == 0.0;
        b.flat = b.db == 0.0f && empty;
        b.settling = b.db == 0.0f && !empty;
        coeffs(q) = b.flat ? Biquad {} : design(q, b.db, b.hz);
        settlingAny = settlingAny || b.settling;
    }
    gliding = false;
    glideLeft = 0;
    pointReady = false;
    moving = settlingAny;
    segmentLeft = moving ? kSegment : 0;
    shelvesActive = !(bands[1].flat && bands[2].flat);
}

void EqStack::glideFrame()
{
    if (segmentLeft == 0) {
        nextSegment();
        if (!moving)
            return;
    }
    if (gliding) {
        const int count = shelvesActive ? 3 : 1;
        for (int q = 0; q < count; ++q) {
            if (!bands[q].gliding)
                continue;
            Biquad& c = coeffs(q);
            const Biquad& d = bands[q].step;
            c.b0 += d.b0;
            c.b1 += d.b1;
            c.b2 += d.b2;
            c.a1 += d.a1;
            c.a2 += d.a2;
        }
    }
    --segmentLeft;
}

void EqStack::nextSegment()
{
    if (pointReady) {
        for (int q = 0; q < 3; ++q)
            if (bands[q].gliding)
                coeffs(q) = bands[q].point;
    }
    pointReady = false;
    if (gliding && glideLeft == 0) {
        // Arrived: a band at 0 dB keeps its cookbook form while its state dies away.
        for (Band& b : bands) {
            if (!b.gliding)
                continue;
            b.gliding = false;
            b.step = kNoStep;
            b.settling = b.db == 0.0f;
        }
        gliding = false;
    }
    bool settlingAny = false;
    for (int q = 0; q < 3; ++q) {
        Band& b = bands[q];
        if (!b.settling)
            continue;
        BiquadState* st = stateOf(q);
        const double held = std::max(
            std::max(std::abs(st[0].s1), std::abs(st[0].s2)), std::max(std::abs(st[1].s1), std::abs(st[1].s2)));
        if (held < kSettled) {
            st[0] = st[1] = BiquadState {};
            coeffs(q) = Biquad {};
            b.settling = false;
            b.flat = true;
        } else {
            settlingAny = true;
        }
    }
    shelvesActive = !(bands[1].flat && bands[2].flat);
    if (!gliding) {
        moving = settlingAny;
        segmentLeft = moving ? kSegment : 0;
        return;
    }

    // The next point lies a segment further along the straight line to the goal.
    const std::int32_t seg = std::min(kSegment, glideLeft);
    const float share = static_cast<float>(seg) / static_cast<float>(glideLeft);
    for (int q = 0; q < 3; ++q) {
        Band& b = bands[q];
        if (!b.gliding)
            continue;
        if (seg == glideLeft) {
            b.db = b.goalDb;
            b.hz = b.goalHz;
        } else {
            b.db += (b.goalDb - b.db) * share;
            if (b.hz != b.goalHz)
                b.hz *= std::pow(b.goalHz / b.hz, share);
        }
        b.point = design(q, b.db, b.hz);
        const Biquad& c = coeffs(q);
        const auto frames = static_cast<double>(seg);
        b.step = {(b.point.b0 - c.b0) / frames, (b.point.b1 - c.b1) / frames, (b.point.b2 - c.b2) / frames,
            (b.point.a1 - c.a1) / frames, (b.point.a2 - c.a2) / frames};
    }
    glideLeft -= seg;
    segmentLeft = seg;
    pointReady = true;
    moving = true;
}

void EqStack::processBlock(float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || n < 1)
        return;
    fresh = false;
    int at = 0;
    while (moving && at < n) {
        if (segmentLeft == 0) {
            nextSegment();
            continue;
        }
        const int run = std::min(static_cast<int>(segmentLeft), n - at);
        if (gliding)
            runFrames<true>(left + at, right + at, run);
        else
            runFrames<false>(left + at, right + at, run);
        segmentLeft -= run;
        at += run;
    }
    if (at < n)
        runFrames<false>(left + at, right + at, n - at);
}

template <bool Glide> void EqStack::runFrames(float* left, float* right, int n)
{
    if (n < 1)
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
    // Constant unless they glide, so that a settled run compiles to the plain loop.
    std::conditional_t<Glide, Section, const Section> sections[3]
        = {section(mid), section(lowShelf), section(highShelf)};
    const Section steps[3] = {section(bands[0].step), section(bands[1].step), section(bands[2].step)};
    const int sectionCount = shelvesActive ? 3 : 1;
    int glidingSections[3] = {0, 0, 0};
    int glidingCount = 0;
    if constexpr (Glide) {
        for (int q = 0; q < sectionCount; ++q)
            if (bands[q].gliding)
                glidingSections[glidingCount++] = q;
    }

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
        if constexpr (Glide) {
            for (int k = 0; k < glidingCount; ++k) {
                const int q = glidingSections[k];
                Section& c = sections[q];
                const Section& d = steps[q];
                c.b0 = c.b0 + d.b0;
                c.b1 = c.b1 + d.b1;
                c.b2 = c.b2 + d.b2;
                c.a1 = c.a1 + d.a1;
                c.a2 = c.a2 + d.a2;
            }
        }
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
#if defined(JORV_FLOAT4_SSE2)
        // x * 0 is 0 for a finite x and NaN for the rest.
        const bool finite
            = (_mm_movemask_ps(_mm_cmpunord_ps(_mm_mul_ps(z.v, _mm_setzero_ps()), _mm_setzero_ps())) & 3) == 0;
#else
        z.store(lanes);
        const bool finite = std::isfinite(lanes[0]) && std::isfinite(lanes[1]);
#endif
        if (!finite) [[unlikely]] {
            const Float4 zero = Float4::fill(0.0f);
            hp1 = hp2 = poleIn = poleOut = lp1 = lp2 = lpOut = zero;
            for (int q = 0; q < 3; ++q)
                s1[q] = s2[q] = Double2::fill(0.0);
            left[i] = right[i] = 0.0f;
            continue;
        }
#if defined(JORV_FLOAT4_SSE2)
        _mm_store_ss(left + i, z.v);
        _mm_store_ss(right + i, _mm_shuffle_ps(z.v, z.v, _MM_SHUFFLE(3, 2, 0, 1)));
#else
        left[i] = lanes[0];
        right[i] = lanes[1];
#endif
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
    if constexpr (Glide) {
        for (int k = 0; k < glidingCount; ++k) {
            const Section& c = sections[glidingSections[k]];
            coeffs(glidingSections[k]) = {c.b0.lane0(), c.b1.lane0(), c.b2.lane0(), c.a1.lane0(), c.a2.lane0()};
        }
    }
}

void EqStack::clearState()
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

void EqStack::reset()
{
    clearState();
    fresh = true;
    // At rest every band already stands at its goal; a glide or a settling band ends there.
    if (moving)
        jumpToGoals();
}

} // namespace jorv::dsp
