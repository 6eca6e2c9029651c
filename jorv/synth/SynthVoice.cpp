#include "jorv/synth/SynthVoice.h"

#include "jorv/dsp/AdaaTanh.h"
#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Rounding.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace jorv::synth {

namespace {

constexpr double kPhaseScale = 4294967296.0; // 2^32: one cycle of a 32-bit phase
constexpr float kFracScale = 1.0f / 2097152.0f; // 2^-21: the low 21 bits of a phase
constexpr float kEnd = 0.00001f; // level below which a released or decayed voice ends

// Linear interpolation of a 2049-sample table at a 32-bit phase: the top 11 bits index,
// the low 21 bits interpolate.
inline float readTable(const float* t, std::uint32_t ph)
{
    const std::uint32_t i = ph >> 21;
    const float fr = static_cast<float>(ph & 0x1FFFFFu) * kFracScale;
    const float a = t[i];
    return a + (t[i + 1] - a) * fr;
}

// The table(s) one shape reads at one mip level.
struct TableChoice {
    const float* a = nullptr;
    const float* b = nullptr; // the second wavetable frame
    int kind = 0; // 0 one table, 1 pulse from two saw reads, 2 two frames blended
};

TableChoice chooseTables(const Wavetables& t, int shape, int bank, int mip, int frameIndex)
{
    switch (shape) {
    case 0:
        return {t.table(Wavetables::kSawSet, mip), nullptr, 0};
    case 1:
        return {t.table(Wavetables::kSawSet, mip), nullptr, 1};
    case 2:
        return {t.table(Wavetables::kTriangleSet, mip), nullptr, 0};
    case 3:
        return {t.table(Wavetables::kSineSet, 0), nullptr, 0};
    default:
        return {t.table(Wavetables::bankSet(bank, frameIndex), mip),
            t.table(Wavetables::bankSet(bank, frameIndex + 1), mip), 2};
    }
}

template <int Kind>
void readRun(const TableChoice& tc, const std::uint32_t* ph, const std::uint32_t* widthPhase, const float* frac,
    float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        if constexpr (Kind == 0) {
            out[i] = readTable(tc.a, ph[i]);
        } else if constexpr (Kind == 1) {
            out[i] = readTable(tc.a, ph[i]) - readTable(tc.a, ph[i] + widthPhase[i]);
        } else {
            const float x = readTable(tc.a, ph[i]);
            out[i] = x + (readTable(tc.b, ph[i]) - x) * frac[i];
        }
    }
}

inline void readTables(const TableChoice& tc, const std::uint32_t* ph, const std::uint32_t* widthPhase,
    const float* frac, float* out, int n)
{
    switch (tc.kind) {
    case 0:
        readRun<0>(tc, ph, widthPhase, frac, out, n);
        break;
    case 1:
        readRun<1>(tc, ph, widthPhase, frac, out, n);
        break;
    default:
        readRun<2>(tc, ph, widthPhase, frac, out, n);
        break;
    }
}

// The phase step of one unison voice at the chunk's start and its change per frame.
struct PhaseSteps {
    std::uint32_t inc;
    std::uint32_t change;
};
inline PhaseSteps phaseSteps(const SynthVoice::Osc& o, std::size_t j)
{
    const double r = static_cast<double>(o.ratio[j]);
    const double change = o.freqStep * r * kPhaseScale;
#if defined(__x86_64__) || defined(_M_X64)
    // lrint without the library call: the conversion rounds in the current mode, as lrint does.
    const auto rounded = static_cast<long>(dsp::simd::roundedLane0(dsp::simd::Double2::of(change, 0.0)));
#else
    const long rounded = std::lrint(change);
#endif
    return {static_cast<std::uint32_t>(static_cast<std::int64_t>(o.freq * r * kPhaseScale)),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded))};
}

// Where four phases read a table: each lane's sample index (the top 11 bits, taken out as
// 16-bit words, no trip through memory) and its fraction, as readTable works them out.
struct Taps {
    int i0, i1, i2, i3;
    dsp::simd::Float4 frac;
};
inline Taps tapsAt(dsp::simd::Int4 ph)
{
    using namespace dsp::simd;
    const Int4 at = shiftedRight<21>(ph);
    const Float4 fr = toFloats(ph & Int4::fill(0x1FFFFF)) * kFracScale;
    return {low16<0>(at), low16<1>(at), low16<2>(at), low16<3>(at), fr};
}

// readTable at four taps, lane k at tap k: the same steps per lane, so the same bits. Each
// lane's two neighbouring samples come in one 8-byte load, two lanes to a register, and one
// shuffle each gathers the left and the right neighbours.
inline dsp::simd::Float4 readTaps(const float* t, const Taps& at)
{
    using namespace dsp::simd;
    const auto two = [t](int i, int j) {
        return withHighPair(Float4::loadPair(t + i), t + j); // ai bi aj bj
    };
    const Float4 x01 = two(at.i0, at.i1);
    const Float4 x23 = two(at.i2, at.i3);
    const Float4 a = evenLanes(x01, x23);
    const Float4 b = oddLanes(x01, x23);
    return a + (b - a) * at.frac;
}

// readTable at four phases at once, lane k at phase lane k.
inline dsp::simd::Float4 readTable4(const float* t, dsp::simd::Int4 ph)
{
    return readTaps(t, tapsAt(ph));
}

// Every unison voice of an oscillator with no table or unison fade running: one pass per
// voice that reads, weights and sums. Frames go four at a time,
// with the same sums in the same order as one at a time.
template <int Kind>
void addSteadyUnison(SynthVoice::Osc& o, const TableChoice& tc, const std::uint32_t* widthPhase, const float* frac,
    float* sumL, float* sumR, int n)
{
    const float* ta = tc.a;
    const float* tb = tc.b;
    for (int j = 0; j < o.sounding; ++j) {
        const auto u = static_cast<std::size_t>(j);
        const PhaseSteps steps = phaseSteps(o, u);
        std::uint32_t inc = steps.inc;
        const std::uint32_t change = steps.change;
        std::uint32_t ph = o.phase[u];
        const float wl = o.unisonGain[u] * o.panL[u];
        const float wr = o.unisonGain[u] * o.panR[u];
        int i = 0;
        // Lane k holds the phase of frame i + k; four frames on, each lane has moved by four of
        // its own steps: 4 inc + (4k + 6) change, growing by 16 change. At a steady pitch (no
        // change, the common case) the step stays 4 inc and the loop drops its growth.
        const auto groups = [&]<bool Gliding>() __attribute__((always_inline))
        {
            using dsp::simd::Float4;
            using dsp::simd::Int4;
            const std::uint32_t ch = Gliding ? change : 0u;
            const auto u32 = [](std::uint32_t x) { return static_cast<std::int32_t>(x); };
            Int4 p = Int4::of(u32(ph), u32(ph + inc), u32(ph + 2 * inc + ch), u32(ph + 3 * inc + 3 * ch));
            Int4 d = Int4::of(
                u32(4 * inc + 6 * ch), u32(4 * inc + 10 * ch), u32(4 * inc + 14 * ch), u32(4 * inc + 18 * ch));
            const Int4 dd = Int4::fill(u32(16 * ch));
            const Float4 gl = Float4::fill(wl);
            const Float4 gr = Float4::fill(wr);
            for (; i + 4 <= n; i += 4) {
                Float4 v;
                if constexpr (Kind == 0) {
                    v = readTable4(ta, p);
                } else if constexpr (Kind == 1) {
                    const Int4 w = Int4::load(widthPhase + i);
                    v = readTable4(ta, p) - readTable4(ta, p + w);
                } else {
                    const Taps at = tapsAt(p);
                    const Float4 x = readTaps(ta, at);
                    v = x + (readTaps(tb, at) - x) * Float4::load(frac + i);
                }
                (Float4::load(sumL + i) + v * gl).store(sumL + i);
                (Float4::load(sumR + i) + v * gr).store(sumR + i);
                p = p + d;
                if constexpr (Gliding)
                    d = d + dd;
            }
            ph = static_cast<std::uint32_t>(dsp::simd::lane<0>(p));
            inc += static_cast<std::uint32_t>(i) * ch;
        };
        if (n >= 4) {
            if (change != 0)
                groups.template operator()<true>();
            else
                groups.template operator()<false>();
        }
        for (; i < n; ++i) {
            float v;
            if constexpr (Kind == 0) {
                v = readTable(ta, ph);
            } else if constexpr (Kind == 1) {
                v = readTable(ta, ph) - readTable(ta, ph + widthPhase[i]);
            } else {
                const float x = readTable(ta, ph);
                v = x + (readTable(tb, ph) - x) * frac[i];
            }
            sumL[i] += v * wl;
            sumR[i] += v * wr;
            ph += inc;
            inc += change;
        }
        o.phase[u] = ph;
    }
}

// from + i step for frames i = 0 to n - 1, four at a time: the
// frame numbers are whole floats, so lane k of group g holds exactly 4g + k and every value
// has the scalar expression's bits.
inline void rampInto(float from, float step, float* out, int n)
{
    int i = 0;
    using dsp::simd::Float4;
    Float4 at = Float4::of(0.0f, 1.0f, 2.0f, 3.0f);
    const Float4 base = Float4::fill(from);
    const Float4 by = Float4::fill(step);
    for (; i + 4 <= n; i += 4) {
        (base + at * by).store(out + i);
        at = at + Float4::fill(4.0f);
    }
    for (; i < n; ++i)
        out[i] = from + static_cast<float>(i) * step;
}

inline std::uint32_t widthPhase(float w)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<double>(w) * kPhaseScale));
}

// Four unison voices of a steady tick set out across the lanes, lane k for voice at + k.
// Per voice (phase, step): its phases at frames 0-3, lane f at frame f, and while the
// pitch glides the steps that move each lane four frames on; per lane: the step at a
// steady pitch (4 inc), its growth per four frames (16 change) and the left and right
// weights.
struct SteadyQuad {
    dsp::simd::Int4 phase[4];
    dsp::simd::Int4 step[4];
    dsp::simd::Int4 step4;
    dsp::simd::Int4 growth;
    dsp::simd::Float4 left;
    dsp::simd::Float4 right;
    dsp::simd::Int4 moved; // the lanes' phases sixteen frames on
};

// Sets out voices at to at + 3 (all within the oscillator's arrays). Their phase steps are
// phaseSteps' products truncated and rounded by the same conversions, two voices to a
// register; false when one falls outside the 32-bit range the conversions take (a pitch
// far above any the synth asks for), and then nothing is to be used.
template <bool Gliding> inline bool setOutQuad(const SynthVoice::Osc& o, int at, SteadyQuad& q)
{
    using namespace dsp::simd;
    const Float4 r = Float4::load(o.ratio.data() + at);
    const Double2 lo = widenLow(r);
    const Double2 hi = widenLow(highHalf(r));
    const Double2 scale = Double2::fill(kPhaseScale);
    const Double2 freq = Double2::fill(o.freq);
    const Double2 incLo = freq * lo * scale;
    const Double2 incHi = freq * hi * scale;
    const Double2 incLimit = Double2::fill(2147483648.0);
    Double2 inRange = keepWhere(lessThan(magnitude(incLo), incLimit), lessThan(magnitude(incHi), incLimit));
    const Int4 inc = lowHalves(truncated(incLo), truncated(incHi));
    Int4 change = Int4::fill(0);
    if constexpr (Gliding) {
        const Double2 freqStep = Double2::fill(o.freqStep);
        const Double2 changeLo = freqStep * lo * scale;
        const Double2 changeHi = freqStep * hi * scale;
        const Double2 changeLimit = Double2::fill(1073741824.0);
        inRange = keepWhere(
            inRange, keepWhere(lessThan(magnitude(changeLo), changeLimit), lessThan(magnitude(changeHi), changeLimit)));
        change = lowHalves(rounded(changeLo), rounded(changeHi));
    }
    if (laneBits(inRange) != 3)
        return false;

    // Frames 0-3: ph, ph + inc, ph + 2 inc + change, ph + 3 inc + 3 change.
    const Int4 ph = Int4::load(o.phase.data() + at);
    Int4 p0 = ph;
    Int4 p1 = p0 + inc;
    Int4 p2 = p1 + inc;
    Int4 p3 = p2 + inc;
    const Int4 step4 = shiftedLeft<2>(inc);
    q.step4 = step4;
    // Sixteen steps on: 16 inc plus 0 + 1 + ... + 15 = 120 changes.
    q.moved = ph + shiftedLeft<4>(inc);
    if constexpr (Gliding) {
        const Int4 change2 = change + change;
        const Int4 change4 = shiftedLeft<2>(change);
        p2 = p2 + change;
        p3 = p3 + (change2 + change);
        // Four frames on, lane f has moved by 4 inc + (4f + 6) change, growing by 16 change.
        Int4 d0 = step4 + (change4 + change2);
        Int4 d1 = d0 + change4;
        Int4 d2 = d1 + change4;
        Int4 d3 = d2 + change4;
        transpose(d0, d1, d2, d3);
        q.step[0] = d0;
        q.step[1] = d1;
        q.step[2] = d2;
        q.step[3] = d3;
        q.growth = shiftedLeft<4>(change);
        q.moved = q.moved + (shiftedLeft<7>(change) - shiftedLeft<3>(change));
    }
    transpose(p0, p1, p2, p3);
    q.phase[0] = p0;
    q.phase[1] = p1;
    q.phase[2] = p2;
    q.phase[3] = p3;
    const Float4 gain = Float4::load(o.unisonGain.data() + at);
    q.left = gain * Float4::load(o.panL.data() + at);
    q.right = gain * Float4::load(o.panR.data() + at);
    return true;
}

// Lane Lane of x in every lane (moved as integer lanes, as the phases are).
template <int Lane> inline dsp::simd::Float4 laneOf(dsp::simd::Float4 x)
{
    using namespace dsp::simd;
    return asFloats(shuffled<Lane, Lane, Lane, Lane>(bitsOf(x)));
}
template <int Lane> inline dsp::simd::Int4 laneOf(dsp::simd::Int4 x)
{
    return dsp::simd::shuffled<Lane, Lane, Lane, Lane>(x);
}

// One voice (lane Lane of q) read over the sixteen frames, weighted and added into the sums.
template <int Kind, bool Gliding, int Lane>
inline __attribute__((always_inline)) void addQuadVoice(const SteadyQuad& q, const float* ta, const float* tb,
    const std::uint32_t* widthPhase, const float* frac, dsp::simd::Float4* sumL, dsp::simd::Float4* sumR)
{
    using dsp::simd::Float4;
    using dsp::simd::Int4;
    Int4 p = q.phase[Lane];
    Int4 d = Gliding ? q.step[Lane] : laneOf<Lane>(q.step4);
    const Float4 gl = laneOf<Lane>(q.left);
    const Float4 gr = laneOf<Lane>(q.right);
    for (int g = 0; g < SynthVoice::kTickFrames / 4; ++g) {
        Float4 v;
        if constexpr (Kind == 0) {
            v = readTable4(ta, p);
        } else if constexpr (Kind == 1) {
            const Int4 w = Int4::load(widthPhase + 4 * g);
            v = readTable4(ta, p) - readTable4(ta, p + w);
        } else {
            const Taps at = tapsAt(p);
            const Float4 x = readTaps(ta, at);
            v = x + (readTaps(tb, at) - x) * Float4::load(frac + 4 * g);
        }
        sumL[g] = sumL[g] + v * gl;
        sumR[g] = sumR[g] + v * gr;
        p = p + d;
        if constexpr (Gliding)
            d = d + laneOf<Lane>(q.growth);
    }
}

// A whole control period of a steady oscillator (no table or unison fade running): every
// unison voice read, weighted and summed, the sums scaled by the level ramp and added into
// left and right. The voices are set out four to a register first (five to seven as voices
// 0-3 and the last four, which overlap), so that the pass over them keeps the sixteen
// frames' sums in registers. Every frame takes the voices' terms in order from voice 0, and
// the level ramp and the phases step, as addSteadyUnison does: the same bits. False, with
// nothing done, when a phase step is out of the set-out's range.
template <int Kind, bool Gliding>
inline __attribute__((always_inline)) bool addSteadyTick(SynthVoice::Osc& o, const TableChoice& tc,
    const std::uint32_t* widthPhase, const float* frac, float* left, float* right)
{
    using dsp::simd::Float4;
    constexpr int kGroups = SynthVoice::kTickFrames / 4;
    const int n = o.sounding;
    const int second = n > 4 ? n - 4 : -1;
    SteadyQuad quads[2];
    if (!setOutQuad<Gliding>(o, 0, quads[0]) || (second >= 0 && !setOutQuad<Gliding>(o, second, quads[1])))
        return false;
    if (second >= 0) {
        // The first four last: where the two overlap, both hold the same phases.
        quads[1].moved.store(o.phase.data() + second);
        quads[0].moved.store(o.phase.data());
    } else {
        // Lanes past the sounding voices keep their phases.
        using dsp::simd::Int4;
        const Int4 sounding = lessThan(Int4::of(0, 1, 2, 3), Int4::fill(n));
        select(sounding, quads[0].moved, Int4::load(o.phase.data())).store(o.phase.data());
    }

    // The set-out stays in memory: the pass takes each voice's values from there rather than
    // holding every voice's in registers, which the sums need.
    asm volatile("" : : "r"(quads) : "memory");
    const float* ta = tc.a;
    const float* tb = tc.b;
    Float4 sumL[kGroups];
    Float4 sumR[kGroups];
    for (int g = 0; g < kGroups; ++g)
        sumL[g] = sumR[g] = Float4::fill(0.0f);
    const SteadyQuad& q0 = quads[0];
    addQuadVoice<Kind, Gliding, 0>(q0, ta, tb, widthPhase, frac, sumL, sumR);
    if (n > 1)
        addQuadVoice<Kind, Gliding, 1>(q0, ta, tb, widthPhase, frac, sumL, sumR);
    if (n > 2)
        addQuadVoice<Kind, Gliding, 2>(q0, ta, tb, widthPhase, frac, sumL, sumR);
    if (n > 3)
        addQuadVoice<Kind, Gliding, 3>(q0, ta, tb, widthPhase, frac, sumL, sumR);
    if (second >= 0) {
        // Voices 4 on: lanes 8 - n to 3 of the second four.
        const SteadyQuad& q1 = quads[1];
        if (n > 6)
            addQuadVoice<Kind, Gliding, 1>(q1, ta, tb, widthPhase, frac, sumL, sumR);
        if (n > 5)
            addQuadVoice<Kind, Gliding, 2>(q1, ta, tb, widthPhase, frac, sumL, sumR);
        addQuadVoice<Kind, Gliding, 3>(q1, ta, tb, widthPhase, frac, sumL, sumR);
    }

    const Float4 from = Float4::fill(o.level);
    if (o.levelStep == 0.0f) {
        // A held level: from + frame * (+-0) is `from` itself for every level a tick leaves
        // (never a NaN, never -0), so the ramp is not worked out.
        for (int g = 0; g < kGroups; ++g) {
            (Float4::load(left + 4 * g) + from * sumL[g]).store(left + 4 * g);
            (Float4::load(right + 4 * g) + from * sumR[g]).store(right + 4 * g);
        }
        return true;
    }
    Float4 at = Float4::of(0.0f, 1.0f, 2.0f, 3.0f);
    const Float4 step = Float4::fill(o.levelStep);
    for (int g = 0; g < kGroups; ++g) {
        const Float4 level = from + at * step;
        (Float4::load(left + 4 * g) + level * sumL[g]).store(left + 4 * g);
        (Float4::load(right + 4 * g) + level * sumR[g]).store(right + 4 * g);
        at = at + Float4::fill(4.0f);
    }
    return true;
}

// addSteadyTick for an oscillator's tables, shape and pitch; false, with nothing done, when
// the tick is to go the general way (see addSteadyTick).
inline __attribute__((always_inline)) bool addSteadyTick(
    SynthVoice::Osc& o, const Wavetables& tables, float* left, float* right)
{
    const TableChoice current = chooseTables(tables, o.shape, o.bank, o.mip, o.frameIndex);
    // The pulse width is read only by pulse tables and the frame position only by wavetables.
    float frac[SynthVoice::kTickFrames];
    std::uint32_t width[SynthVoice::kTickFrames];
    if (current.kind == 2)
        rampInto(o.frac, o.fracStep, frac, SynthVoice::kTickFrames);
    if (current.kind == 1)
        for (int i = 0; i < SynthVoice::kTickFrames; ++i)
            width[i] = widthPhase(o.width + static_cast<float>(i) * o.widthStep);
    const bool gliding = o.freqStep != 0.0;
    switch (current.kind) {
    case 0:
        return gliding ? addSteadyTick<0, true>(o, current, width, frac, left, right)
                       : addSteadyTick<0, false>(o, current, width, frac, left, right);
    case 1:
        return gliding ? addSteadyTick<1, true>(o, current, width, frac, left, right)
                       : addSteadyTick<1, false>(o, current, width, frac, left, right);
    default:
        return gliding ? addSteadyTick<2, true>(o, current, width, frac, left, right)
                       : addSteadyTick<2, false>(o, current, width, frac, left, right);
    }
}

// Every unison voice while a table cross-fade or a unison fade runs: the old table's
// values are blended in over the first `xfadeFrames` frames, and the unison gains step
// frame by frame until their fade ends, then hold their targets.
void addFadingUnison(SynthVoice::Osc& o, const TableChoice& current, const TableChoice& previous,
    const std::uint32_t* width, const float* frac, const float* xfade, int xfadeFrames, float* sumL, float* sumR, int c)
{
    const bool fading = o.unisonFadeLeft > 0;
    const int steppedFrames = fading ? std::min(c, o.unisonFadeLeft) : 0;
    const float target = 1.0f / std::sqrt(static_cast<float>(std::max(1, o.unison)));
    for (int j = 0; j < o.sounding; ++j) {
        const auto u = static_cast<std::size_t>(j);
        auto [inc, change] = phaseSteps(o, u);
        std::uint32_t ph = o.phase[u];
        std::uint32_t phases[SynthVoice::kTickFrames];
        for (int i = 0; i < c; ++i) {
            phases[i] = ph;
            ph += inc;
            inc += change;
        }
        o.phase[u] = ph;

        float value[SynthVoice::kTickFrames];
        readTables(current, phases, width, frac, value, c);
        if (xfadeFrames > 0) {
            float old[SynthVoice::kTickFrames];
            readTables(previous, phases, width, frac, old, xfadeFrames);
            for (int i = 0; i < xfadeFrames; ++i)
                value[i] = value[i] * xfade[i] + old[i] * (1.0f - xfade[i]);
        }

        if (!fading) {
            const float wl = o.unisonGain[u] * o.panL[u];
            const float wr = o.unisonGain[u] * o.panR[u];
            for (int i = 0; i < c; ++i) {
                sumL[i] += value[i] * wl;
                sumR[i] += value[i] * wr;
            }
        } else {
            const float g0 = o.unisonGain[u];
            const float step = o.unisonGainStep[u];
            const float end = j < o.unison ? target : 0.0f;
            for (int i = 0; i < c; ++i) {
                const float g = i < steppedFrames ? g0 + static_cast<float>(i) * step : end;
                sumL[i] += value[i] * g * o.panL[u];
                sumR[i] += value[i] * g * o.panR[u];
            }
        }
    }
}

// One stage of the state-variable filter (its band state soft-limited above 1.5) on both
// sides at once, left in lane 0 and right in lane 1, and a second voice's sides in lanes 2
// and 3 (zeros that stay zero when there is none): every lane takes the same steps. `w1k`
// is w[1] * k.
//
// LowPass: the type mix is (1, 0, 0) and the output is the low-pass term itself. The mix
// gives 1 low + 0 band + 0 rest, where 1 low is low and the zero terms of finite states are
// zeros, which leave every number but a zero as it is: at most the sign of a zero output
// differs, and added to the voices' sum (which starts at +0 and so is never -0) that changes
// no bit.
template <bool LowPass = false>
inline dsp::simd::Float4 svfStage2(dsp::simd::Float4 x, dsp::simd::Float4& ic1, dsp::simd::Float4& ic2,
    dsp::simd::Float4 a1, dsp::simd::Float4 a2, dsp::simd::Float4 a3, dsp::simd::Float4 k, dsp::simd::Float4 w0,
    dsp::simd::Float4 w1k, dsp::simd::Float4 w2)
{
    using namespace dsp::simd;
    const Float4 two = Float4::fill(2.0f);
    const Float4 d = x - ic2;
    const Float4 band = a1 * ic1 + a2 * d;
    const Float4 low = (ic2 + a2 * ic1) + a3 * d;
    Float4 n1 = two * band - ic1;
    const Float4 mag = magnitude(n1);
    const Float4 over = greaterThan(mag, Float4::fill(1.5f));
    if (laneBits(over) != 0) {
        const Float4 e = mag - Float4::fill(1.5f);
        const Float4 limited = Float4::fill(1.5f) + e / (Float4::fill(1.0f) + Float4::fill(0.5f) * e);
        const Float4 negative = lessThan(n1, Float4::fill(0.0f));
        const Float4 signedLimited = flipSigns(limited, keepWhere(negative, Float4::fill(-0.0f)));
        n1 = select(over, signedLimited, n1);
    }
    ic1 = n1;
    ic2 = two * low - ic2;
    if constexpr (LowPass)
        return low;
    const Float4 rest = (x - k * band) - low;
    return (w0 * low + w1k * band) + w2 * rest;
}

// e^(-frames / max(1, ms * 0.001 * rate / 4.6)): the per-step factor of an exponential
// segment that covers 99 % of its way in `ms`.
inline float segmentDenominator(float ms, float rate)
{
    return std::max(1.0f, ms * 0.001f * rate / 4.6f);
}

// e^(-numerator / segmentDenominator(ms, rate)), worked out again only when `ms` changes: a
// voice keeps its rate, so the same time gives the same factor.
inline float memoSegment(SynthVoice::Memo& m, float numerator, float ms, float rate)
{
    if (ms != m.in) {
        m.in = ms;
        m.out = std::exp(-numerator / segmentDenominator(ms, rate));
    }
    return m.out;
}

// Two oscillator asks equal bit for bit (so -0 and +0 differ, and a NaN equals itself) in all
// but the wavetable position: the fields before it, packed without gaps, as one run of bytes.
using OscAsk = SynthVoice::OscAsk;
constexpr std::size_t kAskKeyBytes = offsetof(OscAsk, position);
// The fields before freq: what TickShared::askHeads holds.
constexpr std::size_t kAskHeadBytes = offsetof(OscAsk, freq);
static_assert(kAskHeadBytes == sizeof(TickShared {}.askHeads[0]));
static_assert(kAskKeyBytes == 8 * sizeof(std::int32_t) + sizeof(double), "the ask's fields before position leave no gap");
static_assert(offsetof(OscAsk, freq) == 8 * sizeof(std::int32_t));
static_assert(kAskKeyBytes % sizeof(std::uint64_t) == 0);
inline bool sameAskButPosition(const OscAsk& a, const OscAsk& b)
{
    constexpr std::size_t kWords = kAskKeyBytes / sizeof(std::uint64_t);
    std::uint64_t x[kWords];
    std::uint64_t y[kWords];
    std::memcpy(x, &a, kAskKeyBytes);
    std::memcpy(y, &b, kAskKeyBytes);
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < kWords; ++k)
        differ |= x[k] ^ y[k];
    return differ == 0;
}

// sameAskButPosition for an ask given as its head (TickShared::askHeads) and its pitch.
inline bool sameHeadAndPitch(const std::array<std::uint32_t, 8>& head, double freq, const OscAsk& b)
{
    std::uint64_t x[kAskHeadBytes / sizeof(std::uint64_t)];
    std::uint64_t y[kAskHeadBytes / sizeof(std::uint64_t)];
    std::memcpy(x, head.data(), kAskHeadBytes);
    std::memcpy(y, &b, kAskHeadBytes);
    std::uint64_t differ = std::bit_cast<std::uint64_t>(freq) ^ std::bit_cast<std::uint64_t>(b.freq);
    for (std::size_t k = 0; k < std::size(x); ++k)
        differ |= x[k] ^ y[k];
    return differ == 0;
}

// The wavetable frame at a position (clamped to 0-1) and the blend towards the next frame.
struct FramePoint {
    int index; // 0-6
    float frac;
};
inline FramePoint framePoint(float position)
{
    const float p = position >= 0.0f ? std::min(position, 1.0f) : 0.0f;
    const float q = 7.0f * p;
    const int index = std::min(6, static_cast<int>(q)); // q is 0 to 7: truncation is the floor
    return {index, q - static_cast<float>(index)};
}

// Sets the frame blend's ramp towards `point`; moving to another frame restarts the blend at
// the side it comes from.
inline void aimFrame(SynthVoice::Osc& o, FramePoint point)
{
    if (point.index != o.frameIndex) {
        o.frac = point.index > o.frameIndex ? 0.0f : 1.0f;
        o.frameIndex = point.index;
    }
    o.fracStep = (point.frac - o.frac) / SynthVoice::kTickFrames;
}

} // namespace

// ---- note control ----

void SynthVoice::start(const Start& s, const BlockCtl& ctl, int, const Wavetables&, std::uint64_t noteAge)
{
    *this = SynthVoice {};
    rate = ctl.rate > 0.0f && std::isfinite(ctl.rate) ? ctl.rate : 48000.0f;
    stage = Attack;
    modStage = Attack;
    gate = true;
    live = s.live;
    note = s.note;
    age = noteAge;
    seed = s.seed | 1u;
    noiseSeed = s.seed * 2654435761u + 12345u;
    velocity = s.velocity >= 0.0f ? std::min(s.velocity, 1.0f) : 0.0f;
    accent = velocity >= 0.9f;
    firstTick = true;
    tickLeft = 0;
    pitchEnvTrigger = true;
    targetPitch = static_cast<float>(note);
    pitch = s.glide && std::isfinite(s.glideFrom) ? s.glideFrom : targetPitch;
    if (s.glide) {
        if (s.glideMs > 0.0f) {
            glideCoef = 1.0f - std::exp(-16.0f / segmentDenominator(s.glideMs, rate));
        } else {
            pitch = targetPitch;
            glideCoef = 1.0f;
        }
    }
}

void SynthVoice::glideTo(float glideMs)
{
    if (glideMs > 0.0f) {
        glideCoef = 1.0f - std::exp(-16.0f / segmentDenominator(glideMs, rate));
    } else {
        pitch = targetPitch;
        glideCoef = 1.0f;
    }
}

void SynthVoice::retrigger(int newNote, float newVelocity, bool isLive, float glideMs, std::uint64_t noteAge)
{
    stage = Attack;
    modStage = Attack;
    gate = true;
    live = isLive;
    note = newNote;
    age = noteAge;
    velocity = newVelocity >= 0.0f ? std::min(newVelocity, 1.0f) : 0.0f;
    accent = velocity >= 0.9f;
    pitchEnvTrigger = true;
    targetPitch = static_cast<float>(newNote);
    glideTo(glideMs);
}

void SynthVoice::legatoTo(int newNote, float, bool isLive, float glideMs)
{
    gate = true;
    live = isLive;
    note = newNote;
    targetPitch = static_cast<float>(newNote);
    glideTo(glideMs);
}

void SynthVoice::release()
{
    gate = false;
    if (stage != Idle && stage != Release)
        stage = Release;
    if (modStage != Idle)
        modStage = Release;
}

void SynthVoice::startFade(int frames)
{
    if (!active())
        return;
    gate = false;
    const int n = std::max(1, frames);
    if (fadeLeft > 0 && fadeLeft <= n)
        return;
    const float g = fadeLeft > 0 ? static_cast<float>(fadeLeft) / static_cast<float>(fadeTotal) : 1.0f;
    const double total = std::floor(static_cast<double>(n) / std::max(0.000001, static_cast<double>(g)));
    fadeTotal = std::max(n, static_cast<int>(std::min(total, static_cast<double>(INT_MAX))));
    fadeLeft = n;
}

// ---- oscillators ----

int SynthVoice::mipLevelFor(double freq)
{
    // Scaling by a power of two is exact, so multiplying by 2^-level gives the quotient's bits.
    const double harmonic = freq * 512.0;
    double scale = 1.0;
    for (int level = 0; level < Wavetables::kLevels; ++level, scale *= 0.5)
        if (harmonic * scale <= 0.55)
            return level;
    return Wavetables::kLevels - 1;
}

std::uint32_t SynthVoice::randomPhase()
{
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) * 256u;
}

void SynthVoice::setUnison(Osc& o, int count, bool reset)
{
    const int n = std::clamp(count, 1, kMaxUnison);
    const float g = 1.0f / std::sqrt(static_cast<float>(n));
    if (o.unison == 0) {
        for (int j = 0; j < kMaxUnison; ++j) {
            const auto u = static_cast<std::size_t>(j);
            o.phase[u] = reset ? 0u : randomPhase();
            o.unisonGain[u] = j < n ? g : 0.0f;
            o.unisonGainStep[u] = 0.0f;
        }
        o.sounding = o.unison = n;
        o.unisonFadeLeft = 0;
        return;
    }
    // Voices still fading out from an earlier reduction are included, so that their
    // steps are aimed at 0 from where they are rather than carried past it.
    const int span = std::max({o.unison, n, o.sounding});
    for (int j = 0; j < span; ++j) {
        const auto u = static_cast<std::size_t>(j);
        if (j >= o.sounding) {
            o.unisonGain[u] = 0.0f;
            o.phase[u] = reset ? 0u : randomPhase();
        }
        const float target = j < n ? g : 0.0f;
        o.unisonGainStep[u] = (target - o.unisonGain[u]) / static_cast<float>(kFadeFrames);
    }
    o.sounding = std::max({o.sounding, n, o.unison});
    o.unison = n;
    o.unisonFadeLeft = kFadeFrames;
    o.lastDetune = -1.0f;
}

namespace {

// tickOsc's work for an ask the oscillator's last one repeats: unison, spread, tables and mip
// level are as the last tick left them; the ramps aim again from where they have got to, and
// the wavetable frame follows the position.
inline __attribute__((always_inline)) void tickOscAgain(SynthVoice::Osc& o, float position)
{
    constexpr int kTick = SynthVoice::kTickFrames;
    o.freqStep = (o.askedFreq - o.freq) / kTick;
    o.levelStep = (o.askedLevel - o.level) / kTick;
    o.widthStep = (o.askedWidth - o.width) / kTick;
    aimFrame(o, framePoint(position));
}

} // namespace

__attribute__((always_inline)) void SynthVoice::tickOsc(Osc& o, const OscAsk& ask)
{
    if (o.askedValid && !firstTick && sameAskButPosition(ask, o.asked)) {
        tickOscAgain(o, ask.position);
        return;
    }
    tickOscAfresh(o, ask);
}

void SynthVoice::tickOscAfresh(Osc& o, const OscAsk& ask)
{
    const int n = std::clamp(ask.unison, 1, kMaxUnison);
    bool spreadChanged = false;
    if (n != o.unison) {
        setUnison(o, n, ask.reset != 0);
        spreadChanged = true;
    }

    if (ask.detune != o.lastDetune || ask.spread != o.lastSpread || std::isnan(ask.detune) || std::isnan(ask.spread)) {
        const float detune = std::isfinite(ask.detune) ? ask.detune : 0.0f;
        const float spread = std::isfinite(ask.spread) ? ask.spread : 0.0f;
        const int voices = o.unison;
        for (int j = 0; j < kMaxUnison; ++j) {
            const auto u = static_cast<std::size_t>(j);
            const float offset = (voices >= 2 && j < voices)
                ? 2.0f * static_cast<float>(j) / static_cast<float>(voices - 1) - 1.0f
                : 0.0f;
            o.ratio[u] = std::exp2(detune * 50.0f * offset / 1200.0f);
            o.panL[u] = std::min(1.0f, 1.0f - offset * spread);
            o.panR[u] = std::min(1.0f, 1.0f + offset * spread);
        }
        o.lastDetune = ask.detune;
        o.lastSpread = ask.spread;
        spreadChanged = true;
    }

    if (spreadChanged) {
        float widest = 1.0f;
        for (int j = 0; j < o.unison; ++j)
            widest = std::max(widest, o.ratio[static_cast<std::size_t>(j)]);
        o.maxRatio = widest;
    }
    const float maxRatio = o.maxRatio;
    const double freq = ask.freq > 0.0 ? std::min(ask.freq, 0.45) : 0.0000001;
    const int mip = mipLevelFor(freq * static_cast<double>(maxRatio));

    const FramePoint point = framePoint(ask.position);
    const float width = ask.width >= 0.05f ? std::min(ask.width, 0.95f) : 0.05f;
    const float level = ask.level > 0.0f ? ask.level : 0.0f;
    const int shape = std::clamp(ask.shape, 0, 4);
    const int bank = std::clamp(ask.bank, 0, Wavetables::kBanks - 1);
    // A NaN detune or spread is worked out afresh every tick.
    o.asked = ask;
    o.askedValid = !std::isnan(ask.detune) && !std::isnan(ask.spread);
    o.askedFreq = freq;
    o.askedLevel = level;
    o.askedWidth = width;

    if (firstTick) {
        o.shape = o.prevShape = shape;
        o.bank = o.prevBank = bank;
        o.mip = o.prevMip = mip;
        o.xfadeLeft = 0;
        o.xfadeLength = 1;
        o.freq = freq;
        o.level = level;
        o.width = width;
        o.frac = point.frac;
        o.frameIndex = point.index;
        o.freqStep = 0.0;
        o.levelStep = o.widthStep = o.fracStep = 0.0f;
        return;
    }

    if (shape != o.shape || bank != o.bank) {
        o.prevShape = o.shape;
        o.prevBank = o.bank;
        o.prevMip = o.mip;
        o.shape = shape;
        o.bank = bank;
        o.mip = mip;
        o.xfadeLeft = o.xfadeLength = kFadeFrames;
    } else if (mip != o.mip) {
        if (o.xfadeLeft <= 0) {
            o.prevShape = o.shape;
            o.prevBank = o.bank;
            o.prevMip = o.mip;
            o.xfadeLeft = o.xfadeLength = kMipFadeFrames;
        }
        o.mip = mip;
    }
    o.freqStep = (freq - o.freq) / kTickFrames;
    o.levelStep = (level - o.level) / kTickFrames;
    o.widthStep = (width - o.width) / kTickFrames;
    aimFrame(o, point);
}

namespace {

// Moves a running unison fade on by c frames; a fade that ends within them leaves every
// voice at its target gain and the faded-out voices silent.
void advanceUnisonFade(SynthVoice::Osc& o, int c)
{
    if (o.unisonFadeLeft <= 0)
        return;
    if (o.unisonFadeLeft <= c) {
        const float g = 1.0f / std::sqrt(static_cast<float>(std::max(1, o.unison)));
        for (int j = 0; j < SynthVoice::kMaxUnison; ++j) {
            const auto u = static_cast<std::size_t>(j);
            o.unisonGain[u] = j < o.unison ? g : 0.0f;
            o.unisonGainStep[u] = 0.0f;
        }
        o.sounding = o.unison;
        o.unisonFadeLeft = 0;
        return;
    }
    const float fc = static_cast<float>(c);
    for (int j = 0; j < o.sounding; ++j)
        o.unisonGain[static_cast<std::size_t>(j)] += fc * o.unisonGainStep[static_cast<std::size_t>(j)];
    o.unisonFadeLeft -= c;
}

// renderOsc's c frames (1 to 16) of a sounding oscillator the steady whole-period path does
// not take: a part of a period, a table cross-fade or a unison fade. Out of line, so that
// the common path does not set up its buffers.
__attribute__((noinline)) void renderOscFrames(
    SynthVoice::Osc& o, const Wavetables& tables, float* left, float* right, int c)
{
    const float fc = static_cast<float>(c);
    const int xfadeFrames = std::min(c, std::max(0, o.xfadeLeft));
    const TableChoice current = chooseTables(tables, o.shape, o.bank, o.mip, o.frameIndex);
    const TableChoice previous
        = xfadeFrames > 0 ? chooseTables(tables, o.prevShape, o.prevBank, o.prevMip, o.frameIndex) : TableChoice {};

    // The pulse width is read only by pulse tables and the frame position only by wavetables.
    float frac[SynthVoice::kTickFrames];
    std::uint32_t width[SynthVoice::kTickFrames];
    const bool pulse = current.kind == 1 || (xfadeFrames > 0 && previous.kind == 1);
    const bool wavetable = current.kind == 2 || (xfadeFrames > 0 && previous.kind == 2);
    if (wavetable)
        rampInto(o.frac, o.fracStep, frac, c);
    if (pulse)
        for (int i = 0; i < c; ++i)
            width[i] = widthPhase(o.width + static_cast<float>(i) * o.widthStep);
    const bool fading = o.unisonFadeLeft > 0;
    const bool steady = xfadeFrames == 0 && !fading;
    float level[SynthVoice::kTickFrames];
    float xfade[SynthVoice::kTickFrames];
    rampInto(o.level, o.levelStep, level, c);
    for (int i = 0; i < xfadeFrames; ++i)
        xfade[i] = 1.0f - static_cast<float>(o.xfadeLeft - i) / static_cast<float>(o.xfadeLength);
    float sumL[SynthVoice::kTickFrames] = {};
    float sumR[SynthVoice::kTickFrames] = {};
    if (steady) {
        switch (current.kind) {
        case 0:
            addSteadyUnison<0>(o, current, width, frac, sumL, sumR, c);
            break;
        case 1:
            addSteadyUnison<1>(o, current, width, frac, sumL, sumR, c);
            break;
        default:
            addSteadyUnison<2>(o, current, width, frac, sumL, sumR, c);
            break;
        }
    } else {
        addFadingUnison(o, current, previous, width, frac, xfade, xfadeFrames, sumL, sumR, c);
    }
    int i = 0;
    for (; i + 4 <= c; i += 4) {
        using dsp::simd::Float4;
        const Float4 g = Float4::load(level + i);
        (Float4::load(left + i) + g * Float4::load(sumL + i)).store(left + i);
        (Float4::load(right + i) + g * Float4::load(sumR + i)).store(right + i);
    }
    for (; i < c; ++i) {
        left[i] += level[i] * sumL[i];
        right[i] += level[i] * sumR[i];
    }

    o.freq += fc * o.freqStep;
    o.level = std::max(0.0f, o.level + fc * o.levelStep);
    o.width += fc * o.widthStep;
    o.frac += fc * o.fracStep;
    o.xfadeLeft -= xfadeFrames;
    advanceUnisonFade(o, c);
}

// renderOsc's whole control period of a sounding oscillator with no table or unison fade
// running: the steady pass where it takes the pitch, else the general one, in the encoding
// the machine takes. Out of line, so that a silent oscillator's render saves no registers.
inline void renderSteadyPeriod(SynthVoice::Osc& o, const Wavetables& tables, float* left, float* right)
{
    dsp::simd::runEncodedApart(
        [](SynthVoice::Osc& o, const Wavetables& tables, float* left, float* right) {
            if (addSteadyTick(o, tables, left, right)) {
                constexpr float fc = SynthVoice::kTickFrames;
                o.freq += fc * o.freqStep;
                o.level = std::max(0.0f, o.level + fc * o.levelStep);
                o.width += fc * o.widthStep;
                o.frac += fc * o.fracStep;
                return;
            }
            renderOscFrames(o, tables, left, right, SynthVoice::kTickFrames);
        },
        o, tables, left, right);
}

// SynthVoice::renderOsc, for the voice's own chunks to take in line.
inline __attribute__((always_inline)) void renderOscIn(
    SynthVoice::Osc& o, const Wavetables& tables, float* left, float* right, int frames)
{
    const int c = std::clamp(frames, 0, SynthVoice::kTickFrames);
    const float fc = static_cast<float>(c);
    if (o.sounding == 0 || (o.level <= 0.0f && o.levelStep <= 0.0f)) {
        // Silent: phases hold, the ramps and fades still run their course.
        o.freq += fc * o.freqStep;
        o.level = std::max(0.0f, o.level + fc * o.levelStep);
        o.width += fc * o.widthStep;
        o.frac += fc * o.fracStep;
        o.xfadeLeft = std::max(0, o.xfadeLeft - c);
        advanceUnisonFade(o, c);
        return;
    }
    if (c == SynthVoice::kTickFrames && o.xfadeLeft <= 0 && o.unisonFadeLeft <= 0) {
        renderSteadyPeriod(o, tables, left, right);
    } else if (c > 0) {
        renderOscFrames(o, tables, left, right, c);
    }
}

} // namespace

void SynthVoice::renderOsc(Osc& o, const Wavetables& tables, float* left, float* right, int frames)
{
    renderOscIn(o, tables, left, right, frames);
}

// ---- control rate ----

float SynthVoice::lfoShape(int shape, double phase, std::uint64_t seedBase, std::int64_t cycle)
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    switch (shape) {
    case 0:
        return static_cast<float>(std::sin(kTwoPi * phase));
    case 1:
        return static_cast<float>(1.0 - 4.0 * std::abs(phase - 0.5));
    case 2:
        return static_cast<float>(1.0 - 2.0 * phase);
    case 3:
        return phase < 0.5 ? 1.0f : -1.0f;
    case 4: {
        std::uint64_t h = (seedBase + static_cast<std::uint64_t>(cycle)) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<float>(static_cast<double>(h >> 40) * (1.0 / 8388608.0) - 1.0);
    }
    default:
        return 0.0f;
    }
}

namespace {

// Every parameter at a point u of the block, from + (values - from) u, four at a time where
// the machine allows, each lane with the scalar steps.
void paramsAt(const BlockCtl& ctl, float u, float* out)
{
    int i = 0;
    using dsp::simd::Float4;
    const Float4 at = Float4::fill(u);
    for (; i + 4 <= kParamCount; i += 4) {
        const Float4 from = Float4::load(ctl.from.data() + i);
        (from + (Float4::load(ctl.values.data() + i) - from) * at).store(out + i);
    }
    for (; i < kParamCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        out[i] = ctl.from[k] + (ctl.values[k] - ctl.from[k]) * u;
    }
}

// The terms every voice ticking at `frame` works out alike from the parameters there.
void sharedAt(const BlockCtl& ctl, int frame, float u, const float* params, TickShared& out)
{
    const auto val = [params](P p) { return params[static_cast<std::size_t>(p)]; };
    const auto step = [&ctl](P p) { return ctl.steps[static_cast<std::size_t>(p)]; };
    // An LFO that no destination uses is not evaluated: every use multiplies it by 0.
    out.lfo1Used = val(L1Pitch) != 0.0f || val(L1Wt) != 0.0f || val(L1Cut) != 0.0f;
    // LFO 2 is engine-wide: every voice reads the same phase at the same frame.
    float lfo2 = 0.0f;
    if (val(L2Pitch) != 0.0f || val(L2Wt) != 0.0f || val(L2Cut) != 0.0f || val(L2Amp) != 0.0f) {
        double phi = ctl.lfo2Phase + static_cast<double>(frame) * ctl.lfo2Step;
        if (!std::isfinite(phi))
            phi = 0.0;
        const double whole2 = dsp::floorOf(phi);
        lfo2 = SynthVoice::lfoShape(step(L2Shape), phi - whole2, 0, static_cast<std::int64_t>(whole2));
    }
    out.lfo2Pitch = val(L2Pitch) * lfo2;
    out.lfo2Wt = val(L2Wt) * lfo2;
    out.lfo2Cut = val(L2Cut) * 4.0f * lfo2;
    out.lfo2Amp = 1.0f - 0.5f * val(L2Amp) * (1.0f - lfo2);
    out.bend = ctl.pitchFrom + (ctl.pitchTo - ctl.pitchFrom) * u;
    out.octave = {12.0f * static_cast<float>(step(O1Oct)), 12.0f * static_cast<float>(step(O2Oct)),
        12.0f * static_cast<float>(step(SubOct))};
    out.semi = {static_cast<float>(step(O1Semi)), static_cast<float>(step(O2Semi))};
    out.fine = {val(O1Fine) / 100.0f, val(O2Fine) / 100.0f};
    const float color = val(NoiseColor);
    out.noiseCoef = 1.0f - 0.95f * color;
    out.noiseTarget = (2.0f * color + 1.0f) * val(NoiseLevel);
    const float reso = val(FltReso);
    out.reso = std::max(0.02f, reso < 0.0f ? 2.0f : 2.0f - 2.0f * std::min(1.0f, reso));

    const std::int32_t reset1 = step(O1Reset) != 0 ? 1 : 0;
    const OscAsk asks[3] = {
        {.shape = step(O1Shape), .bank = step(O1Bank), .unison = std::min(step(O1Unison), ctl.unisonCap),
            .reset = reset1, .width = val(O1Pw), .detune = val(O1Detune), .spread = val(O1Spread),
            .level = val(O1Level)},
        {.shape = step(O2Shape), .bank = step(O2Bank), .unison = std::min(step(O2Unison), ctl.unisonCap),
            .reset = step(O2Reset) != 0 ? 1 : 0, .width = val(O2Pw), .detune = val(O2Detune),
            .spread = val(O2Spread), .level = val(O2Level)},
        {.shape = step(SubShape) == 0 ? 3 : 1, .bank = 0, .unison = 1, .reset = reset1, .width = 0.5f,
            .detune = 0.0f, .spread = 0.0f, .level = val(SubLevel)},
    };
    for (std::size_t k = 0; k < 3; ++k)
        std::memcpy(out.askHeads[k].data(), &asks[k], kAskHeadBytes);
}

// Every parameter's ramp over the block gives the bits of its value at every point: start and
// end alike bit for bit, finite (an infinity's ramp is a NaN) and not -0 (which the ramp's
// + 0 turns into +0).
bool stillBlock(const BlockCtl& ctl)
{
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < ctl.values.size(); ++i) {
        const auto from = std::bit_cast<std::uint32_t>(ctl.from[i]);
        const auto to = std::bit_cast<std::uint32_t>(ctl.values[i]);
        moved |= static_cast<std::uint32_t>(from != to || from == 0x80000000u || !std::isfinite(ctl.values[i]));
    }
    return moved == 0;
}

// Where in the block `frame` lies, 0 to 1, for the parameters' ramps.
float blockPoint(const BlockCtl& ctl, int frame)
{
    return static_cast<float>(frame) / static_cast<float>(std::max(1, ctl.frames));
}

} // namespace

void SynthVoice::controlTick(const BlockCtl& ctl, int frame)
{
    // The parameters at `frame` and the terms shared from them: the engine's when it keeps
    // them (worked out by the first voice to tick there), else worked out here.
    if (ctl.ticks == nullptr) {
        std::array<float, kParamCount> params;
        TickShared shared;
        const float u = blockPoint(ctl, frame);
        paramsAt(ctl, u, params.data());
        sharedAt(ctl, frame, u, params.data(), shared);
        tickWith(ctl, params.data(), shared);
        return;
    }
    TickValues& t = *ctl.ticks;
    if (t.still < 0)
        t.still = stillBlock(ctl) ? 1 : 0;
    const auto slot = static_cast<std::size_t>((frame / kTickFrames) & (TickValues::kSlots - 1));
    const float* params = t.still != 0 ? ctl.values.data() : t.values[slot].data();
    if (t.frame[slot] != frame) {
        const float u = blockPoint(ctl, frame);
        if (t.still == 0)
            paramsAt(ctl, u, t.values[slot].data());
        sharedAt(ctl, frame, u, params, t.shared[slot]);
        t.frame[slot] = frame;
    }
    tickWith(ctl, params, t.shared[slot]);
}

// ---- the control tick's steps ----

namespace {

// Parameter p of a tick's values.
[[gnu::always_inline]] inline float paramAt(const float* params, P p)
{
    return params[static_cast<std::size_t>(p)];
}

} // namespace

// Glide: a one-pole approach per tick; once there (bit for bit), a step changes nothing, the
// coefficient being finite.
[[gnu::always_inline]] inline void SynthVoice::glidePitch()
{
    if (std::bit_cast<std::uint32_t>(pitch) != std::bit_cast<std::uint32_t>(targetPitch)) {
        pitch += (targetPitch - pitch) * glideCoef;
        if (std::abs(targetPitch - pitch) < 0.0001f)
            pitch = targetPitch;
    }
}

// The modulation envelope a tick on, on the amp envelope's times (the decay shortened by the
// accent).
[[gnu::always_inline]] inline void SynthVoice::stepModEnvelope(
    float attackFrames, float sustain, float decayMs, float releaseMs, float accentAmount)
{
    constexpr float kTick = static_cast<float>(kTickFrames);
    switch (modStage) {
    case Attack:
        modLevel += kTick / attackFrames;
        if (modLevel >= 1.0f) {
            modLevel = 1.0f;
            modStage = Decay;
        }
        break;
    case Decay:
        modLevel = sustain
            + (modLevel - sustain) * memoSegment(cache.modDecay, kTick, (1.0f - 0.5f * accentAmount) * decayMs, rate);
        break;
    case Release:
        modLevel *= memoSegment(cache.modRelease, kTick, releaseMs, rate);
        break;
    default:
        break;
    }
}

// The pitch envelope: its amount on a new note, else a tick of its decay.
[[gnu::always_inline]] inline void SynthVoice::stepPitchEnvelope(const float* params)
{
    if (pitchEnvTrigger) {
        pitchEnv = paramAt(params, PeAmt);
        pitchEnvTrigger = false;
    } else {
        pitchEnv *= memoSegment(cache.pitchDecay, static_cast<float>(kTickFrames), paramAt(params, PeDec), rate);
    }
}

// LFO 1, per voice: the phase moves on, and the shape is read where some destination uses it
// (else 0).
[[gnu::always_inline]] inline float SynthVoice::stepLfo1(const BlockCtl& ctl, const float* params, const TickShared& sh)
{
    lfo1Phase += static_cast<double>(paramAt(params, L1Rate)) * kTickFrames / static_cast<double>(rate);
    if (lfo1Phase >= 1.0) {
        const double whole = dsp::floorOf(lfo1Phase);
        lfo1Phase -= whole;
        lfo1Cycles += static_cast<std::int64_t>(whole);
    }
    if (!sh.lfo1Used)
        return 0.0f;
    const int shape = ctl.steps[static_cast<std::size_t>(L1Shape)];
    const auto phaseBits = std::bit_cast<std::uint64_t>(lfo1Phase);
    if (shape == 0 && phaseBits == sh.sineIn)
        return sh.sineOut; // a voice that ticked here before at the same phase
    const float lfo1 = lfoShape(shape, lfo1Phase, age * 7919u, lfo1Cycles);
    if (shape == 0) {
        sh.sineIn = phaseBits;
        sh.sineOut = lfo1;
    }
    return lfo1;
}

// The frequency in cycles per frame of oscillator `slot`'s pitch (semitones from middle C),
// worked out afresh only when the pitch changed.
[[gnu::always_inline]] inline double SynthVoice::oscFrequency(int slot, float pitchNow)
{
    auto& in = cache.pitchIn[static_cast<std::size_t>(slot)];
    auto& out = cache.freqOut[static_cast<std::size_t>(slot)];
    const double qd = static_cast<double>(pitchNow);
    if (qd != in) {
        in = qd;
        double f = kMiddleC * std::exp2(qd / 12.0) / static_cast<double>(rate);
        f = f >= 0.0000001 ? std::min(f, 0.45) : 0.0000001;
        out = f;
    }
    return out;
}

// tickOsc's steps from an ask's head (every voice's), pitch and position (this voice's own),
// with the ask put together only when it is new.
[[gnu::always_inline]] inline void SynthVoice::tickOscFrom(
    Osc& o, const std::array<std::uint32_t, 8>& head, double freq, float position)
{
    if (o.askedValid && !firstTick && sameHeadAndPitch(head, freq, o.asked)) {
        tickOscAgain(o, position);
        return;
    }
    OscAsk ask;
    std::memcpy(&ask, head.data(), kAskHeadBytes);
    ask.freq = freq;
    ask.position = position;
    tickOscAfresh(o, ask);
}

// The drive's gain and its make-up for the amount.
[[gnu::always_inline]] inline void SynthVoice::aimDrive(float amount)
{
    driveGain = 1.0f + 15.0f * amount;
    if (driveGain != cache.makeup.in) {
        cache.makeup.in = driveGain;
        cache.makeup.out = std::pow(driveGain, -0.3f);
    }
    driveMakeup = cache.makeup.out;
}

// The first tick: the filter, drive, type, slope and gain start where they are aimed.
[[gnu::always_inline]] inline void SynthVoice::startRamps(
    const std::array<float, 4>& next, float driveAmount, int type, int newSlope, float target)
{
    coef = next;
    coefStep = {};
    drive = driveAmount;
    driveStep = 0.0f;
    filterType = type;
    typeMix = {type == 0 ? 1.0f : 0.0f, type == 1 ? 1.0f : 0.0f, type == 2 ? 1.0f : 0.0f};
    typeMixStep = {};
    typeFadeLeft = 0;
    slope = newSlope;
    slopeMix = static_cast<float>(newSlope);
    slopeMixStep = 0.0f;
    slopeFadeLeft = 0;
    gain = target;
    gainStep = 0.0f;
    firstTick = false;
}

// Every later tick: the per-frame ramps towards the values aimed at, and fades to a new
// filter type or slope.
[[gnu::always_inline]] inline void SynthVoice::aimRamps(
    const std::array<float, 4>& next, float driveAmount, int type, int newSlope, float target)
{
    constexpr float kTick = static_cast<float>(kTickFrames);
    for (std::size_t i = 0; i < 4; ++i)
        coefStep[i] = (next[i] - coef[i]) / kTick;
    driveStep = (driveAmount - drive) / kTick;
    gainStep = (target - gain) / kTick;
    if (type != filterType) {
        filterType = type;
        for (std::size_t i = 0; i < 3; ++i) {
            const float hot = static_cast<int>(i) == type ? 1.0f : 0.0f;
            typeMixStep[i] = (hot - typeMix[i]) / static_cast<float>(kFadeFrames);
        }
        typeFadeLeft = kFadeFrames;
    }
    if (newSlope != slope) {
        if (newSlope == 1 && slopeMix <= 0.0f)
            std::fill(svf.begin() + 4, svf.end(), 0.0f);
        slope = newSlope;
        slopeMixStep = (static_cast<float>(newSlope) - slopeMix) / static_cast<float>(kFadeFrames);
        slopeFadeLeft = kFadeFrames;
    }
}
void SynthVoice::tickWith(const BlockCtl& ctl, const float* params, const TickShared& sh)
{
    const auto val = [params](P p) { return params[static_cast<std::size_t>(p)]; };
    const auto step = [&ctl](P p) { return ctl.steps[static_cast<std::size_t>(p)]; };
    constexpr float kTick = static_cast<float>(kTickFrames);

    glidePitch();

    // Accent and the modulation envelope (on the amp envelope's times).
    const float accentAmount = accent ? val(VAccent) : 0.0f;
    const float att = val(AmpAtt);
    const float dec = val(AmpDec);
    const float sus = val(AmpSus);
    const float rel = val(AmpRel);
    const float attackFrames = std::max(1.0f, att * 0.001f * rate);
    stepModEnvelope(attackFrames, sus, dec, rel, accentAmount);
    stepPitchEnvelope(params);
    const float lfo1 = stepLfo1(ctl, params, sh);

    // LFO 2 and the terms it feeds are the same for every voice (TickShared).

    // Pitches.
    const float base = pitch + pitchEnv + val(L1Pitch) * lfo1 + sh.lfo2Pitch + sh.bend;
    const float wtMod = val(L1Wt) * lfo1 + sh.lfo2Wt + val(E2Wt) * modLevel;
    const float pitch1 = base + sh.octave[0] + sh.semi[0] + sh.fine[0];
    const float pitch2 = base + sh.octave[1] + sh.semi[1] + sh.fine[1];
    const float pitchSub = pitch1 - sh.octave[2];

    const double f1 = oscFrequency(0, pitch1);
    const double f2 = oscFrequency(1, pitch2);
    const double fSub = oscFrequency(2, pitchSub);

    // Oscillators: the asks' heads are every voice's (TickShared), pitch and position this
    // voice's own.
    tickOscFrom(osc1, sh.askHeads[0], f1, val(O1Pos) + wtMod);
    tickOscFrom(osc2, sh.askHeads[1], f2, val(O2Pos) + wtMod);
    tickOscFrom(sub, sh.askHeads[2], fSub, 0.0f);

    // Noise.
    noiseCoef = sh.noiseCoef;
    const float noiseTarget = sh.noiseTarget;
    if (firstTick) {
        noiseGain = noiseTarget;
        noiseStep = 0.0f;
    } else {
        noiseStep = (noiseTarget - noiseGain) / kTick;
    }

    // Filter coefficients.
    const float mod = (velocity - 1.0f) * val(FltVel) * 3.0f + sh.lfo2Cut + val(L1Cut) * 4.0f * lfo1
        + (accentAmount + 1.0f) * val(FltEnv) * 7.0f * modLevel + (pitch1 / 12.0f) * val(FltKey);
    const float r = std::max(rate, 1000.0f);
    // Each worked out afresh only when neither this voice's last tick nor another voice
    // ticking here had the same input.
    if (!(mod == cache.cutoffMod.in)) {
        cache.cutoffMod.in = mod;
        if (!(mod == sh.cutoffIn)) {
            sh.cutoffIn = mod;
            sh.cutoffOut = mod < -16.0f ? 1.0f / 65536.0f : std::exp2(std::min(16.0f, mod));
        }
        cache.cutoffMod.out = sh.cutoffOut;
    }
    const float m = cache.cutoffMod.out;
    const float wanted = val(FltCutoff) * m;
    const float fcut = wanted < 5.0f ? 5.0f : std::min(wanted, 0.45f * r);
    const float w = fcut / r;
    if (w != cache.tanG.in) {
        cache.tanG.in = w;
        if (w != sh.tanIn) {
            sh.tanIn = w;
            sh.tanOut = std::tan(std::numbers::pi_v<float> * w);
        }
        cache.tanG.out = sh.tanOut;
    }
    const float g = cache.tanG.out;
    const float k = sh.reso;
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;

    // Drive.
    const float d = val(FltDrive);
    aimDrive(d);

    // Filter type and slope.
    const int type = std::clamp(step(FltType), 0, 2);
    const int newSlope = step(FltSlope) > 0 ? 1 : 0;

    // Gain.
    const float target
        = (0.5f * accentAmount + 1.0f) * val(VLevel) * (1.0f - (1.0f - velocity) * val(VVel)) * sh.lfo2Amp * 0.5f;

    // Amp envelope coefficients.
    ampAttackStep = 1.0f / attackFrames;
    ampDecayCoef = memoSegment(cache.ampDecay, 1.0f, dec, rate);
    ampReleaseCoef = memoSegment(cache.ampRelease, 1.0f, rel, rate);
    ampSustain = sus;

    const std::array<float, 4> next {a1, a2, a3, k};
    if (firstTick) {
        startRamps(next, d, type, newSlope, target);
        return;
    }
    aimRamps(next, d, type, newSlope, target);
    if ((stage == Release || (stage == Decay && ampSustain < kEnd)) && ampLevel < kEnd)
        stage = Idle;
}

bool SynthVoice::stateFinite() const
{
    // Finite is a magnitude below infinity (false for a NaN), four values to a register.
    using namespace dsp::simd;
    const Float4 infinity = Float4::fill(std::numeric_limits<float>::infinity());
    const auto finite = [&](Float4 x) { return lessThan(magnitude(x), infinity); };
    const Float4 all = keepWhere(keepWhere(finite(Float4::load(svf.data())), finite(Float4::load(svf.data() + 4))),
        finite(Float4::of(ampLevel, pitch, coef[0], 0.0f)));
    return laneBits(all) == 0xf;
}

// ---- audio rate ----

bool SynthVoice::render(const BlockCtl& ctl, const Wavetables& tables, float* left, float* right, int from, int to)
{
    if (stage == Idle || from >= to)
        return stage != Idle;
    while (from < to) {
        const int c = beginChunk(ctl, tables, from, to);
        if (c < 0)
            return false;
        if (filterAlone(left, right, from, c))
            return false;
        from += c;
    }
    return stage != Idle;
}

int SynthVoice::beginChunk(const BlockCtl& ctl, const Wavetables& tables, int from, int to)
{
    if (tickLeft <= 0) {
        controlTick(ctl, from);
        tickLeft = kTickFrames;
        if (!stateFinite()) {
            *this = SynthVoice {};
            faulted = true;
            return -1;
        }
        if (stage == Idle)
            return -1;
    }
    const int c = std::min(tickLeft, to - from);
    // Whole arrays: a fixed size clears in a few stores, no call.
    scratchL.fill(0.0f);
    scratchR.fill(0.0f);
    renderOscIn(osc1, tables, scratchL.data(), scratchR.data(), c);
    renderOscIn(osc2, tables, scratchL.data(), scratchR.data(), c);
    renderOscIn(sub, tables, scratchL.data(), scratchR.data(), c);

    if (noiseGain > 0.0f || noiseStep > 0.0f) {
        for (int i = 0; i < c; ++i) {
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
            const float white = static_cast<float>(static_cast<std::int32_t>(noiseSeed)) * (1.0f / 2147483648.0f);
            noiseState += (white - noiseState) * noiseCoef;
            scratchL[static_cast<std::size_t>(i)] += noiseState * noiseGain;
            scratchR[static_cast<std::size_t>(i)] += noiseState * noiseGain;
            noiseGain = std::max(0.0f, noiseGain + noiseStep);
        }
    } else {
        noiseGain = std::max(0.0f, noiseGain + static_cast<float>(c) * noiseStep);
    }
    return c;
}

bool SynthVoice::filterAlone(float* left, float* right, int from, int c)
{
    const int stages = plainChunk();
    if (stages != 0) {
        runPlain<true>(*this, *this, stages, lowPassMix(), left, right, from, c);
        return false;
    }
    return filterChunk(left, right, from, c);
}

int SynthVoice::plainChunk() const
{
    if (drive > 0.0f || driveStep > 0.0f || typeFadeLeft >= 1 || slopeFadeLeft > 0 || fadeLeft > 0)
        return 0;
    return slope == 1 ? 2 : 1;
}

bool SynthVoice::lowPassMix() const
{
    return typeMix[0] == 1.0f && typeMix[1] == 0.0f && typeMix[2] == 0.0f;
}

template <bool Lone>
void SynthVoice::runPlain(
    SynthVoice& a, SynthVoice& b, int stages, bool lowPass, float* left, float* right, int from, int c)
{
    if (stages == 2) {
        if (lowPass)
            filterPair<true, true, Lone>(a, b, left, right, from, c);
        else
            filterPair<true, false, Lone>(a, b, left, right, from, c);
    } else {
        if (lowPass)
            filterPair<false, true, Lone>(a, b, left, right, from, c);
        else
            filterPair<false, false, Lone>(a, b, left, right, from, c);
    }
}

bool SynthVoice::filterChunk(float* left, float* right, int from, int c)
{
    const bool driveOn = drive > 0.0f || driveStep > 0.0f;
    const bool secondStage = slope == 1 || slopeFadeLeft > 0;
    float* outL = left + from;
    float* outR = right + from;
    // The per-frame state lives in locals over the run: the output is plain float memory,
    // which the compiler cannot tell apart from the voice's own fields.
    float dr = drive;
    const float drStep = driveStep;
    const float drMakeup = driveMakeup;
    const float drGain = driveGain;
    std::array<float, 4> drState = driveState;
    std::array<float, 8> f = svf;
    // The two stages' states, left and right side by side.
    using dsp::simd::Float4;
    Float4 first1 = Float4::of(f[0], f[2], 0.0f, 0.0f), first2 = Float4::of(f[1], f[3], 0.0f, 0.0f);
    Float4 second1 = Float4::of(f[4], f[6], 0.0f, 0.0f), second2 = Float4::of(f[5], f[7], 0.0f, 0.0f);
    const auto unpack = [&f, &first1, &first2, &second1, &second2] {
        alignas(16) float lanes[4][4];
        first1.storeAligned(lanes[0]);
        first2.storeAligned(lanes[1]);
        second1.storeAligned(lanes[2]);
        second2.storeAligned(lanes[3]);
        f = {lanes[0][0], lanes[1][0], lanes[0][1], lanes[1][1], lanes[2][0], lanes[3][0], lanes[2][1], lanes[3][1]};
    };
    std::array<float, 4> k = coef;
    const std::array<float, 4> kStep = coefStep;
    std::array<float, 3> mix = typeMix;
    const std::array<float, 3> mixStep = typeMixStep;
    std::int32_t mixFade = typeFadeLeft;
    float sMix = slopeMix;
    const float sMixStep = slopeMixStep;
    std::int32_t sFade = slopeFadeLeft;
    std::uint8_t st = stage;
    float amp = ampLevel;
    const float attack = ampAttackStep;
    const float sustain = ampSustain;
    const float decayCoef = ampDecayCoef;
    const float releaseCoef = ampReleaseCoef;
    float g = gain;
    const float gStep = gainStep;
    std::int32_t fLeft = fadeLeft;
    const float fTotal = static_cast<float>(fadeTotal);
    const auto keep = [&] {
        unpack();
        drive = dr;
        driveState = drState;
        svf = f;
        coef = k;
        typeMix = mix;
        typeFadeLeft = mixFade;
        slopeMix = sMix;
        slopeFadeLeft = sFade;
        stage = st;
        ampLevel = amp;
        gain = g;
        fadeLeft = fLeft;
    };
    // The loop in two builds: one for a voice with no drive, one filter stage and no fade
    // running (the common case, with those tests gone from every frame), one for the rest.
    // Both take the same steps per frame, so the bits are the same. True when a fade-out
    // has ended the voice.
    const auto frames = [&]<bool Drive, bool Second, bool Fades>() __attribute__((always_inline))->bool
    {
        for (int i = 0; i < c; ++i) {
            float xl = scratchL[static_cast<std::size_t>(i)];
            float xr = scratchR[static_cast<std::size_t>(i)];
            if (Drive && driveOn) {
                dr = std::max(0.0f, dr + drStep);
                const float wl = drMakeup * dsp::AdaaTanh::step(xl * drGain, drState[0], drState[1]);
                const float wr = drMakeup * dsp::AdaaTanh::step(xr * drGain, drState[2], drState[3]);
                xl += dr * (wl - xl);
                xr += dr * (wr - xr);
            }
            for (std::size_t q = 0; q < 4; ++q)
                k[q] += kStep[q];
            const Float4 a1 = Float4::fill(k[0]), a2 = Float4::fill(k[1]), a3 = Float4::fill(k[2]),
                         kk = Float4::fill(k[3]);
            const Float4 w0 = Float4::fill(mix[0]), w1k = Float4::fill(mix[1] * k[3]), w2 = Float4::fill(mix[2]);
            Float4 y = svfStage2(Float4::of(xl, xr, 0.0f, 0.0f), first1, first2, a1, a2, a3, kk, w0, w1k, w2);
            if (Second && secondStage) {
                const Float4 z = svfStage2(y, second1, second2, a1, a2, a3, kk, w0, w1k, w2);
                y = y + (z - y) * Float4::fill(sMix);
            }
            const float yl = dsp::simd::lane<0>(y);
            const float yr = dsp::simd::lane<1>(y);
            if (Fades && sFade > 0) {
                sMix += sMixStep;
                if (--sFade == 0)
                    sMix = slope == 1 ? 1.0f : 0.0f;
            }
            if (Fades && mixFade >= 1) {
                for (std::size_t q = 0; q < 3; ++q)
                    mix[q] += mixStep[q];
                if (--mixFade == 0)
                    mix = {filterType == 0 ? 1.0f : 0.0f, filterType == 1 ? 1.0f : 0.0f, filterType == 2 ? 1.0f : 0.0f};
            }
            switch (st) {
            case Attack:
                amp += attack;
                if (amp >= 1.0f) {
                    amp = 1.0f;
                    st = Decay;
                }
                break;
            case Decay:
                amp = sustain + (amp - sustain) * decayCoef;
                break;
            case Release:
                amp *= releaseCoef;
                break;
            default:
                break;
            }
            float a = amp * g;
            g += gStep;
            if (Fades && fLeft > 0) {
                a *= static_cast<float>(fLeft) / fTotal;
                if (--fLeft == 0) {
                    outL[i] += yl * a;
                    outR[i] += yr * a;
                    st = Idle;
                    return true;
                }
            }
            outL[i] += yl * a;
            outR[i] += yr * a;
        }
        return false;
    };
    const bool steady = !driveOn && !secondStage && mixFade < 1 && sFade <= 0 && fLeft <= 0;
    if (steady ? frames.template operator()<false, false, false>() : frames.template operator()<true, true, true>()) {
        keep();
        return true;
    }
    keep();
    tickLeft -= c;
    return false;
}

void SynthVoice::renderPair(SynthVoice& a, SynthVoice& b, const BlockCtl& ctl, const Wavetables& tables, float* left,
    float* right, int from, int to)
{
    // Chunk by chunk while both tick on the same frames; every output frame takes a's term,
    // then b's, as rendering a and then b does.
    while (from < to && a.stage != Idle && b.stage != Idle && a.tickLeft == b.tickLeft) {
        const int c = a.beginChunk(ctl, tables, from, to);
        if (c < 0)
            break;
        if (b.beginChunk(ctl, tables, from, to) < 0) {
            if (!a.filterAlone(left, right, from, c))
                a.render(ctl, tables, left, right, from + c, to);
            return;
        }
        const int stages = a.plainChunk();
        if (stages != 0 && b.plainChunk() == stages) {
            runPlain<false>(a, b, stages, a.lowPassMix() && b.lowPassMix(), left, right, from, c);
        } else {
            const bool aEnded = a.filterAlone(left, right, from, c);
            const bool bEnded = b.filterAlone(left, right, from, c);
            if (aEnded || bEnded) {
                if (!aEnded)
                    a.render(ctl, tables, left, right, from + c, to);
                if (!bEnded)
                    b.render(ctl, tables, left, right, from + c, to);
                return;
            }
        }
        from += c;
    }
    a.render(ctl, tables, left, right, from, to);
    b.render(ctl, tables, left, right, from, to);
}

namespace {

// The filter's registers for two plain voices, a's sides in lanes 0 and 1 and b's in lanes 2
// and 3 (see filterPair), with the per-frame steps of its coefficients and its mix.
struct PairFilter {
    using Float4 = dsp::simd::Float4;
    Float4 ic1, ic2, jc1, jc2; // the two stages' states
    Float4 a1, a2, a3, kk;
    Float4 s1, s2, s3, sk; // the coefficients' per-frame steps
    Float4 w0, w1, w2, secondMix;

    // One frame of the filter, the coefficients stepped first. Flat: every coefficient's step
    // leaves it as it is, so the steps are not taken. LowPass: k is not read by the frame,
    // only stepped, so its steps are left to `stepK`.
    template <bool Second, bool LowPass, bool Flat>
    __attribute__((always_inline)) Float4 frame(Float4 x)
    {
        if constexpr (!Flat) {
            a1 = a1 + s1;
            a2 = a2 + s2;
            a3 = a3 + s3;
            if constexpr (!LowPass)
                kk = kk + sk;
        }
        const Float4 w1k = LowPass ? w1 : w1 * kk;
        Float4 y = svfStage2<LowPass>(x, ic1, ic2, a1, a2, a3, kk, w0, w1k, w2);
        if constexpr (Second) {
            const Float4 z = svfStage2<LowPass>(y, jc1, jc2, a1, a2, a3, kk, w0, w1k, w2);
            y = y + (z - y) * secondMix;
        }
        return y;
    }
    // The k steps a low-pass `frame` left out, over `frames` frames.
    template <bool LowPass>
    void stepK(int frames)
    {
        if constexpr (LowPass)
            for (int j = 0; j < frames; ++j)
                kk = kk + sk;
    }
};

// Both voices' amp envelopes in lanes: a decay towards its sustain, a release as a decay
// towards 0 (0 + (amp - 0) r is amp r exactly, amp being at least 0), an attack as a rise
// that turns into its decay on the frame it reaches 1; and the gains' ramps.
struct PairEnv {
    using Float4 = dsp::simd::Float4;
    Float4 amp, sus, dec, rise;
    Float4 rising; // all ones in the lanes still rising
    Float4 g, gStep;

    // The frame's amp g, the envelope and the gain stepped.
    template <bool Rising>
    __attribute__((always_inline)) Float4 next()
    {
        using namespace dsp::simd;
        const Float4 decayed = sus + (amp - sus) * dec;
        if constexpr (Rising) {
            const Float4 one = Float4::fill(1.0f);
            const Float4 up = amp + rise;
            const Float4 top = atLeast(up, one);
            // 1 from where the rise reaches 1: std::min(up, 1) is up itself at 1 and for a
            // NaN, as the scalar step gives.
            const Float4 reached = minOf(up, one);
            amp = select(rising, reached, decayed);
            rising = clearWhere(top, rising);
        } else {
            amp = decayed;
        }
        const Float4 out = amp * g;
        g = g + gStep;
        return out;
    }
};

// The sides of a pair's chunk: the four inputs and the two outputs.
struct PairIo {
    const float* xaL;
    const float* xaR;
    const float* xbL;
    const float* xbR;
    float* outL;
    float* outR;
};

// Frames [0, 4 floor(c / 4)) of a pair's chunk, four at a time, turned from sides to frames
// and back, the output taking a's term and then b's (only a's when Lone). Settled: every
// frame's amp g is env.amp; else the envelopes step in lanes. The registers are worked on
// in locals here, away from the rest of the chunk's work, so that they stay in registers.
// Run in the encoding the machine takes, out of the chunk's line.
template <bool Second, bool LowPass, bool Lone, bool Flat, bool Settled>
inline void pairGroups(PairFilter& filter, PairEnv& env, const PairIo& sides, int c)
{
    dsp::simd::runEncodedApart(
        [](PairFilter& filter, PairEnv& env, const PairIo& sides, int c) {
            const PairIo io = sides; // a copy the output's stores cannot reach
            // Only the registers this build reads are copied in and out.
            PairFilter f;
            f.ic1 = filter.ic1;
            f.ic2 = filter.ic2;
            f.a1 = filter.a1;
            f.a2 = filter.a2;
            f.a3 = filter.a3;
            if constexpr (Second) {
                f.jc1 = filter.jc1;
                f.jc2 = filter.jc2;
                f.secondMix = filter.secondMix;
            }
            if constexpr (!Flat) {
                f.s1 = filter.s1;
                f.s2 = filter.s2;
                f.s3 = filter.s3;
            }
            if constexpr (!LowPass) {
                f.kk = filter.kk;
                f.sk = filter.sk;
                f.w0 = filter.w0;
                f.w1 = filter.w1;
                f.w2 = filter.w2;
            } else {
                // Never read.
                f.w1 = dsp::simd::Float4::fill(0.0f);
                f.kk = dsp::simd::Float4::fill(0.0f);
                f.sk = dsp::simd::Float4::fill(0.0f);
                f.w0 = dsp::simd::Float4::fill(0.0f);
                f.w2 = dsp::simd::Float4::fill(0.0f);
            }
            // The frames' amp g first, in a run of their own, so that the filter's run keeps its
            // registers to itself.
            const int n = c & ~3;
            dsp::simd::Float4 factors[SynthVoice::kTickFrames];
            if constexpr (!Settled) {
                PairEnv e = env;
                int i = 0;
                for (; i < n && dsp::simd::laneBits(e.rising) != 0; i += 4)
                    for (int j = 0; j < 4; ++j)
                        factors[i + j] = e.template next<true>();
                for (; i < n; ++i)
                    factors[i] = e.template next<false>();
                env = e;
            }
            const auto group = [&](int i) __attribute__((always_inline))
            {
                using dsp::simd::Float4;
                Float4 x0 = Float4::load(io.xaL + i), x1 = Float4::load(io.xaR + i), x2 = Float4::load(io.xbL + i),
                       x3 = Float4::load(io.xbR + i);
                transpose(x0, x1, x2, x3);
                Float4 o0, o1, o2, o3;
                if constexpr (Settled) {
                    o0 = f.frame<Second, LowPass, Flat>(x0) * env.amp;
                    o1 = f.frame<Second, LowPass, Flat>(x1) * env.amp;
                    o2 = f.frame<Second, LowPass, Flat>(x2) * env.amp;
                    o3 = f.frame<Second, LowPass, Flat>(x3) * env.amp;
                } else {
                    o0 = f.frame<Second, LowPass, Flat>(x0) * factors[i];
                    o1 = f.frame<Second, LowPass, Flat>(x1) * factors[i + 1];
                    o2 = f.frame<Second, LowPass, Flat>(x2) * factors[i + 2];
                    o3 = f.frame<Second, LowPass, Flat>(x3) * factors[i + 3];
                }
                transpose(o0, o1, o2, o3);
                if constexpr (Lone) {
                    (Float4::load(io.outL + i) + o0).store(io.outL + i);
                    (Float4::load(io.outR + i) + o1).store(io.outR + i);
                } else {
                    (Float4::load(io.outL + i) + o0 + o2).store(io.outL + i);
                    (Float4::load(io.outR + i) + o1 + o3).store(io.outR + i);
                }
            };
            for (int i = 0; i < n; i += 4)
                group(i);
            filter.ic1 = f.ic1;
            filter.ic2 = f.ic2;
            filter.a1 = f.a1;
            filter.a2 = f.a2;
            filter.a3 = f.a3;
            if constexpr (Second) {
                filter.jc1 = f.jc1;
                filter.jc2 = f.jc2;
            }
            if constexpr (!LowPass)
                filter.kk = f.kk;
        },
        filter, env, sides, c);
}
// The filter's registers of two plain voices (see filterPair), with the parts a build does
// not read filled with zeros.
template <bool Second, bool LowPass>
[[gnu::always_inline]] inline PairFilter pairFilterOf(const SynthVoice& a, const SynthVoice& b)
{
    using dsp::simd::Float4;
    const auto pair = [](float x, float y) { return Float4::of(x, x, y, y); };
    // Field q of two voices' four-float arrays as (a, a, b, b).
    const auto spread = [](Float4 x, Float4 y, auto q) {
        constexpr int k = decltype(q)::value;
        return dsp::simd::picked<k, k, k, k>(x, y);
    };
    using Q0 = std::integral_constant<int, 0>;
    using Q1 = std::integral_constant<int, 1>;
    using Q2 = std::integral_constant<int, 2>;
    using Q3 = std::integral_constant<int, 3>;
    // svf holds (band, low) for stage 1 L, stage 1 R, stage 2 L, stage 2 R.
    PairFilter f;
    const Float4 firstA = Float4::load(a.svf.data()), firstB = Float4::load(b.svf.data());
    f.ic1 = evenLanes(firstA, firstB);
    f.ic2 = oddLanes(firstA, firstB);
    if constexpr (Second) {
        const Float4 secondA = Float4::load(a.svf.data() + 4), secondB = Float4::load(b.svf.data() + 4);
        f.jc1 = evenLanes(secondA, secondB);
        f.jc2 = oddLanes(secondA, secondB);
        f.secondMix = pair(a.slopeMix, b.slopeMix);
    } else {
        // Never read.
        f.jc1 = Float4::fill(0.0f);
        f.jc2 = Float4::fill(0.0f);
        f.secondMix = Float4::fill(0.0f);
    }
    const Float4 coefA = Float4::load(a.coef.data()), coefB = Float4::load(b.coef.data());
    const Float4 stepA = Float4::load(a.coefStep.data()), stepB = Float4::load(b.coefStep.data());
    f.a1 = spread(coefA, coefB, Q0 {});
    f.a2 = spread(coefA, coefB, Q1 {});
    f.a3 = spread(coefA, coefB, Q2 {});
    f.kk = spread(coefA, coefB, Q3 {});
    f.s1 = spread(stepA, stepB, Q0 {});
    f.s2 = spread(stepA, stepB, Q1 {});
    f.s3 = spread(stepA, stepB, Q2 {});
    f.sk = spread(stepA, stepB, Q3 {});
    if constexpr (LowPass) {
        // Never read.
        f.w0 = Float4::fill(0.0f);
        f.w1 = Float4::fill(0.0f);
        f.w2 = Float4::fill(0.0f);
    } else {
        f.w0 = pair(a.typeMix[0], b.typeMix[0]);
        f.w1 = pair(a.typeMix[1], b.typeMix[1]);
        f.w2 = pair(a.typeMix[2], b.typeMix[2]);
    }
    return f;
}

// Back to the voices' fields: (band, low) pairs side by side, a's from lanes 0 and 1, b's from
// lanes 2 and 3, and a's coefficients from lane 0 of each register, b's from lane 2.
template <bool Second, bool Lone>
[[gnu::always_inline]] inline void keepPairFilter(const PairFilter& f, SynthVoice& a, SynthVoice& b)
{
    using dsp::simd::interleaveHigh;
    using dsp::simd::interleaveLow;
    interleaveLow(f.ic1, f.ic2).store(a.svf.data());
    if constexpr (!Lone)
        interleaveHigh(f.ic1, f.ic2).store(b.svf.data());
    if constexpr (Second) {
        interleaveLow(f.jc1, f.jc2).store(a.svf.data() + 4);
        if constexpr (!Lone)
            interleaveHigh(f.jc1, f.jc2).store(b.svf.data() + 4);
    }
    lowHalves(interleaveLow(f.a1, f.a2), interleaveLow(f.a3, f.kk)).store(a.coef.data());
    if constexpr (!Lone)
        lowHalves(interleaveHigh(f.a1, f.a2), interleaveHigh(f.a3, f.kk)).store(b.coef.data());
}

// The amp envelope and gain of one voice of a pair, a frame at a time.
struct VoiceEnv {
    std::uint8_t st;
    float amp;
    float g;
    float attack, sustain, decayCoef, releaseCoef, gStep;

    static VoiceEnv of(const SynthVoice& v)
    {
        return VoiceEnv {
            v.stage, v.ampLevel, v.gain, v.ampAttackStep, v.ampSustain, v.ampDecayCoef, v.ampReleaseCoef, v.gainStep};
    }

    // The frame's amp g, the envelope and the gain stepped.
    float next()
    {
        switch (st) {
        case SynthVoice::Attack:
            amp += attack;
            if (amp >= 1.0f) {
                amp = 1.0f;
                st = SynthVoice::Decay;
            }
            break;
        case SynthVoice::Decay:
            amp = sustain + (amp - sustain) * decayCoef;
            break;
        case SynthVoice::Release:
            amp *= releaseCoef;
            break;
        default:
            break;
        }
        const float out = amp * g;
        g += gStep;
        return out;
    }

    bool live() const { return st == SynthVoice::Attack || st == SynthVoice::Decay || st == SynthVoice::Release; }

    // Settled: a decay or release whose step gives back the level it starts from, with a gain
    // whose step adds nothing, gives the same amp g on every frame of the chunk.
    bool settled() const
    {
        const auto same
            = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
        const float toward = st == SynthVoice::Release ? 0.0f : sustain;
        const float by = st == SynthVoice::Release ? releaseCoef : decayCoef;
        return (st == SynthVoice::Decay || st == SynthVoice::Release) && same(toward + (amp - toward) * by, amp)
            && same(g + gStep, g);
    }

    void keep(SynthVoice& v, int c) const
    {
        v.stage = st;
        v.ampLevel = amp;
        v.gain = g;
        v.tickLeft -= c;
    }
};

// The chunk's whole groups of four frames (pairGroups) where both envelopes are settled or both
// live, the envelopes in lanes; the envelopes come back stepped over them. Flat: the
// coefficients hold still (see filterPair).
template <bool Second, bool LowPass, bool Lone>
[[gnu::always_inline]] inline void envelopedGroups(
    PairFilter& f, VoiceEnv& ea, VoiceEnv& eb, const PairIo& io, int c, bool flat)
{
    using dsp::simd::Float4;
    const auto pair = [](float x, float y) { return Float4::of(x, x, y, y); };
    const int groups = c & ~3;
    if (groups > 0 && ea.settled() && eb.settled()) {
        PairEnv e {};
        e.amp = pair(ea.amp * ea.g, eb.amp * eb.g);
        if (flat)
            pairGroups<Second, LowPass, Lone, true, true>(f, e, io, c);
        else
            pairGroups<Second, LowPass, Lone, false, true>(f, e, io, c);
    } else if (groups > 0 && ea.live() && eb.live()) {
        const auto toward = [](const VoiceEnv& e) { return e.st == SynthVoice::Release ? 0.0f : e.sustain; };
        const auto factor = [](const VoiceEnv& e) { return e.st == SynthVoice::Release ? e.releaseCoef : e.decayCoef; };
        const auto attacking = [](const VoiceEnv& e) { return e.st == SynthVoice::Attack ? -1 : 0; };
        PairEnv e;
        e.amp = pair(ea.amp, eb.amp);
        e.sus = pair(toward(ea), toward(eb));
        e.dec = pair(factor(ea), factor(eb));
        e.rise = pair(ea.attack, eb.attack);
        e.rising = asFloats(dsp::simd::Int4::of(attacking(ea), attacking(ea), attacking(eb), attacking(eb)));
        e.g = pair(ea.g, eb.g);
        e.gStep = pair(ea.gStep, eb.gStep);
        if (flat)
            pairGroups<Second, LowPass, Lone, true, false>(f, e, io, c);
        else
            pairGroups<Second, LowPass, Lone, false, false>(f, e, io, c);
        alignas(16) float lanes[2][4];
        e.amp.storeAligned(lanes[0]);
        e.g.storeAligned(lanes[1]);
        ea.amp = lanes[0][0];
        eb.amp = lanes[0][2];
        ea.g = lanes[1][0];
        eb.g = lanes[1][2];
        const int stillRising = laneBits(e.rising);
        if (ea.st == SynthVoice::Attack && (stillRising & 1) == 0)
            ea.st = SynthVoice::Decay;
        if (eb.st == SynthVoice::Attack && (stillRising & 4) == 0)
            eb.st = SynthVoice::Decay;
    }
}

// Frames [i, c) of a pair's chunk one at a time, the envelopes voice by voice, the output taking
// a's term and then b's (only a's when Lone).
template <bool Second, bool LowPass, bool Lone>
[[gnu::always_inline]] inline void pairFrames(PairFilter& f, VoiceEnv& ea, VoiceEnv& eb, const PairIo& io, int i, int c)
{
    using dsp::simd::Float4;
    for (; i < c; ++i) {
        const Float4 y = f.frame<Second, LowPass, false>(Float4::of(io.xaL[i], io.xaR[i], io.xbL[i], io.xbR[i]));
        const float ga = ea.next();
        const float gb = Lone ? ga : eb.next();
        alignas(16) float lanes[4];
        (y * Float4::of(ga, ga, gb, gb)).storeAligned(lanes);
        if constexpr (Lone) {
            io.outL[i] += lanes[0];
            io.outR[i] += lanes[1];
        } else {
            io.outL[i] = (io.outL[i] + lanes[0]) + lanes[2];
            io.outR[i] = (io.outR[i] + lanes[1]) + lanes[3];
        }
    }
}
} // namespace

template <bool Second, bool LowPass, bool Lone>
void SynthVoice::filterPair(SynthVoice& a, SynthVoice& b, float* left, float* right, int from, int c)
{
    // filterChunk's steps for two plain voices in one register: a's sides in lanes 0 and 1,
    // b's in lanes 2 and 3, each lane with the scalar steps of its voice and side. A lone
    // voice runs in both halves and only lanes 0 and 1 reach the output and the voice.
    using dsp::simd::Float4;
    PairFilter f = pairFilterOf<Second, LowPass>(a, b);
    // Coefficients whose steps give back their bits hold still over the chunk: their steps
    // are left out (the lanes of a lone voice's b half are a's again). The coefficients are
    // never zero, so the bits of a sum equal to the value are the value's.
    const auto held = [](Float4 x, Float4 by) {
        using namespace dsp::simd;
        return asFloats(equalTo(bitsOf(x + by), bitsOf(x)));
    };
    const Float4 coefA = Float4::load(a.coef.data()), coefB = Float4::load(b.coef.data());
    const Float4 stepA = Float4::load(a.coefStep.data()), stepB = Float4::load(b.coefStep.data());
    const int heldMask = laneBits(keepWhere(held(coefA, stepA), held(coefB, stepB)));
    const bool flat = heldMask == 0xF;
    VoiceEnv ea = VoiceEnv::of(a);
    VoiceEnv eb = VoiceEnv::of(b);
    const PairIo io {a.scratchL.data(), a.scratchR.data(), b.scratchL.data(), b.scratchR.data(), left + from,
        right + from};
    envelopedGroups<Second, LowPass, Lone>(f, ea, eb, io, c, flat);
    // A settled envelope has nothing to keep: its steps leave amp and g as they are; and held
    // coefficients' steps give back their bits.
    pairFrames<Second, LowPass, Lone>(f, ea, eb, io, ea.live() && eb.live() ? c & ~3 : 0, c);
    if ((heldMask & 8) == 0) // k moves
        f.stepK<LowPass>(c);
    keepPairFilter<Second, Lone>(f, a, b);
    ea.keep(a, c);
    if constexpr (!Lone)
        eb.keep(b, c);
}

} // namespace jorv::synth
