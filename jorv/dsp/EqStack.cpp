#include "jorv/dsp/EqStack.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(JORV_VEX_AVAILABLE)
#include <immintrin.h>
#endif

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

namespace {

// Frames of a run that each of runFrames' two passes takes at a time.
constexpr int kPassFrames = 64;

// A left/right pair of floats in lanes 0 and 1 (lanes 2 and 3 are 0), and back.
[[gnu::always_inline]] inline simd::Float4 loadPair(const float* p)
{
    return simd::Float4::loadPair(p);
}

[[gnu::always_inline]] inline void storePair(float* p, simd::Float4 a)
{
    simd::storeLowPair(a, p);
}

// `count` left/right pairs to the two channels.
[[gnu::always_inline]] inline void spreadPairs(const float* pairs, float* left, float* right, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const simd::Float4 a = simd::Float4::load(pairs + 2 * i);
        const simd::Float4 b = simd::Float4::load(pairs + 2 * i + 4);
        simd::evenLanes(a, b).store(left + i);
        simd::oddLanes(a, b).store(right + i);
    }
    for (; i < count; ++i) {
        left[i] = pairs[2 * i];
        right[i] = pairs[2 * i + 1];
    }
}

// False when lane 0 or 1 is infinite or NaN.
[[gnu::always_inline]] inline bool finitePair(simd::Float4 a)
{
    // x * 0 is 0 for a finite x and NaN for the rest.
    return (simd::laneBits(simd::notANumber(a * simd::Float4::fill(0.0f))) & 3) == 0;
}

// Whether every value of `count` left/right pairs is finite.
[[gnu::always_inline]] inline bool finitePairs(const float* pairs, int count)
{
    simd::Float4 poison = simd::Float4::fill(0.0f); // x * 0 is 0 for a finite x and NaN for the rest
    int i = 0;
    for (; i + 2 <= count; i += 2)
        poison = poison + simd::Float4::load(pairs + 2 * i) * simd::Float4::fill(0.0f);
    if (i < count)
        poison = poison + loadPair(pairs + 2 * i) * simd::Float4::fill(0.0f);
    alignas(16) float lanes[4];
    poison.store(lanes);
    return lanes[0] == 0.0f && lanes[1] == 0.0f && lanes[2] == 0.0f && lanes[3] == 0.0f;
}

#if defined(JORV_VEX_AVAILABLE)
// The bell and shelves of `count` frames (two or three settled sections) in the AVX
// encoding, with the first two sections sharing a register a frame apart: lanes 0 and 1
// take the first section on frame t, lanes 2 and 3 the second on frame t - 1, so one set of
// four-lane steps does both; the third, if any, follows on frame t - 1. Every lane takes
// the steps runBiquad takes, in the same order, so the bits are those of the sections one
// after the other. The first frame's first section and the last frame's second run alone.
// Left/right pairs in and out; the memories q1/q2 (left, right) are updated. Returns false
// when some output is not finite. The four double lanes are written in AVX intrinsics here:
// no other kernel runs four doubles to a register, so they have no type of their own.
JORV_VEX bool bellsTwoAtOnce(
    const float* in, float* out, int count, int sectionCount, const Biquad* c, simd::Double2* q1, simd::Double2* q2)
{
    using simd::Double2;
    using simd::Float4;
    const __m256d b0 = _mm256_setr_pd(c[0].b0, c[0].b0, c[1].b0, c[1].b0);
    const __m256d b1 = _mm256_setr_pd(c[0].b1, c[0].b1, c[1].b1, c[1].b1);
    const __m256d b2 = _mm256_setr_pd(c[0].b2, c[0].b2, c[1].b2, c[1].b2);
    const __m256d a1 = _mm256_setr_pd(c[0].a1, c[0].a1, c[1].a1, c[1].a1);
    const __m256d a2 = _mm256_setr_pd(c[0].a2, c[0].a2, c[1].a2, c[1].a2);
    __m256d s1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q1[0].v), q1[1].v, 1);
    __m256d s2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q2[0].v), q2[1].v, 1);
    const bool third = sectionCount == 3;
    const Double2 cb0 = Double2::fill(c[2].b0), cb1 = Double2::fill(c[2].b1), cb2 = Double2::fill(c[2].b2);
    const Double2 ca1 = Double2::fill(c[2].a1), ca2 = Double2::fill(c[2].a2);
    Double2 t1 = q1[2];
    Double2 t2 = q2[2];
    // One section on a pair in two lanes, as runBiquad.
    const auto alone = [](Float4 z, Double2 k0, Double2 k1, Double2 k2, Double2 j1, Double2 j2, Double2& m1,
                           Double2& m2) __attribute__((always_inline)) {
        const Double2 x = simd::widenLow(z);
        const Double2 y = k0 * x + m1;
        m1 = k1 * x - j1 * y + m2;
        m2 = k2 * x - j2 * y;
        return simd::narrow(y);
    };
    Float4 poison = Float4::fill(0.0f);
    const auto give = [&](int t, Float4 z) __attribute__((always_inline)) {
        if (third)
            z = alone(z, cb0, cb1, cb2, ca1, ca2, t1, t2);
        poison = poison + z * Float4::fill(0.0f);
        storePair(out + 2 * t, z);
    };

    // Frame 0, first section alone.
    Double2 m1 = q1[0], m2 = q2[0];
    Float4 first = alone(loadPair(in), Double2::fill(c[0].b0), Double2::fill(c[0].b1), Double2::fill(c[0].b2),
        Double2::fill(c[0].a1), Double2::fill(c[0].a2), m1, m2);
    s1 = _mm256_insertf128_pd(s1, m1.v, 0);
    s2 = _mm256_insertf128_pd(s2, m2.v, 0);
    for (int t = 1; t < count; ++t) {
        // Lanes: the input of frame t, then the first section's output of frame t - 1.
        const __m256d x = _mm256_cvtps_pd(simd::lowHalves(loadPair(in + 2 * t), first).v);
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        s2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
        const __m128 z = _mm256_cvtpd_ps(y);
        first = Float4 {z};
        give(t - 1, simd::highHalves(first, Float4::fill(0.0f)));
    }
    // The last frame, second section alone.
    Double2 n1 {_mm256_extractf128_pd(s1, 1)}, n2 {_mm256_extractf128_pd(s2, 1)};
    const Float4 lastOut = alone(first, Double2::fill(c[1].b0),
        Double2::fill(c[1].b1), Double2::fill(c[1].b2), Double2::fill(c[1].a1), Double2::fill(c[1].a2), n1, n2);
    give(count - 1, lastOut);
    q1[0] = Double2 {_mm256_castpd256_pd128(s1)};
    q2[0] = Double2 {_mm256_castpd256_pd128(s2)};
    q1[1] = n1;
    q2[1] = n2;
    q1[2] = t1;
    q2[2] = t2;
    alignas(16) float lanes[4];
    poison.store(lanes);
    return lanes[0] == 0.0f && lanes[1] == 0.0f && lanes[2] == 0.0f && lanes[3] == 0.0f;
}
#endif

// The order the bell and shelves run in: the sections that are more than the identity with an
// empty state, in their order, then the flat ones. A flat one gives out what it takes (a zero
// perhaps with the other sign, which no sum keeps) and its state stays empty, so it is left out
// of the run; listing it after the rest has every state loaded and stored once.
struct SectionOrder {
    int order[3] = {0, 1, 2};
    int count = 0; // the sections that run
};

[[gnu::always_inline]] inline SectionOrder sectionOrder(const EqStack::Band* bands)
{
    SectionOrder s;
    for (int q = 0; q < 3; ++q)
        if (!bands[q].flat)
            s.order[s.count++] = q;
    for (int q = 0, k = s.count; q < 3; ++q)
        if (bands[q].flat)
            s.order[k++] = q;
    return s;
}

} // namespace

// The resonant sections and poles of runFrames' first pass in registers, both channels side by
// side. The two sections share a register a frame apart: at step t the high-pass works on
// frame t in lanes 0 and 1 and the low-pass on frame t - 1 in lanes 2 and 3. The poles' spare
// lanes have zero coefficients.
struct EqStack::ResonantPass {
    using Float4 = simd::Float4;
    Float4 a1, a2, a3, hpK, two, hpCoef, lpCoef, lpRest;
    Float4 s1, s2, poleIn, poleOut, lpOut;
    Float4 fed = Float4::fill(0.0f); // the high-pass pole's output of the last step

    [[gnu::always_inline]] explicit ResonantPass(const EqStack& eq)
    {
        const auto pair = [](float high, float low) { return Float4::of(high, high, low, low); };
        a1 = pair(eq.hp.a1, eq.lp.a1);
        a2 = pair(eq.hp.a2, eq.lp.a2);
        a3 = pair(eq.hp.a3, eq.lp.a3);
        hpK = pair(eq.hp.k, 0.0f);
        two = Float4::fill(2.0f);
        hpCoef = pair(eq.hpPoleCoef, 0.0f);
        lpCoef = pair(0.0f, eq.lpPoleCoef);
        lpRest = pair(0.0f, 1.0f - eq.lpPoleCoef);
        s1 = Float4::of(eq.hpState[0].ic1, eq.hpState[1].ic1, eq.lpState[0].ic1, eq.lpState[1].ic1);
        s2 = Float4::of(eq.hpState[0].ic2, eq.hpState[1].ic2, eq.lpState[0].ic2, eq.lpState[1].ic2);
        poleIn = Float4::of(eq.hpPole[0].prevIn, eq.hpPole[1].prevIn, 0.0f, 0.0f);
        poleOut = Float4::of(eq.hpPole[0].prevOut, eq.hpPole[1].prevOut, 0.0f, 0.0f);
        lpOut = Float4::of(0.0f, 0.0f, eq.lpPoleOut[0], eq.lpPoleOut[1]);
    }

    // One step: the high-pass on `x` where `high`, the low-pass on what the high-pass gave at
    // the last step where `low`. Edge: a step where one of them has no frame, whose memories
    // then stay as they are. Returns the low-pass pole's output in lanes 0 and 1.
    template <bool Edge>
    [[gnu::always_inline]] Float4 step(Float4 x, bool high, bool low)
    {
        const Float4 v = simd::lowHalves(x, fed);
        const Float4 u = v - s2;
        const Float4 band = a1 * s1 + a2 * u;
        const Float4 bottom = s2 + a2 * s1 + a3 * u;
        const Float4 n1 = two * band - s1;
        const Float4 n2 = two * bottom - s2;
        const Float4 h = v - hpK * band - bottom;
        const Float4 y = hpCoef * (poleOut + h - poleIn);
        const Float4 z = lpCoef * lpOut + lpRest * bottom;
        if constexpr (Edge) {
            s1 = simd::pickHalves(high, low, n1, s1);
            s2 = simd::pickHalves(high, low, n2, s2);
            poleIn = simd::pickHalves(high, low, h, poleIn);
            poleOut = simd::pickHalves(high, low, y, poleOut);
            lpOut = simd::pickHalves(high, low, z, lpOut);
        } else {
            s1 = n1;
            s2 = n2;
            poleIn = h;
            poleOut = y;
            lpOut = z;
        }
        fed = y;
        return simd::highThenLow(z, z);
    }

    [[gnu::always_inline]] void clear()
    {
        const Float4 zero = Float4::fill(0.0f);
        s1 = s2 = poleIn = poleOut = lpOut = fed = zero;
    }

    // The memories back to the stack.
    [[gnu::always_inline]] void keep(EqStack& eq) const
    {
        alignas(16) float lanes[4];
        s1.store(lanes);
        eq.hpState[0].ic1 = lanes[0];
        eq.hpState[1].ic1 = lanes[1];
        eq.lpState[0].ic1 = lanes[2];
        eq.lpState[1].ic1 = lanes[3];
        s2.store(lanes);
        eq.hpState[0].ic2 = lanes[0];
        eq.hpState[1].ic2 = lanes[1];
        eq.lpState[0].ic2 = lanes[2];
        eq.lpState[1].ic2 = lanes[3];
        poleIn.store(lanes);
        eq.hpPole[0].prevIn = lanes[0];
        eq.hpPole[1].prevIn = lanes[1];
        poleOut.store(lanes);
        eq.hpPole[0].prevOut = lanes[0];
        eq.hpPole[1].prevOut = lanes[1];
        lpOut.store(lanes);
        eq.lpPoleOut[0] = lanes[2];
        eq.lpPoleOut[1] = lanes[3];
    }
};

// The bell and shelves of runFrames' second pass: `Count` sections over up to kPassFrames
// frames, both channels side by side. It works on the kernel's own arrays, each its own object
// as the kernel keeps it: the sections' coefficients (moving by their steps while they glide),
// the gliding ones' places and the memories q1 and q2 (left, right in each).
template <bool Glide> struct EqStack::BellPass {
    using Double2 = simd::Double2;
    using Float4 = simd::Float4;
    struct Section {
        Double2 b0, b1, b2, a1, a2;
    };
    // Constant unless they glide, so that a settled run compiles to the plain loop.
    using Coefficients = std::conditional_t<Glide, Section, const Section>;

    static Section sectionOf(const Biquad& c)
    {
        return Section {
            Double2::fill(c.b0), Double2::fill(c.b1), Double2::fill(c.b2), Double2::fill(c.a1), Double2::fill(c.a2)};
    }

    Coefficients (&sections)[3];
    const Section (&steps)[3];
    const int (&glidingSections)[3];
    const int& glidingCount;
    Double2 (&q1)[3];
    Double2 (&q2)[3];

    // `count` frames from the pairs the resonant pass left. Unchecked, the output pairs go to
    // `out` and the result says whether every frame came out finite (`count`, else -1).
    // Checked, the frames go to the channels from frame `from` on and the result is how many
    // came out finite before the first that did not (which is left unwritten), or `count`.
    template <int Count, bool Checked>
    [[gnu::always_inline]] int run(const float* in, float* out, int count, float* left, float* right, int from)
    {
        Float4 poison = Float4::fill(0.0f); // stays 0 while every frame is finite, else NaN
        for (int i = 0; i < count; ++i) {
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
            Float4 z = loadPair(in + 2 * i);
            for (int q = 0; q < Count; ++q) {
                const Section& c = sections[q];
                const Double2 x = simd::widenLow(z);
                const Double2 y = c.b0 * x + q1[q];
                q1[q] = c.b1 * x - c.a1 * y + q2[q];
                q2[q] = c.b2 * x - c.a2 * y;
                z = simd::narrow(y);
            }
            if constexpr (Checked) {
                if (!finitePair(z)) [[unlikely]]
                    return i;
                left[from + i] = simd::lane<0>(z);
                right[from + i] = simd::lane<1>(z);
            } else {
                // x * 0 is 0 for a finite x and NaN for the rest (lanes 2 and 3 are 0).
                poison = poison + z * Float4::fill(0.0f);
                storePair(out + 2 * i, z);
            }
        }
        if constexpr (Checked)
            return count;
        else
            return finitePair(poison) ? count : -1;
    }

    // run() with the `sectionCount` sections that run.
    template <bool Checked>
    [[gnu::always_inline]] int pass(
        int sectionCount, const float* in, float* out, int count, float* left, float* right, int from)
    {
        switch (sectionCount) {
        case 0:
            return run<0, Checked>(in, out, count, left, right, from);
        case 1:
            return run<1, Checked>(in, out, count, left, right, from);
        case 2:
            return run<2, Checked>(in, out, count, left, right, from);
        default:
            return run<3, Checked>(in, out, count, left, right, from);
        }
    }
};

template <bool Glide> void EqStack::runFrames(float* left, float* right, int n)
{
    if (n < 1)
        return;
    simd::runEncoded(
        [this](float* left, float* right, int n) {
            using simd::Double2;
            using simd::Float4;
            using Bells = BellPass<Glide>;
            using Section = typename Bells::Section;
            // Both channels side by side, left then right: each lane takes exactly the steps
            // processChannel() takes, so the bits are the same. The frames go through in pieces of
            // kPassFrames, each in two passes that keep their own memories in registers: the resonant
            // sections (ResonantPass) write the low-pass pole's output of every frame of the piece as
            // left/right pairs, then the bell and shelves (BellPass) turn the pairs into the output.
            ResonantPass resonant(*this);
            const SectionOrder so = sectionOrder(bands);
            const int* order = so.order;
            const int sectionCount = so.count;
            typename Bells::Coefficients sections[3] = {Bells::sectionOf(coeffs(order[0])),
                Bells::sectionOf(coeffs(order[1])), Bells::sectionOf(coeffs(order[2]))};
            const Section steps[3] = {Bells::sectionOf(bands[order[0]].step), Bells::sectionOf(bands[order[1]].step),
                Bells::sectionOf(bands[order[2]].step)};
            int glidingSections[3] = {0, 0, 0};
            int glidingCount = 0;
            if constexpr (Glide) {
                for (int k = 0; k < sectionCount; ++k)
                    if (bands[order[k]].gliding)
                        glidingSections[glidingCount++] = k;
            }
            BiquadState* states[3][2] = {{&stateOf(order[0])[0], &stateOf(order[0])[1]},
                {&stateOf(order[1])[0], &stateOf(order[1])[1]}, {&stateOf(order[2])[0], &stateOf(order[2])[1]}};
            Double2 q1[3];
            Double2 q2[3];
            for (int q = 0; q < 3; ++q) {
                q1[q] = Double2::of(states[q][0]->s1, states[q][1]->s1);
                q2[q] = Double2::of(states[q][0]->s2, states[q][1]->s2);
            }
            Bells bells {sections, steps, glidingSections, glidingCount, q1, q2};
            const auto frame = [&](int t) { return Float4::of(left[t], right[t], 0.0f, 0.0f); };

            alignas(16) float pairs[2 * kPassFrames];
            alignas(16) float outPairs[2 * kPassFrames];
            int at = 0; // the first frame not given out yet
            bool primed = false; // the high-pass has taken frame `at`
            while (at < n) {
                if (!primed) {
                    resonant.step<true>(frame(at), true, false);
                    primed = true;
                }
                const int count = std::min(kPassFrames, n - at);
                // The step that takes frame f + 1 gives the low-pass output of frame f; the run's last
                // frame has its own step.
                const bool last = at + count == n;
                const int full = last ? count - 1 : count;
                for (int i = 0; i < full; ++i)
                    storePair(pairs + 2 * i, resonant.step<false>(frame(at + i + 1), true, true));
                if (last)
                    storePair(pairs + 2 * full, resonant.step<true>(Float4::fill(0.0f), false, true));

                // The piece runs unchecked first; only one with a non-finite frame runs again from the
                // same memories, frame by frame checked.
                Double2 q1Before[3], q2Before[3];
                std::copy(std::begin(q1), std::end(q1), q1Before);
                std::copy(std::begin(q2), std::end(q2), q2Before);
                Section sectionsBefore[3];
                if constexpr (Glide)
                    std::copy(std::begin(sections), std::end(sections), sectionsBefore);
                if (sectionCount == 0 && finitePairs(pairs, count)) {
                    spreadPairs(pairs, left + at, right + at, count);
                    at += count;
                    continue;
                }
#if defined(JORV_VEX_AVAILABLE)
                if (!Glide && sectionCount >= 2 && simd::vexMachine()) {
                    const Biquad held[3] = {coeffs(order[0]), coeffs(order[1]), coeffs(order[2])};
                    if (bellsTwoAtOnce(pairs, outPairs, count, sectionCount, held, q1, q2)) {
                        spreadPairs(outPairs, left + at, right + at, count);
                        at += count;
                        continue;
                    }
                    // Back to the memories before the piece: the checked pass below runs it again.
                    std::copy(std::begin(q1Before), std::end(q1Before), q1);
                    std::copy(std::begin(q2Before), std::end(q2Before), q2);
                } else
#endif
                    if (sectionCount > 0
                        && bells.template pass<false>(sectionCount, pairs, outPairs, count, left, right, at) == count) {
                    spreadPairs(outPairs, left + at, right + at, count);
                    at += count;
                    continue;
                }
                std::copy(std::begin(q1Before), std::end(q1Before), q1);
                std::copy(std::begin(q2Before), std::end(q2Before), q2);
                if constexpr (Glide)
                    std::copy(std::begin(sectionsBefore), std::end(sectionsBefore), sections);
                const int finite = bells.template pass<true>(sectionCount, pairs, outPairs, count, left, right, at);
                // A non-finite frame clears every memory, as process() does, and gives silence; the
                // next frame starts again from the cleared memories.
                resonant.clear();
                for (int q = 0; q < 3; ++q)
                    q1[q] = q2[q] = Double2::fill(0.0);
                left[at + finite] = right[at + finite] = 0.0f;
                at += finite + 1;
                primed = false;
            }

            resonant.keep(*this);
            for (int q = 0; q < 3; ++q) {
                states[q][0]->s1 = q1[q].lane0();
                states[q][1]->s1 = q1[q].lane1();
                states[q][0]->s2 = q2[q].lane0();
                states[q][1]->s2 = q2[q].lane1();
            }
            if constexpr (Glide) {
                for (int k = 0; k < glidingCount; ++k) {
                    const Section& c = sections[glidingSections[k]];
                    coeffs(order[glidingSections[k]])
                        = {c.b0.lane0(), c.b1.lane0(), c.b2.lane0(), c.a1.lane0(), c.a2.lane0()};
                }
            }
        },
        left, right, n);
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
