#include "jorv/fx/RackDsp.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Encodings.h"
#include "jorv/dsp/Float4.h"
#include "jorv/fx/PhaseSteps.h"
#include "jorv/fx/PhaserSweep.h"
#include "jorv/fx/SpliceShifter.h"
#include "jorv/fx/TunePool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace jorv::fx {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kPi = 3.141592653589793238463;
constexpr float kHeardLevel = 1.0e-5f;
constexpr std::array<float, RackDsp::kEqBands> kBandHz {
    60.0f, 150.0f, 400.0f, 1000.0f, 2500.0f, 5000.0f, 10000.0f, 16000.0f};

// Far below anything audible: feedback memories are cut to zero here rather than left to
// crawl through denormals while a tail dies away.
constexpr float kTiny = 1.0e-25f;

inline float flushTiny(float x)
{
    return std::abs(x) < kTiny ? 0.0f : x;
}

// std::round without the library call: halves away from zero, the same value bit for bit
// (beyond 2^23 every float is whole already; NaN stays NaN).
inline float roundHalfAway(float x)
{
    if (!(std::abs(x) < 8388608.0f))
        return x;
    const float whole = std::copysign(static_cast<float>(static_cast<std::int32_t>(x)), x);
    // A select rather than a branch: which way a sample rounds is a coin toss.
    const float away = std::abs(x - whole) >= 0.5f ? std::copysign(1.0f, x) : 0.0f;
    return std::copysign(whole + away, x); // -0.3 rounds to -0, as std::round has it
}

// Frames a kind works out its wet signal in before it blends them, four at a time, with
// the dry signal.
constexpr int kWetRun = 64;

// out[i] = blend(dry[i], wet[i], a) for i in [0, n), where a is the block's mix ramp from
// `from` to `to` over `frames` frames at frame first + i: from + (first + i + 1)(to - from) /
// frames, or `to` when the two are equal. Four frames at a time,
// every lane taking the scalar steps. `out` may be `dry`.
void blendRun(const float* dry, const float* wet, float* out, int n, float from, float to, int frames, int first)
{
    using namespace dsp::simd;
    int i = 0;
    const Float4 one = Float4::fill(1.0f);
    if (from == to) {
        const Float4 m = Float4::fill(to);
        const bool whole = to == 1.0f;
        for (; i + 4 <= n; i += 4) {
            const Float4 d = Float4::load(dry + i);
            const Float4 w = Float4::load(wet + i);
            (whole ? w : d + m * (w - d)).store(out + i);
        }
    } else {
        const Float4 base = Float4::fill(from);
        const Float4 span = Float4::fill(to - from);
        const Float4 length = Float4::fill(static_cast<float>(frames));
        Int4 at = Int4::of(first + 1, first + 2, first + 3, first + 4);
        const Int4 four = Int4::fill(4);
        for (; i + 4 <= n; i += 4) {
            const Float4 m = base + (toFloats(at) * span) / length;
            at = at + four;
            const Float4 d = Float4::load(dry + i);
            const Float4 w = Float4::load(wet + i);
            const Float4 mixed = d + m * (w - d);
            select(equalTo(m, one), w, mixed).store(out + i);
        }
    }
    for (; i < n; ++i) {
        const float a
            = from == to ? to : from + static_cast<float>(first + i + 1) * (to - from) / static_cast<float>(frames);
        out[i] = a == 1.0f ? wet[i] : dry[i] + a * (wet[i] - dry[i]);
    }
}

// A kind's block in runs of kWetRun frames: wet(dryL, dryR, wetL, wetR, first, count) works
// out the run's wet signal from its dry one, which is then blended in by the block's mix
// ramp (from, to, frames). The output may be the input.
template <class Wet>
void wetRuns(
    const float* inL, const float* inR, float* outL, float* outR, int n, float from, float to, int frames, Wet&& wet)
{
    float wetL[kWetRun];
    float wetR[kWetRun];
    for (int start = 0; start < n; start += kWetRun) {
        const int c = std::min(kWetRun, n - start);
        wet(inL + start, inR + start, wetL, wetR, start, c);
        blendRun(inL + start, wetL, outL + start, c, from, to, frames, start);
        blendRun(inR + start, wetR, outR + start, c, from, to, frames, start);
    }
}

// A fade's step towards its goal, never past it. Float steps of 1/240 do not add up to
// exactly 1, so a remainder far below one step counts as arrived.
inline float stepToward(float value, float goal, float step)
{
    value = value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
    if (std::abs(value - goal) < 0.01f * step)
        value = goal;
    return value;
}

// dry + amount x (wet - dry), exactly the wet sample at 1.
inline float blend(float dry, float wet, float amount)
{
    return amount == 1.0f ? wet : dry + amount * (wet - dry);
}

bool anyAbove(const float* x, int n)
{
    using namespace dsp::simd;
    int i = 0;
    const Float4 level = Float4::fill(kHeardLevel);
    for (; i + 4 <= n; i += 4)
        if (laneBits(greaterThan(magnitude(Float4::load(x + i)), level)) != 0)
            return true;
    for (; i < n; ++i)
        if (std::abs(x[i]) > kHeardLevel)
            return true;
    return false;
}

// NaN is taken as silence and magnitudes are held to the corrector's bound, so that no kind
// can be driven to infinity by what comes in. Both channels of a pair together.
void cleanBlock(float* left, float* right, int n)
{
    int i = 0;
    // Eight frames of both channels at a time while all sixteen samples are in bounds (NaN
    // never is), as a rule the whole block.
    using namespace dsp::simd;
    const Float4 limit = Float4::fill(tune::detail::kSampleLimit);
    const auto outside = [&](const float* x) { return notAtMost(magnitude(Float4::load(x)), limit); };
    while (i + 8 <= n
        && laneBits(eitherOf(eitherOf(outside(left + i), outside(left + i + 4)),
               eitherOf(outside(right + i), outside(right + i + 4))))
            == 0)
        i += 8;
    for (float* x : {left, right})
        for (int k = i; k < n; ++k)
            if (!(std::abs(x[k]) <= tune::detail::kSampleLimit))
                x[k] = tune::detail::cleanSample(x[k]);
}

// A parameter's block value: NaN falls back, anything else is held to the table's range.
inline float clampParam(float v, const ParamInfo& info)
{
    if (std::isnan(v))
        return info.def;
    return std::clamp(v, info.lo, info.hi);
}

// Whole-number setting from a raw value, held to lo ... hi, NaN as `fallback`.
inline std::int32_t wholeOf(float v, float lo, float hi, float fallback)
{
    if (std::isnan(v))
        v = fallback;
    return static_cast<std::int32_t>(std::lround(std::clamp(v, lo, hi)));
}

// Snaps a parameter to its target; a target that is not a number leaves a usable value.
void snapParam(Param<float>& p, float fallback)
{
    if (std::isfinite(p.get())) {
        p.snapNow();
        return;
    }
    p.ramp = p.smoothed = p.rampGoal = fallback;
    p.rampStep = 0.0f;
    p.rampLeft = 0;
}

// One block of the smoothing; an overflow of the one-pole (huge targets of opposite sign)
// lands on the target instead of sticking at infinity. A parameter at rest on a finite target
// with no snap asked for would come out of the step as it went in: it is left alone, without
// the atomic exchange and the stores.
inline void advanceParam(Param<float>& p, int n, float fallback)
{
    if (n > 0 && p.atRest())
        return;
    p.advance(n);
    if (!std::isfinite(p.smoothed))
        snapParam(p, fallback);
}

// Linear read of a delay line at the fractional index `r`, wrapped into the line.
inline float readLinear(const float* line, int length, double r)
{
    while (r < 0.0)
        r += length;
    auto i0 = static_cast<int>(r);
    const double frac = r - static_cast<double>(i0);
    if (i0 >= length)
        i0 -= length;
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    const double a = line[i0];
    const double b = line[i1];
    return static_cast<float>(a + (b - a) * frac);
}

// A sine and cosine of a steadily advancing phase, stepped by rotation: a few multiplies per
// frame instead of library sine calls. Seeded from the stored phase every block, so rounding
// never builds up past one block.
struct LfoRotor {
    double s;
    double c;
    double stepSin;
    double stepCos;

    // Seeded at `phase`, stepping by `increment`; slot LFO k's rotation step is worked out
    // only when its increment has changed since the last block.
    LfoRotor(double phase, double increment, RackDsp::SlotDsp& d, std::size_t k)
        : s(std::sin(kTwoPi * phase))
        , c(std::cos(kTwoPi * phase))
    {
        // Compared by bits, so that a NaN increment (never kept) is worked out every time as before.
        if (std::bit_cast<std::uint64_t>(d.lfoIncrement[k]) != std::bit_cast<std::uint64_t>(increment)
            || std::isnan(increment)) {
            d.lfoIncrement[k] = increment;
            d.lfoStepSin[k] = std::sin(kTwoPi * increment);
            d.lfoStepCos[k] = std::cos(kTwoPi * increment);
        }
        stepSin = d.lfoStepSin[k];
        stepCos = d.lfoStepCos[k];
    }

    void step()
    {
        const double next = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = next;
    }
};

// The sample at index i (0 ... length) of a line and the next side by side, in lanes 0 and 1.
// Only at the line's last sample, or at a position that rounded up to the length, does the
// pair wrap.
inline dsp::simd::Float4 pairAt(const float* line, int length, int i)
{
    using dsp::simd::Float4;
    if (i + 1 < length) [[likely]]
        return Float4::loadPair(line + i);
    if (i >= length)
        i -= length;
    return Float4::of(line[i], line[i + 1 < length ? i + 1 : 0], 0.0f, 0.0f);
}

// Positions below zero moved up by one length, as readLinear's wrap does for positions no
// more than one length below zero (every delay is shorter than its line).
inline dsp::simd::Double2 wrapUp(dsp::simd::Double2 r, dsp::simd::Double2 length)
{
    using namespace dsp::simd;
    return r + keepWhere(lessThan(r, Double2::fill(0.0)), length);
}

// The interpolation of readLinear for a pair of samples from each line: lane 0 of `first`
// and `second` holds a sample, lane 1 the next. Lanes 0 and 1 of the result are the two
// lines' readings.
inline dsp::simd::Float4 interpolate2(dsp::simd::Float4 first, dsp::simd::Float4 second, dsp::simd::Double2 frac)
{
    using namespace dsp::simd;
    const Float4 both = interleaveLow(first, second); // a of each, then b of each
    const Double2 a = widenLow(both);
    const Double2 b = widenLow(highHalf(both));
    return narrow(a + (b - a) * frac);
}

// readLinear of two lines at once, for positions no more than one length below zero: lane 0
// reads `first` at lane 0 of r, lane 1 reads `second` at lane 1, each lane taking readLinear's
// steps. The two floats come back in lanes 0 and 1.
inline dsp::simd::Float4 readLinear2(const float* first, const float* second, int length, dsp::simd::Double2 r)
{
    using namespace dsp::simd;
    r = wrapUp(r, Double2::fill(static_cast<double>(length)));
    const Int4 at = truncated(r);
    const Double2 frac = r - toDoubles(at);
    return interpolate2(pairAt(first, length, lane<0>(at)), pairAt(second, length, lane<1>(at)), frac);
}

// readLinear2 for four frames: r[k] holds frame k's two positions. The readings come back
// by line, frames 0 to 3 in lanes 0 to 3. Inside says that the caller knows every position
// to lie in [0, length - 1), so that nothing wraps: the reads then go straight.
template <bool Inside>
__attribute__((always_inline)) inline void readLinear4(const float* first, const float* second, int length,
    const dsp::simd::Double2 (&r)[4], dsp::simd::Float4& fromFirst, dsp::simd::Float4& fromSecond)
{
    using namespace dsp::simd;
    const Double2 size = Double2::fill(static_cast<double>(length));
    Int4 at[4];
    Double2 frac[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const Double2 wrapped = Inside ? r[k] : wrapUp(r[k], size);
        at[k] = truncated(wrapped);
        frac[k] = wrapped - toDoubles(at[k]);
    }
    // The two lines' samples at a frame's two indices, which leave the register together.
    const auto pairs = [&](std::size_t k, auto&& read) {
        const auto both = static_cast<std::uint64_t>(lanePair<0>(at[k]));
        return interpolate2(read(first, static_cast<std::uint32_t>(both)),
            read(second, static_cast<std::uint32_t>(both >> 32)), frac[k]);
    };
    const auto straight = [](const float* line, std::uint32_t i) { return Float4::loadPair(line + i); };
    Float4 y[4];
    bool inside = Inside;
    if constexpr (!Inside) {
        // As a rule no pair wraps (every index is below the line's last sample): one look for all eight.
        const Int4 low = lowHalves(at[0], at[1]);
        const Int4 high = lowHalves(at[2], at[3]);
        const Int4 last = Int4::fill(length - 1);
        inside = byteBits(lessThan(low, last) & lessThan(high, last)) == 0xffff;
    }
    if (inside) [[likely]] {
        for (std::size_t k = 0; k < 4; ++k)
            y[k] = pairs(k, straight);
    } else {
        for (std::size_t k = 0; k < 4; ++k)
            y[k] = pairs(
                k, [length](const float* line, std::uint32_t i) { return pairAt(line, length, static_cast<int>(i)); });
    }
    const Float4 early = lowHalves(y[0], y[1]); // frame 0's two, then frame 1's
    const Float4 late = lowHalves(y[2], y[3]);
    fromFirst = evenLanes(early, late);
    fromSecond = oddLanes(early, late);
}

// The input's fade-in gain at the next four frames, each a step of `step` towards 1 from
// `g`, which is left at the fourth's; four ones once the fade is over.
inline dsp::simd::Float4 fadeInGains4(float& g, float step)
{
    using dsp::simd::Float4;
    if (g >= 1.0f)
        return Float4::fill(1.0f);
    alignas(16) float gains[4];
    for (float& each : gains) {
        if (g < 1.0f)
            g = stepToward(g, 1.0f, step);
        each = g;
    }
    return Float4::load(gains);
}

// The block's mix ramp four frames at a time, blending as blendRun does: the mix at frame i
// is from + (i + 1)(to - from) / frames, or `to` when the two are equal, and where it is
// exactly 1 the wet sample comes out as it is.
struct MixRamp4 {
    dsp::simd::Float4 from;
    dsp::simd::Float4 span;
    dsp::simd::Float4 length;
    bool steady;
    bool whole;

    MixRamp4(float f, float t, int frames)
        : from(dsp::simd::Float4::fill(f == t ? t : f))
        , span(dsp::simd::Float4::fill(t - f))
        , length(dsp::simd::Float4::fill(static_cast<float>(frames)))
        , steady(f == t)
        , whole(t == 1.0f)
    {
    }

    // The mix at frames first ... first + 3.
    dsp::simd::Float4 at(int first) const
    {
        using namespace dsp::simd;
        if (steady)
            return from;
        const Float4 frame = toFloats(Int4::of(first + 1, first + 2, first + 3, first + 4));
        return from + (frame * span) / length;
    }

    // dry + mix x (wet - dry) at frames first ... first + 3; the wet sample where the mix is 1.
    dsp::simd::Float4 blend(dsp::simd::Float4 dry, dsp::simd::Float4 wet, int first) const
    {
        using namespace dsp::simd;
        if (steady)
            return whole ? wet : dry + from * (wet - dry);
        const Float4 m = at(first);
        const Float4 mixed = dry + m * (wet - dry);
        return select(equalTo(m, Float4::fill(1.0f)), wet, mixed);
    }
};

using dsp::simd::Float4;
using dsp::simd::highThenLow;
using dsp::simd::lowHalves;
using dsp::simd::pickHalves;

// The EQ8's bands in series over n frames, as a wavefront: at step t band k works on frame
// t - k, so no band of a step waits for another and two bands share a register: band 2j in
// lanes 0 and 1 (left, right), band 2j + 1 in lanes 2 and 3. Every lane takes exactly the
// scalar steps of its band and channel. At the first and last Count - 1 steps some bands have
// no frame; their memories stay as they are. Built for each count of bands, so that the
// loops over the pairs unroll and the memories stay in registers; an odd count runs a band
// with no gain in the spare lanes and ignores it. `out` may be `in`: frame t - Count + 1 is
// written only after frame t has been read. Run in the encoding the machine takes.
template <int Count>
void runEqBands(RackDsp::SlotDsp& d, const std::array<std::size_t, RackDsp::kEqBands>& live, const float* inL,
    const float* inR, float* outL, float* outR, int n)
{
    dsp::simd::runEncoded(
        [](RackDsp::SlotDsp& d, const std::array<std::size_t, RackDsp::kEqBands>& live, const float* inL,
            const float* inR, float* outL, float* outR, int n) {
            constexpr int kPairs = (Count + 1) / 2;
            constexpr int kLast = Count - 1; // the step lag of the last band
            struct Pair {
                Float4 b0, b1, b2, a1, a2;
                Float4 s1, s2;
                Float4 y; // the pair's outputs of the last step
            };
            std::array<Pair, kPairs> q;
            for (std::size_t j = 0; j < static_cast<std::size_t>(kPairs); ++j) {
                const std::size_t lo = live[2 * j];
                const bool spare = static_cast<int>(2 * j) + 1 >= Count;
                const std::size_t hi = spare ? lo : live[2 * j + 1];
                constexpr std::array<float, 5> kIdentity {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                const auto& cl = d.eqCoeffs[lo];
                const auto& ch = spare ? kIdentity : d.eqCoeffs[hi];
                const auto coef = [&](std::size_t c) { return Float4::of(cl[c], cl[c], ch[c], ch[c]); };
                const auto memory = [&](std::size_t m) {
                    return Float4::of(d.eqLeft[lo][m], d.eqRight[lo][m], spare ? 0.0f : d.eqLeft[hi][m],
                        spare ? 0.0f : d.eqRight[hi][m]);
                };
                q[j] = {coef(0), coef(1), coef(2), coef(3), coef(4), memory(0), memory(1), Float4::fill(0.0f)};
            }

            // Step t with the first pair's input given (frame t, or nothing, in lanes 0 and 1; the
            // first band's output of the last step in lanes 2 and 3). This and the step below are
            // inlined wherever they run, so that the memories never leave the registers for the
            // stack a call would need them on.
            const auto advance = [&]<bool Edge>(int t, Float4 first) __attribute__((always_inline))
            {
                // Each band takes what the band before it gave at the last step.
                std::array<Float4, kPairs> in;
                in[0] = first;
                for (std::size_t j = 1; j < static_cast<std::size_t>(kPairs); ++j)
                    in[j] = highThenLow(q[j - 1].y, q[j].y);
                for (std::size_t j = 0; j < static_cast<std::size_t>(kPairs); ++j) {
                    Pair& p = q[j];
                    const Float4 v = in[j];
                    const Float4 y = p.b0 * v + p.s1;
                    const Float4 s1 = p.b1 * v - p.a1 * y + p.s2;
                    const Float4 s2 = p.b2 * v - p.a2 * y;
                    if constexpr (Edge) {
                        // Band k has a frame at step t when t - n < k <= t.
                        const auto has = [&](int k) { return k <= t && k > t - n; };
                        const auto k = static_cast<int>(2 * j);
                        p.s1 = pickHalves(has(k), has(k + 1), s1, p.s1);
                        p.s2 = pickHalves(has(k), has(k + 1), s2, p.s2);
                    } else {
                        p.s1 = s1;
                        p.s2 = s2;
                    }
                    p.y = y;
                }
            };
            const auto step = [&]<bool Edge>(int t) __attribute__((always_inline))
            {
                // Frame t enters the first band; past the block's end nothing does.
                const Float4 x = !Edge || t < n ? Float4::of(inL[t], inR[t], 0.0f, 0.0f) : Float4::fill(0.0f);
                advance.template operator()<Edge>(t, lowHalves(x, q[0].y));
                // The last band's output is frame t - kLast's.
                const int f = t - kLast;
                if (!Edge || (f >= 0 && f < n)) {
                    alignas(16) float lanes[4];
                    q[kPairs - 1].y.store(lanes);
                    outL[f] = lanes[Count % 2 == 0 ? 2 : 0];
                    outR[f] = lanes[Count % 2 == 0 ? 3 : 1];
                }
            };
            // Steps [kLast, n) have every band at work.
            const int full = std::min(kLast, n);
            const int fullEnd = std::max(full, n);
            int t = 0;
            for (; t < full; ++t)
                step.template operator()<true>(t);
            // Four steps at a time: four frames in from each channel's run, four out to it, moved
            // between runs and lane pairs in a few shuffles. The last pair's outputs are in lanes 0
            // and 1, or 2 and 3 when the count is even.
            const auto output = [&](Float4 earlier, Float4 later) {
                return Count % 2 == 0 ? dsp::simd::highHalves(earlier, later) : lowHalves(earlier, later);
            };
            for (; t + 4 <= fullEnd; t += 4) {
                const Float4 xL = Float4::load(inL + t);
                const Float4 xR = Float4::load(inR + t);
                const Float4 early = dsp::simd::interleaveLow(xL, xR); // frames t and t + 1, left and right
                const Float4 late = dsp::simd::interleaveHigh(xL, xR);
                advance.template operator()<false>(t, lowHalves(early, q[0].y));
                const Float4 y0 = q[kPairs - 1].y;
                advance.template operator()<false>(t + 1, highThenLow(early, q[0].y));
                const Float4 first = output(y0, q[kPairs - 1].y);
                advance.template operator()<false>(t + 2, lowHalves(late, q[0].y));
                const Float4 y2 = q[kPairs - 1].y;
                advance.template operator()<false>(t + 3, highThenLow(late, q[0].y));
                const Float4 second = output(y2, q[kPairs - 1].y);
                dsp::simd::evenLanes(first, second).store(outL + t - kLast);
                dsp::simd::oddLanes(first, second).store(outR + t - kLast);
            }
            for (; t < fullEnd; ++t)
                step.template operator()<false>(t);
            for (; t < n + kLast; ++t)
                step.template operator()<true>(t);

            for (std::size_t j = 0; j < static_cast<std::size_t>(kPairs); ++j) {
                alignas(16) float s1[4];
                alignas(16) float s2[4];
                q[j].s1.store(s1);
                q[j].s2.store(s2);
                for (std::size_t h = 0; h < 2 && static_cast<int>(2 * j + h) < Count; ++h) {
                    const std::size_t band = live[2 * j + h];
                    d.eqLeft[band] = {flushTiny(s1[2 * h]), flushTiny(s2[2 * h])};
                    d.eqRight[band] = {flushTiny(s1[2 * h + 1]), flushTiny(s2[2 * h + 1])};
                }
            }
        },
        d, live, inL, inR, outL, outR, n);
}

} // namespace

RackDsp::RackDsp() = default;

void RackDsp::prepare(double rate, int block)
{
    sampleRate = tune::detail::usableRate(rate);
    maxBlock = std::max(1, block);
    rampStep = static_cast<float>(1.0 / std::max(1.0, 0.005 * sampleRate));
    const auto length = static_cast<std::size_t>(std::ceil(0.12 * sampleRate)) + 4;
    for (SlotDsp& d : slots) {
        d.delayLeft.assign(length, 0.0f);
        d.delayRight.assign(length, 0.0f);
        d.lineGain = 0.0f;
        d.kind = Effect::empty;
        d.fade = 0.0f;
        d.tuner = nullptr;
        d.tuneFadeIn = 0;
        clearKindState(d, false);
    }
    for (auto& s : scratch)
        s.assign(static_cast<std::size_t>(maxBlock), 0.0f);
    order = Rack::kIdentityOrder;
    orderGain = 1.0f;
    tailFrames = 0;
    heard = false;
}

void RackDsp::clearDelayLines(SlotDsp& d) const
{
    std::fill(d.delayLeft.begin(), d.delayLeft.end(), 0.0f);
    std::fill(d.delayRight.begin(), d.delayRight.end(), 0.0f);
    d.lineGain = 0.0f;
}

void RackDsp::clearKindState(SlotDsp& d, bool delayLines) const
{
    d.comp.gainDb = 0.0f;
    d.eqCoeffs = SlotDsp::identityBands();
    d.eqGains.fill(0.0f);
    for (auto& s : d.eqLeft)
        s.fill(0.0f);
    for (auto& s : d.eqRight)
        s.fill(0.0f);
    if (delayLines)
        clearDelayLines(d);
    d.writePos = 0;
    d.phase.fill(0.0);
    d.stageInLeft.fill(0.0f);
    d.stageOutLeft.fill(0.0f);
    d.stageInRight.fill(0.0f);
    d.stageOutRight.fill(0.0f);
    d.phaserLast.fill(0.0f);
    d.held.fill(0.0f);
    d.holdCount = 1.0e9;
}

void RackDsp::restartDelayed(std::uint32_t from, std::uint32_t to)
{
    int first = 0;
    while (first < kSlotCount && slotAt(from, first) == slotAt(to, first))
        ++first;
    for (int p = first; p < kSlotCount; ++p) {
        SlotDsp& d = slots[slotAt(to, p)];
        if (d.kind == Effect::flanger || d.kind == Effect::doubler) {
            clearDelayLines(d);
        } else if (d.kind == Effect::tune && d.tuner != nullptr) {
            d.tuner->reset();
            d.tuneFadeIn = 0;
        }
    }
}

void RackDsp::reset()
{
    for (SlotDsp& d : slots) {
        if (d.kind == Effect::tune)
            continue;
        // Only the two delay kinds write the lines; every other kind found them cleared when
        // it was adopted, so they are left alone there.
        clearKindState(d, d.kind == Effect::flanger || d.kind == Effect::doubler);
    }
}

void RackDsp::adopt(SlotDsp& d, Slot& slot, Effect kind, TunePool& pool)
{
    if (d.kind == Effect::tune && d.tuner != nullptr) {
        pool.release(d.tuner);
        d.tuner = nullptr;
    }
    // Only the two delay kinds ever write the lines, so they need zeroing only after one.
    const bool delayed = d.kind == Effect::flanger || d.kind == Effect::doubler;
    d.kind = kind;
    clearKindState(d, delayed);
    d.lineGain = 0.0f;
    const auto table = paramsFor(kind);
    for (std::size_t i = 0; i < slot.params.size(); ++i)
        snapParam(slot.params[i], i < table.size() ? table[i].def : 0.0f);
    const int mixIndex = mixIndexOf(kind);
    if (mixIndex >= 0) {
        const float target = slot.params[static_cast<std::size_t>(mixIndex)].get();
        d.mix = std::isnan(target) ? table[static_cast<std::size_t>(mixIndex)].def : std::clamp(target, 0.0f, 1.0f);
    } else {
        d.mix = 1.0f;
    }
    if (kind == Effect::tune)
        d.tuner = pool.claim();
    d.tuneFadeIn = 0;
}

bool RackDsp::process(Rack& rack, float* left, float* right, int frames, TunePool& pool)
{
    auto& rackSlots = *rack.slots;
    bool occupied = false;
    for (int s = 0; s < kSlotCount && !occupied; ++s)
        occupied = available(rackSlots[static_cast<std::size_t>(s)].kind.get())
            || slots[static_cast<std::size_t>(s)].kind != Effect::empty;
    if (!occupied) {
        tailFrames = 0;
        heard = false;
        rack.tuneLatency.set(0);
        return false;
    }

    const int n = std::min(frames, maxBlock);
    if (n <= 0 || left == nullptr || right == nullptr) {
        heard = false;
        return true;
    }
    cleanBlock(left, right, n);
    heard = anyAbove(left, n) || anyAbove(right, n);

    // A word that is not a permutation of the six slots (a bad store) runs in identity order,
    // so no slot ever runs twice in one block.
    const std::uint32_t raw = rack.order.get();
    const std::uint32_t wanted = isValidOrder(raw) ? raw : Rack::kIdentityOrder;
    if (wanted != order && orderGain <= 0.0f) {
        restartDelayed(order, wanted);
        order = wanted;
    }
    const float orderGoal = wanted == order ? 1.0f : 0.0f;
    const bool crossfade = orderGain < 1.0f || orderGoal < 1.0f;
    float* dryL = scratch[2].data();
    float* dryR = scratch[3].data();
    if (crossfade) {
        std::copy(left, left + n, dryL);
        std::copy(right, right + n, dryR);
    }

    tailFrames = 0;
    std::int32_t latency = 0;
    const auto tailBase = static_cast<std::int32_t>(0.12 * sampleRate);
    for (int p = 0; p < kSlotCount; ++p) {
        const std::uint32_t s = slotAt(order, p);
        SlotDsp& d = slots[s];
        runSlot(rackSlots[s], d, p, rack, left, right, n, pool);
        if (d.kind != Effect::empty)
            tailFrames = std::max(tailFrames, tailBase);
        if (d.kind == Effect::tune && d.tuner != nullptr && d.fade > 0.0f) {
            const std::int32_t l = d.tuner->latencyFrames();
            latency += l;
            tailFrames = std::max(tailFrames, tailBase + l);
        }
    }
    rack.tuneLatency.set(latency);

    if (crossfade) {
        for (int i = 0; i < n; ++i) {
            orderGain = stepToward(orderGain, orderGoal, rampStep);
            if (orderGain <= 0.0f) {
                left[i] = dryL[i];
                right[i] = dryR[i];
            } else if (orderGain < 1.0f) {
                left[i] = dryL[i] + (left[i] - dryL[i]) * orderGain;
                right[i] = dryR[i] + (right[i] - dryR[i]) * orderGain;
            }
        }
    }

    if (!heard)
        heard = anyAbove(left, n) || anyAbove(right, n);
    return true;
}

void RackDsp::runSlot(
    Slot& slot, SlotDsp& d, int position, Rack& rack, float* left, float* right, int frames, TunePool& pool)
{
    const int n = frames;
    const auto at = static_cast<std::size_t>(position);
    // Acquired, so the defaults that setKind wrote before the kind are seen with it.
    const Effect raw = slot.kind.value.load(std::memory_order_acquire);
    const Effect k = available(raw) ? raw : Effect::empty;
    bool adopted = false;
    if (k != d.kind && d.fade <= 0.0f) {
        adopt(d, slot, k, pool);
        adopted = true;
    }
    const float goal = k == d.kind && d.kind != Effect::empty && !slot.bypass.get() ? 1.0f : 0.0f;

    if (d.kind == Effect::empty || (d.fade <= 0.0f && goal <= 0.0f)) {
        rack.meter[at].set(0.0f);
        rack.note[at].set(-1);
        return;
    }

    // Back from bypass: whatever the delay lines, filters or the corrector's buffer held from
    // before would replay as the slot fades in, so the kind starts clean. A TUNE slot keeps
    // the corrector it borrowed, cleared and fed in again as if newly claimed.
    if (!adopted && d.fade <= 0.0f) {
        if (d.kind == Effect::tune) {
            if (d.tuner != nullptr)
                d.tuner->reset();
            d.tuneFadeIn = 0;
        } else {
            clearKindState(d, d.kind == Effect::flanger || d.kind == Effect::doubler);
        }
    }

    const bool current = k == d.kind;
    if (current) {
        // Only the kind's own parameters: nothing reads the others, and a new kind snaps
        // every parameter to its target when it is adopted.
        const auto table = paramsFor(d.kind);
        for (std::size_t i = 0; i < table.size(); ++i) {
            Param<float>& p = slot.params[i];
            advanceParam(p, n, table[i].def);
            d.values[i] = clampParam(p.smoothed, table[i]);
        }
    }

    const int mixIndex = mixIndexOf(d.kind);
    const float newMix = mixIndex >= 0 ? std::clamp(d.values[static_cast<std::size_t>(mixIndex)], 0.0f, 1.0f) : 1.0f;
    const MixRamp mix {d.mix, newMix, n};
    d.mix = newMix;

    // A slot that is fully in and staying in gives its wet signal as it is: its kind then
    // works in place (every kind reads a frame before it writes that frame).
    const bool settled = d.fade == 1.0f && goal == 1.0f;
    float* wetL = settled ? left : scratch[0].data();
    float* wetR = settled ? right : scratch[1].data();
    float meter = 0.0f;
    std::int32_t note = -1;
    switch (d.kind) {
    case Effect::comp:
        runComp(d, left, right, wetL, wetR, n, mix);
        meter = -std::abs(d.comp.gainDb);
        break;
    case Effect::eq8:
        runEq8(d, left, right, wetL, wetR, n);
        break;
    case Effect::flanger:
        runFlanger(d, left, right, wetL, wetR, n, mix);
        break;
    case Effect::phaser:
        runPhaser(d, left, right, wetL, wetR, n, mix);
        break;
    case Effect::crusher:
        runCrusher(d, left, right, wetL, wetR, n, mix);
        break;
    case Effect::doubler:
        runDoubler(d, left, right, wetL, wetR, n, mix);
        break;
    case Effect::tune:
        runTune(d, slot, current, left, right, wetL, wetR, n, pool, meter, note);
        break;
    default:
        if (!settled) {
            std::copy(left, left + n, wetL);
            std::copy(right, right + n, wetR);
        }
        break;
    }

    if (!settled) {
        for (int i = 0; i < n; ++i) {
            d.fade = stepToward(d.fade, goal, rampStep);
            left[i] = blend(left[i], wetL[i], d.fade);
            right[i] = blend(right[i], wetR[i], d.fade);
        }
    }

    rack.meter[at].set(std::isfinite(meter) ? meter : 0.0f);
    rack.note[at].set(note);
}

void RackDsp::runComp(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix)
{
    dsp::CompressorParams params;
    params.on = true;
    params.thresholdDb = d.values[0];
    params.ratio = d.values[1];
    params.attackMs = d.values[2];
    params.releaseMs = d.values[3];
    params.makeupDb = d.values[4];
    params.mix = 1.0f;
    d.comp.update(params, static_cast<float>(sampleRate));
    // The slot's own fade brings the compressor in; it never fades itself.
    d.comp.onRamp = 1.0f;
    // A copy in registers over the run: the output is plain float memory, which the
    // compiler cannot tell apart from the compressor's own fields.
    dsp::Compressor comp = d.comp;
    if (mix.from == 1.0f && mix.to == 1.0f) {
        // Fully wet: the blend would hand back the wet signal as it is.
        if (outL != inL) {
            std::copy(inL, inL + n, outL);
            std::copy(inR, inR + n, outR);
        }
        comp.processRun(outL, outR, n);
        d.comp = comp;
        return;
    }
    wetRuns(inL, inR, outL, outR, n, mix.from, mix.to, mix.frames,
        [&comp](const float* xl, const float* xr, float* wetL, float* wetR, int, int c) {
            std::copy(xl, xl + c, wetL);
            std::copy(xr, xr + c, wetR);
            comp.processRun(wetL, wetR, c);
        });
    d.comp = comp;
}

void RackDsp::runEq8(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const auto rate = static_cast<float>(sampleRate);
    for (int b = 0; b < kEqBands; ++b) {
        const float gain = d.values[static_cast<std::size_t>(b)];
        auto& c = d.eqCoeffs[static_cast<std::size_t>(b)];
        if (gain == d.eqGains[static_cast<std::size_t>(b)])
            continue;
        d.eqGains[static_cast<std::size_t>(b)] = gain;
        if (gain == 0.0f) {
            c = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            d.eqLeft[static_cast<std::size_t>(b)].fill(0.0f);
            d.eqRight[static_cast<std::size_t>(b)].fill(0.0f);
            continue;
        }
        const float f = std::max(10.0f, std::min(kBandHz[static_cast<std::size_t>(b)], 0.45f * rate));
        const float w0 = 2.0f * static_cast<float>(kPi) * f / rate;
        const float A = std::pow(10.0f, gain / 40.0f);
        const float cw = std::cos(w0);
        const float sw = std::sin(w0);
        float b0, b1, b2, a0, a1, a2;
        if (b == 0 || b == kEqBands - 1) {
            const float alpha = sw / 2.0f * std::sqrt(2.0f);
            const float k = 2.0f * std::sqrt(A) * alpha;
            if (b == 0) {
                b0 = A * ((A + 1.0f) - (A - 1.0f) * cw + k);
                b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cw);
                b2 = A * ((A + 1.0f) - (A - 1.0f) * cw - k);
                a0 = (A + 1.0f) + (A - 1.0f) * cw + k;
                a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cw);
                a2 = (A + 1.0f) + (A - 1.0f) * cw - k;
            } else {
                b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + k);
                b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw);
                b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - k);
                a0 = (A + 1.0f) - (A - 1.0f) * cw + k;
                a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw);
                a2 = (A + 1.0f) - (A - 1.0f) * cw - k;
            }
        } else {
            const float alpha = sw / 2.0f;
            b0 = 1.0f + alpha * A;
            b1 = -2.0f * cw;
            b2 = 1.0f - alpha * A;
            a0 = 1.0f + alpha / A;
            a1 = -2.0f * cw;
            a2 = 1.0f - alpha / A;
        }
        c = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    }

    // The bands that have a gain, in order.
    std::array<std::size_t, kEqBands> live {};
    int active = 0;
    for (int b = 0; b < kEqBands; ++b)
        if (d.eqGains[static_cast<std::size_t>(b)] != 0.0f)
            live[static_cast<std::size_t>(active++)] = static_cast<std::size_t>(b);
    if (active == 0) {
        if (outL != inL) {
            std::copy(inL, inL + n, outL);
            std::copy(inR, inR + n, outR);
        }
        return;
    }
    // active is 1 to kEqBands: the build for its count runs.
    [&]<int... Less>(std::integer_sequence<int, Less...>)
    {
        static_cast<void>(
            ((active == Less + 1 && (runEqBands<Less + 1>(d, live, inL, inR, outL, outR, n), true)) || ...));
    }
    (std::make_integer_sequence<int, kEqBands> {});
}

void RackDsp::runFlanger(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix)
{
    dsp::simd::runEncoded(
        [this](SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix) {
            const float fb = std::clamp(d.values[2], -0.95f, 0.95f);
            const double increment = static_cast<double>(d.values[0]) / sampleRate;
            const double base = static_cast<double>(d.values[4]) * 0.001 * sampleRate;
            const double depth = static_cast<double>(d.values[1]) * 0.005 * sampleRate;
            const int length = delayLength();
            float* lineL = d.delayLeft.data();
            float* lineR = d.delayRight.data();
            const double p = d.phase[0];
            int w = d.writePos;
            float g = d.lineGain;
            // The right side runs a quarter cycle ahead: sin(2π(p + 1/4)) is the rotor's cosine.
            LfoRotor lfo(p, increment, d, 0);
            // Left and right side by side in lanes 0 and 1, every lane taking exactly the scalar steps
            // of its side; the rotor's sine and cosine ride in the two lanes.
            using namespace dsp::simd;
            Double2 rotor = Double2::of(lfo.s, lfo.c);
            const Double2 stepCos = Double2::fill(lfo.stepCos);
            const Double2 stepSin = Double2::of(lfo.stepSin, -lfo.stepSin);
            // (s x 0.5 + 0.5) x depth is (s + 1) x (depth / 2) bit for bit: halving is exact, and
            // rounding commutes with it.
            const Double2 one = Double2::fill(1.0);
            const Double2 halfDepth = Double2::fill(0.5 * depth);
            const Double2 baseV = Double2::fill(base);
            const Float4 feedback = Float4::fill(fb);
            const Float4 tiny = Float4::fill(kTiny);
            const MixRamp4 ramp(mix.from, mix.to, mix.frames);
            // Every delay is more than four frames long, so no frame of a group of four reads what an
            // earlier one of the group writes: the group reads first and writes after. Shorter delays
            // (at the lowest rates) and groups that would cross the line's end go frame by frame.
            const bool apart = base >= 5.0;
            // From here on no frame of a group reads before the line's start: its positions need no
            // wrap, and none is at the line's last sample (the group's own delay keeps it back).
            const auto reach
                = static_cast<int>(std::min(base + std::max(0.0, depth) + 2.0, static_cast<double>(length)));
            int i = 0;
            while (i < n) {
                if (apart && i + 4 <= n && w + 4 <= length) {
                    const Double2 at = Double2::fill(static_cast<double>(w));
                    Double2 r[4];
                    for (std::size_t k = 0; k < 4; ++k) {
                        const Double2 delay = (rotor + one) * halfDepth + baseV;
                        // (s cos + c sin, c cos - s sin)
                        rotor = rotor * stepCos + swapped(rotor) * stepSin;
                        r[k] = (at + Double2::fill(static_cast<double>(k))) - delay;
                    }
                    Float4 yL;
                    Float4 yR;
                    if (w >= reach)
                        readLinear4<true>(lineL, lineR, length, r, yL, yR);
                    else
                        readLinear4<false>(lineL, lineR, length, r, yL, yR);
                    const Float4 gain = fadeInGains4(g, rampStep);
                    const Float4 xL = Float4::load(inL + i);
                    const Float4 xR = Float4::load(inR + i);
                    const Float4 fedL = xL * gain + feedback * yL;
                    const Float4 fedR = xR * gain + feedback * yR;
                    clearWhere(lessThan(magnitude(fedL), tiny), fedL).store(lineL + w);
                    clearWhere(lessThan(magnitude(fedR), tiny), fedR).store(lineR + w);
                    w += 4;
                    if (w >= length)
                        w = 0;
                    ramp.blend(xL, yL, i).store(outL + i);
                    ramp.blend(xR, yR, i).store(outR + i);
                    i += 4;
                    continue;
                }
                if (g < 1.0f)
                    g = stepToward(g, 1.0f, rampStep);
                const Double2 delay = (rotor + one) * halfDepth + baseV;
                rotor = rotor * stepCos + swapped(rotor) * stepSin;
                const Float4 y = readLinear2(lineL, lineR, length, Double2::fill(static_cast<double>(w)) - delay);
                const float xl = inL[i];
                const float xr = inR[i];
                const Float4 fed = Float4::of(xl, xr, 0.0f, 0.0f) * Float4::fill(g) + feedback * y;
                const Float4 kept = clearWhere(lessThan(magnitude(fed), tiny), fed);
                storeOne(kept, lineL + w);
                storeOne(shuffled<1, 0, 2, 3>(kept), lineR + w);
                if (++w >= length)
                    w = 0;
                const float m = mix.at(i);
                outL[i] = blend(xl, lane<0>(y), m);
                outR[i] = blend(xr, lane<1>(y), m);
                ++i;
            }
            // The LFO's phase over the block's frames, all at once.
            d.phase[0] = stepPhase(p, increment, n);
            d.writePos = w;
            d.lineGain = g;
        },
        d, inL, inR, outL, outR, n, mix);
}

void RackDsp::runPhaser(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix)
{
    dsp::simd::runEncoded(
        [this](SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix) {
            const float fb = std::clamp(d.values[2], -0.9f, 0.9f);
            const double increment = static_cast<double>(d.values[0]) / sampleRate;
            const double span = static_cast<double>(d.values[1]) * 4.0;
            const double top = 0.45 * sampleRate;
            // Both channels side by side, left in lanes 0 and 2 and right in lanes 1 and 3 (the upper
            // pair takes the very same steps as the lower one): each lane takes exactly the scalar
            // steps of its channel. A stage's input memory is the output memory of the stage before
            // it, and the fed-back sample is the last stage's output memory, so the registers hold
            // only the first stage's input memory and the six output memories (the stored copies
            // agree, as they are written from these).
            using dsp::simd::Float4;
            const auto pair = [](float left, float right) { return Float4::of(left, right, left, right); };
            Float4 firstIn = pair(d.stageInLeft[0], d.stageInRight[0]);
            std::array<Float4, kPhaserStages> stageOut;
            for (std::size_t st = 0; st < static_cast<std::size_t>(kPhaserStages); ++st)
                stageOut[st] = pair(d.stageOutLeft[st], d.stageOutRight[st]);
            double p = d.phase[0];
            const Float4 feedback = Float4::fill(fb);
            // One frame through the feedback and the six stages with the coefficients `a`.
            const auto frame = [&](Float4 x, Float4 a) __attribute__((always_inline))
            {
                x = x + feedback * stageOut[kPhaserStages - 1];
                Float4 in = firstIn;
                firstIn = x;
                for (std::size_t st = 0; st < static_cast<std::size_t>(kPhaserStages); ++st) {
                    const Float4 out = stageOut[st];
                    const Float4 y = a * x + in - a * out;
                    stageOut[st] = y;
                    in = out;
                    x = y;
                }
                return x;
            };
            // The coefficients are worked out afresh every kPiece frames of the block, at the phase
            // of the piece's first frame, the right channel's a quarter cycle on. They are worked
            // out for a run of pieces before its frames, so that the frames' loop keeps the memories
            // in registers and steps no phase.
            constexpr int kPiece = 16;
            constexpr int kRunPieces = 16;
            const MixRamp4 ramp(mix.from, mix.to, mix.frames);
            PhaseStepper steps(increment);
            int i = 0;
            while (i < n) {
                const int runEnd = std::min(n, i + kPiece * kRunPieces);
                std::array<float, kRunPieces> aL;
                std::array<float, kRunPieces> aR;
                for (int at = i, j = 0; at < runEnd; at += kPiece, ++j) {
                    phaserAllPass2(p, p + 0.25, span, top, sampleRate, aL[static_cast<std::size_t>(j)],
                        aR[static_cast<std::size_t>(j)]);
                    p = steps.step(p, std::min(kPiece, runEnd - at));
                }
                for (std::size_t j = 0; i < runEnd; ++j) {
                    const Float4 a = pair(aL[j], aR[j]);
                    const int pieceEnd = std::min(runEnd, i + kPiece);
                    // Four frames at a time: their inputs and outputs move between the channels' runs
                    // of samples and the frames' lane pairs in a few shuffles.
                    for (; i + 4 <= pieceEnd; i += 4) {
                        using namespace dsp::simd;
                        const Float4 xL = Float4::load(inL + i);
                        const Float4 xR = Float4::load(inR + i);
                        const Float4 early = interleaveLow(xL, xR); // frames 0 and 1, left and right
                        const Float4 late = interleaveHigh(xL, xR); // frames 2 and 3
                        const Float4 y0 = frame(lowHalves(early, early), a);
                        const Float4 y1 = frame(highHalf(early), a);
                        const Float4 first = lowHalves(y0, y1);
                        const Float4 y2 = frame(lowHalves(late, late), a);
                        const Float4 y3 = frame(highHalf(late), a);
                        const Float4 second = lowHalves(y2, y3);
                        const Float4 wetL = evenLanes(first, second);
                        const Float4 wetR = oddLanes(first, second);
                        ramp.blend(xL, wetL, i).store(outL + i);
                        ramp.blend(xR, wetR, i).store(outR + i);
                    }
                    for (; i < pieceEnd; ++i) {
                        const float xl = inL[i];
                        const float xr = inR[i];
                        alignas(16) float lanes[4];
                        frame(Float4::of(xl, xr, xl, xr), a).store(lanes);
                        const float m = mix.at(i);
                        outL[i] = blend(xl, lanes[0], m);
                        outR[i] = blend(xr, lanes[1], m);
                    }
                }
            }
            alignas(16) float in[4];
            firstIn.store(in);
            d.stageInLeft[0] = flushTiny(in[0]);
            d.stageInRight[0] = flushTiny(in[1]);
            for (std::size_t st = 0; st < static_cast<std::size_t>(kPhaserStages); ++st) {
                alignas(16) float out[4];
                stageOut[st].store(out);
                d.stageOutLeft[st] = flushTiny(out[0]);
                d.stageOutRight[st] = flushTiny(out[1]);
                if (st + 1 < static_cast<std::size_t>(kPhaserStages)) {
                    d.stageInLeft[st + 1] = d.stageOutLeft[st];
                    d.stageInRight[st + 1] = d.stageOutRight[st];
                }
            }
            d.phaserLast = {d.stageOutLeft[kPhaserStages - 1], d.stageOutRight[kPhaserStages - 1]};
            d.phase[0] = p;
        },
        d, inL, inR, outL, outR, n, mix);
}

void RackDsp::runCrusher(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix)
{
    const float bits = std::round(d.values[0]);
    const float levels = bits < 1.0f ? 1.0f : std::exp2(std::min(bits, 16.0f) - 1.0f);
    const double downsample = d.values[1];
    const double hold = downsample < 1.0 ? 1.0 : std::min(downsample, 32.0);
    // The levels are a power of two, and dividing by one is exact: its reciprocal gives the
    // same bits for a multiply. Anything else divides as written.
    const float inverse = 1.0f / levels;
    const bool exact = std::ldexp(1.0f, std::ilogb(levels)) == levels;
    const auto quantise = [&](float x) {
        const float q = roundHalfAway(x * levels);
        return std::clamp(exact ? q * inverse : q / levels, -1.0f, 1.0f);
    };
    double count = d.holdCount;
    float heldL = d.held[0];
    float heldR = d.held[1];
    // One frame: the count steps on, and where it comes round the frame is sampled.
    const auto sample = [&](float xl, float xr) {
        count += 1.0;
        if (count >= hold) {
            // Below twice the hold the subtraction is exact and equals fmod (Sterbenz), and
            // costs far less; fmod remains for the first frame's huge count.
            count = count < 2.0 * hold ? count - hold : std::fmod(count, hold);
            heldL = quantise(xl);
            heldR = quantise(xr);
        }
    };
    if (hold == 1.0 && n >= 4) {
        int i = 0;
        // Holding for one frame, every frame is quantised (the count never goes below 0): four
        // at a time, each lane taking quantise's steps, blended with the dry signal straight away.
        using namespace dsp::simd;
        const Float4 scale = Float4::fill(levels);
        const Float4 back = Float4::fill(inverse);
        const Float4 one = Float4::fill(1.0f);
        const Float4 minusOne = Float4::fill(-1.0f);
        const Float4 half = Float4::fill(0.5f);
        const Float4 limit = Float4::fill(8388608.0f);
        Float4 lastL = Float4::fill(0.0f);
        Float4 lastR = Float4::fill(0.0f);
        // Built for each way of scaling back and each kind of mix ramp, so that the loop
        // tests neither, and for inputs that all lie within ±1 (Bounded): x levels is then at
        // most the levels, far below 2^23, so every y rounds, and the rounded value over the
        // levels lies within ±1 already, so the clamp would change nothing.
        const auto crush = [&]<bool Exact, bool Steady, bool Bounded>() {
            const auto quantise4 = [&](Float4 x) {
                const Float4 y = x * scale;
                const Float4 ySign = signOf(y);
                // The whole part's zero may have lost y's sign: the distance to it and the sum
                // with the step away are the same either way, and the sign goes on at the end.
                const Float4 whole = toFloats(truncated(y));
                const Float4 far = atLeast(magnitude(y - whole), half);
                const Float4 away = keepWhere(far, eitherOf(one, ySign));
                const Float4 rounded = eitherOf(magnitude(whole + away), ySign);
                if constexpr (Bounded)
                    return Exact ? rounded * back : rounded / scale;
                const Float4 small = lessThan(magnitude(y), limit);
                const Float4 q = select(small, rounded, y);
                const Float4 v = Exact ? q * back : q / scale;
                const Float4 low = lessThan(v, minusOne);
                const Float4 high = lessThan(one, v);
                return select(low, minusOne, select(high, one, v));
            };
            const MixRamp4 ramp(mix.from, mix.to, mix.frames);
            const bool wholeMix = ramp.whole;
            for (; i + 4 <= n; i += 4) {
                const Float4 xL = Float4::load(inL + i);
                const Float4 xR = Float4::load(inR + i);
                lastL = quantise4(xL);
                lastR = quantise4(xR);
                if constexpr (Steady) {
                    // dry + mix x (wet - dry), or the wet sample itself at a mix of 1, as blend gives
                    if (wholeMix) {
                        lastL.store(outL + i);
                        lastR.store(outR + i);
                    } else {
                        (xL + ramp.from * (lastL - xL)).store(outL + i);
                        (xR + ramp.from * (lastR - xR)).store(outR + i);
                    }
                } else {
                    ramp.blend(xL, lastL, i).store(outL + i);
                    ramp.blend(xR, lastR, i).store(outR + i);
                }
            }
        };
        const bool steady = mix.from == mix.to;
        // Whether every input sample the four-frame loop takes lies within ±1 (NaN does not).
        const int whole = n & ~3;
        Float4 within = Float4::fullMask();
        for (int k = 0; k < whole; k += 4)
            within = keepWhere(within,
                keepWhere(
                    atMost(magnitude(Float4::load(inL + k)), one), atMost(magnitude(Float4::load(inR + k)), one)));
        if (exact && laneBits(within) == 0xf)
            steady ? crush.template operator()<true, true, true>() : crush.template operator()<true, false, true>();
        else if (exact)
            steady ? crush.template operator()<true, true, false>() : crush.template operator()<true, false, false>();
        else
            steady ? crush.template operator()<false, true, false>() : crush.template operator()<false, false, false>();
        heldL = lane<3>(lastL);
        heldR = lane<3>(lastR);
        // The count's step over those frames; once a step leaves it where it was (a whole
        // count, as a rule), the rest would too.
        for (int k = 0; k < i; ++k) {
            double next = count + 1.0;
            next = next < 2.0 * hold ? next - hold : std::fmod(next, hold);
            if (next == count)
                break;
            count = next;
        }
        for (; i < n; ++i) {
            sample(inL[i], inR[i]);
            const float m = mix.at(i);
            outL[i] = blend(inL[i], heldL, m);
            outR[i] = blend(inR[i], heldR, m);
        }
        d.holdCount = count;
        d.held = {heldL, heldR};
        return;
    }
    wetRuns(inL, inR, outL, outR, n, mix.from, mix.to, mix.frames,
        [&](const float* xl, const float* xr, float* wetL, float* wetR, int, int c) {
            for (int i = 0; i < c; ++i) {
                sample(xl[i], xr[i]);
                wetL[i] = heldL;
                wetR[i] = heldR;
            }
        });
    d.holdCount = count;
    d.held = {heldL, heldR};
}

void RackDsp::runDoubler(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix)
{
    dsp::simd::runEncoded(
        [this](SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix) {
            const float width = std::clamp(d.values[0], 0.0f, 1.0f);
            const float same = (1.0f + width) / 2.0f;
            const float cross = (1.0f - width) / 2.0f;
            const double c = static_cast<double>(d.values[1]) / 1731.0;
            const double depthA = sampleRate * c / (kTwoPi * 0.17);
            const double baseA = 1.37 * static_cast<double>(d.values[2]) * 0.001 * sampleRate;
            const double depthB = sampleRate * c / (kTwoPi * 0.13);
            const double baseB = static_cast<double>(d.values[2]) * 0.001 * sampleRate;
            const int length = delayLength();
            const auto longest = static_cast<double>(length - 4);
            const double stepA = 0.17 / sampleRate;
            const double stepB = 0.13 / sampleRate;
            float* lineL = d.delayLeft.data();
            float* lineR = d.delayRight.data();
            const double pB = d.phase[0];
            const double pA = d.phase[1];
            int w = d.writePos;
            float g = d.lineGain;
            // Voice A runs half a cycle apart: sin(2πp + π) is minus the rotor's sine.
            LfoRotor lfoA(pA, stepA, d, 1);
            LfoRotor lfoB(pB, stepB, d, 0);
            int i = 0;
            {
                // The left side's voice B and the right side's voice A side by side, in lanes 0 and 1:
                // every lane takes exactly the scalar steps of its voice.
                using namespace dsp::simd;
                Double2 sine = Double2::of(lfoB.s, lfoA.s);
                Double2 cosine = Double2::of(lfoB.c, lfoA.c);
                const Double2 stepSin = Double2::of(lfoB.stepSin, lfoA.stepSin);
                const Double2 stepCos = Double2::of(lfoB.stepCos, lfoA.stepCos);
                const Double2 flip = Double2::of(0.0, -0.0); // voice A reads 1 - s, voice B s + 1
                const Double2 one = Double2::fill(1.0);
                const Double2 depth = Double2::of(depthB, depthA);
                const Double2 start = Double2::of(baseB, baseA);
                const Double2 most = Double2::fill(longest);
                // One frame's delays, then the voices' LFO steps. Where no delay can reach the
                // longest (Clamp false), holding them to it would change nothing and is left out.
                const auto advance = [&]<bool Clamp>() __attribute__((always_inline))
                {
                    Double2 delay = (one + flipSigns(sine, flip)) * depth + start;
                    if constexpr (Clamp)
                        delay = minOf(most, delay);
                    const Double2 next = sine * stepCos + cosine * stepSin;
                    cosine = cosine * stepCos - sine * stepSin;
                    sine = next;
                    return delay;
                };
                const Float4 sameV = Float4::fill(same);
                const Float4 crossV = Float4::fill(cross);
                const MixRamp4 ramp(mix.from, mix.to, mix.frames);
                // Both voices lie at least five frames behind the write (DELAY is 5 ms or more), so a
                // group of four frames reads nothing the group writes: the group writes first and
                // reads after. At rates too low for that, and for groups that would cross the line's
                // end, the frames go one by one.
                const bool apart = baseB >= 5.0;
                // From here on no frame of a group reads before the line's start: its positions need
                // no wrap, and none is at the line's last sample (the group's own delay keeps it back).
                const double deepest
                    = std::max(baseA + 2.0 * std::max(0.0, depthA), baseB + 2.0 * std::max(0.0, depthB));
                const auto reach = static_cast<int>(std::min(deepest, longest) + 2.0);
                const auto run = [&]<bool Clamp>() __attribute__((always_inline))
                {
                    while (i < n) {
                        if (apart && i + 4 <= n && w + 4 <= length) {
                            const Float4 gain = fadeInGains4(g, rampStep);
                            const Float4 xL = Float4::load(inL + i);
                            const Float4 xR = Float4::load(inR + i);
                            (xL * gain).store(lineL + w);
                            (xR * gain).store(lineR + w);
                            const Double2 at = Double2::fill(static_cast<double>(w));
                            Double2 r[4];
                            for (std::size_t k = 0; k < 4; ++k)
                                r[k] = (at + Double2::fill(static_cast<double>(k)))
                                    - advance.template operator()<Clamp>();
                            Float4 voiceL;
                            Float4 voiceR;
                            if (w >= reach)
                                readLinear4<true>(lineL, lineR, length, r, voiceL, voiceR);
                            else
                                readLinear4<false>(lineL, lineR, length, r, voiceL, voiceR);
                            w += 4;
                            if (w >= length)
                                w = 0;
                            // same voiceL + cross voiceR, same voiceR + cross voiceL, at mix.at(i ... i + 3)
                            const Float4 m = ramp.at(i);
                            const Float4 wetL = sameV * voiceL + crossV * voiceR;
                            const Float4 wetR = sameV * voiceR + crossV * voiceL;
                            (xL + m * wetL).store(outL + i);
                            (xR + m * wetR).store(outR + i);
                            i += 4;
                            continue;
                        }
                        if (g < 1.0f)
                            g = stepToward(g, 1.0f, rampStep);
                        const float xl = inL[i];
                        const float xr = inR[i];
                        lineL[w] = xl * g;
                        lineR[w] = xr * g;
                        const Float4 voice = readLinear2(lineL, lineR, length,
                            Double2::fill(static_cast<double>(w)) - advance.template operator()<Clamp>());
                        if (++w >= length)
                            w = 0;
                        const float voiceL = lane<0>(voice);
                        const float voiceR = lane<1>(voice);
                        const float m = mix.at(i);
                        outL[i] = xl + m * (same * voiceL + cross * voiceR);
                        outR[i] = xr + m * (same * voiceR + cross * voiceL);
                        ++i;
                    }
                };
                if (deepest + 1.0 < longest)
                    run.template operator()<false>();
                else
                    run.template operator()<true>();
            }
            for (; i < n; ++i) {
                if (g < 1.0f)
                    g = stepToward(g, 1.0f, rampStep);
                lineL[w] = inL[i] * g;
                lineR[w] = inR[i] * g;
                const double delayA = std::min(longest, (1.0 - lfoA.s) * depthA + baseA);
                const double delayB = std::min(longest, (lfoB.s + 1.0) * depthB + baseB);
                lfoA.step();
                lfoB.step();
                const float voiceL = readLinear(lineL, length, static_cast<double>(w) - delayB);
                const float voiceR = readLinear(lineR, length, static_cast<double>(w) - delayA);
                if (++w >= length)
                    w = 0;
                const float m = mix.at(i);
                outL[i] = inL[i] + m * (same * voiceL + cross * voiceR);
                outR[i] = inR[i] + m * (same * voiceR + cross * voiceL);
            }
            // The voices' phases over the block's frames, all at once.
            d.phase[0] = stepPhase(pB, stepB, n);
            d.phase[1] = stepPhase(pA, stepA, n);
            d.writePos = w;
            d.lineGain = g;
        },
        d, inL, inR, outL, outR, n, mix);
}

bool RackDsp::runTune(SlotDsp& d, Slot& slot, bool current, const float* inL, const float* inR, float* outL,
    float* outR, int n, TunePool& pool, float& cents, std::int32_t& note)
{
    cents = 0.0f;
    note = -1;
    if (d.tuner == nullptr) {
        d.tuner = pool.claim();
        d.tuneFadeIn = 0;
    }
    if (d.tuner == nullptr) {
        if (outL != inL) {
            std::copy(inL, inL + n, outL);
            std::copy(inR, inR + n, outR);
        }
        return false;
    }

    // The stepped settings come straight from the targets while the kind is current, so a
    // step never passes through the keys or scales between; an old kind fading out keeps its own.
    const auto table = paramsFor(Effect::tune);
    const auto stepped = [&](std::size_t i) {
        const float v = current ? slot.params[i].get() : d.values[i];
        return wholeOf(v, table[i].lo, table[i].hi, table[i].def);
    };
    tune::Params params;
    params.key = stepped(0);
    params.scale = static_cast<tune::Scale>(stepped(1));
    params.voice = static_cast<tune::Voice>(stepped(4));
    params.notes = static_cast<std::uint16_t>(stepped(7) ^ 0xFFF);
    params.speedMs = d.values[2];
    params.amount = d.values[3];
    params.humanize = d.values[5];
    params.vibrato = d.values[6];
    d.tuner->setParams(params);

    float* feedL = scratch[4].data();
    float* feedR = scratch[5].data();
    for (int i = 0; i < n; ++i) {
        float g = 1.0f;
        if (d.tuneFadeIn < kTuneFadeInFrames) {
            g = static_cast<float>(d.tuneFadeIn) / static_cast<float>(kTuneFadeInFrames);
            ++d.tuneFadeIn;
        }
        feedL[i] = inL[i] * g;
        feedR[i] = inR[i] * g;
    }
    const float* in[2] = {feedL, feedR};
    float* out[2] = {outL, outR};
    d.tuner->process(in, out, n);

    cents = static_cast<float>(d.tuner->corrector.cents);
    note = d.tuner->detector.period > 0.0 ? d.tuner->corrector.note : -1;
    return true;
}

} // namespace jorv::fx
