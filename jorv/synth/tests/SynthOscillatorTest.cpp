#include "jorv/synth/SynthVoice.h"

#include "tests/support/EitherEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

using jorv::synth::SynthVoice;
using jorv::synth::Wavetables;

namespace {

using Osc = SynthVoice::Osc;
using OscAsk = SynthVoice::OscAsk;

const Wavetables& tables()
{
    return *Wavetables::shared();
}

// One oscillator driven tick by tick the way a voice drives it.
struct OscRig {
    SynthVoice voice; // owns the random state and the first-tick flag
    Osc& osc = voice.osc1;
    std::vector<float> left;
    std::vector<float> right;

    explicit OscRig(std::uint32_t seed = 1) { voice.seed = seed | 1u; }

    // One control tick with `ask`, then `frames` (at most 16) frames of output.
    void tick(const OscAsk& ask, int frames = SynthVoice::kTickFrames)
    {
        voice.tickOsc(osc, ask);
        voice.firstTick = false;
        float l[SynthVoice::kTickFrames] = {};
        float r[SynthVoice::kTickFrames] = {};
        voice.renderOsc(osc, tables(), l, r, frames);
        left.insert(left.end(), l, l + frames);
        right.insert(right.end(), r, r + frames);
    }
    // Frames without control ticks: the oscillator keeps its tables and settings.
    void render(int frames)
    {
        for (int done = 0; done < frames; done += SynthVoice::kTickFrames) {
            const int c = std::min(SynthVoice::kTickFrames, frames - done);
            float l[SynthVoice::kTickFrames] = {};
            float r[SynthVoice::kTickFrames] = {};
            voice.renderOsc(osc, tables(), l, r, c);
            left.insert(left.end(), l, l + c);
            right.insert(right.end(), r, r + c);
        }
    }
    // One piece of `frames` (at most 16) frames without a control tick.
    void renderPiece(int frames)
    {
        float l[SynthVoice::kTickFrames] = {};
        float r[SynthVoice::kTickFrames] = {};
        voice.renderOsc(osc, tables(), l, r, frames);
        left.insert(left.end(), l, l + frames);
        right.insert(right.end(), r, r + frames);
    }
    void run(const OscAsk& ask, int frames)
    {
        for (int done = 0; done < frames; done += SynthVoice::kTickFrames)
            tick(ask, std::min(SynthVoice::kTickFrames, frames - done));
    }
};

using ::jorv::test::inEitherEncoding;

OscAsk saw(double freq, float level = 1.0f)
{
    OscAsk a;
    a.shape = 0;
    a.freq = freq;
    a.level = level;
    a.unison = 1;
    return a;
}

// Iterative radix-2 transform (forward), for spectra of rendered output.
// With `hann`, the input is windowed (for lines that do not sit on bins).
std::vector<std::complex<double>> spectrum(
    const std::vector<float>& x, std::size_t start, std::size_t n, bool hann = false)
{
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = hann ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n) : 1.0;
        a[i] = w * x[start + i];
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    return a;
}

// Power of everything below `limit` (cycles per frame) that is not a harmonic of a tone
// of exactly k cycles per n frames, relative to the whole signal's power, in dB.
double foldedPowerBelowDb(const std::vector<float>& x, std::size_t start, std::size_t n, std::size_t k, double limit)
{
    const auto a = spectrum(x, start, n);
    double total = 0.0;
    double folded = 0.0;
    for (std::size_t b = 1; b < n / 2; ++b) {
        const double p = std::norm(a[b]);
        total += p;
        if (static_cast<double>(b) / static_cast<double>(n) < limit && b % k != 0)
            folded += p;
    }
    return 10.0 * std::log10(std::max(folded, 1e-30) / total);
}

double cents(float ratio)
{
    return 1200.0 * std::log2(static_cast<double>(ratio));
}

} // namespace

TEST(SynthOscillator, MipLevelKeepsTheHighestHarmonicWithinTheLimit)
{
    struct Case {
        double freq;
        int level;
    };
    const Case cases[] = {
        {0.001, 0}, // 48 Hz: 512 harmonics, the highest at 24.6 kHz
        {0.55 / 512.0, 0},
        {0.55 / 512.0 * 1.0001, 1},
        {0.3, 9}, // 14.4 kHz: the fundamental alone
        {0.45, 9},
        {0.1, 7},
        {0.0000001, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SynthVoice::mipLevelFor(c.freq), c.level) << c.freq;
        const int level = SynthVoice::mipLevelFor(c.freq);
        if (level < Wavetables::kLevels - 1)
            EXPECT_LE(c.freq * Wavetables::harmonicsAt(level), 0.55 + 1e-12);
        if (level > 0)
            EXPECT_GT(c.freq * Wavetables::harmonicsAt(level - 1), 0.55) << "not the smallest level";
    }

    // The unison's widest ratio counts: +50 cents pushes a note over a boundary.
    OscRig plain;
    OscAsk ask = saw(0.55 / 512.0 * 0.99);
    plain.tick(ask);
    EXPECT_EQ(plain.osc.mip, 0);
    OscRig detuned;
    ask.unison = 3;
    ask.detune = 1.0f;
    detuned.tick(ask);
    EXPECT_EQ(detuned.osc.mip, 1);
}

TEST(SynthOscillator, HighNotesFoldNothingBelowTheBandEdge)
{
    // Tones placed exactly on a bin: every component of the output is a harmonic line or
    // an alias of one. The mip rule lets harmonics reach 0.55 cycles per frame, so direct
    // aliases may only land between 0.45 and 0.5; what remains below 0.45 is the table
    // interpolation's residue.
    constexpr std::size_t n = 16384;
    const std::size_t bins[] = {201, 509, 1147, 2130, 2867, 4915};
    for (std::size_t k : bins) {
        for (int shape : {0, 1, 2}) {
            OscRig rig;
            OscAsk ask = saw(static_cast<double>(k) / n);
            ask.shape = shape;
            ask.reset = true;
            rig.run(ask, 2 * n);
            const double folded = foldedPowerBelowDb(rig.left, n, n, k, 0.45);
            EXPECT_LT(folded, -80.0) << "shape " << shape << " bin " << k << " level " << rig.osc.mip;
        }
    }

    // The same measure on a table with too many harmonics for the pitch shows what the
    // rule prevents.
    OscRig wrong;
    OscAsk ask = saw(2130.0 / n);
    ask.reset = true;
    wrong.tick(ask);
    wrong.osc.mip = 0;
    wrong.render(2 * n);
    EXPECT_GT(foldedPowerBelowDb(wrong.left, n, n, 2130, 0.45), -30.0);
}

TEST(SynthOscillator, UnisonRatiosPansAndGains)
{
    OscRig rig;
    OscAsk ask = saw(0.01);
    ask.unison = 3;
    ask.detune = 1.0f;
    ask.spread = 1.0f;
    rig.tick(ask);
    const Osc& o = rig.osc;
    EXPECT_EQ(o.unison, 3);
    EXPECT_EQ(o.sounding, 3);
    EXPECT_NEAR(cents(o.ratio[0]), -50.0, 1e-3);
    EXPECT_NEAR(cents(o.ratio[1]), 0.0, 1e-3);
    EXPECT_NEAR(cents(o.ratio[2]), 50.0, 1e-3);
    EXPECT_FLOAT_EQ(o.panL[0], 1.0f);
    EXPECT_FLOAT_EQ(o.panR[0], 0.0f);
    EXPECT_FLOAT_EQ(o.panL[1], 1.0f);
    EXPECT_FLOAT_EQ(o.panR[1], 1.0f);
    EXPECT_FLOAT_EQ(o.panL[2], 0.0f);
    EXPECT_FLOAT_EQ(o.panR[2], 1.0f);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(o.unisonGain[static_cast<std::size_t>(j)], 0.57735f, 1e-5f);
    for (int j = 3; j < 7; ++j)
        EXPECT_EQ(o.unisonGain[static_cast<std::size_t>(j)], 0.0f);

    // Seven voices at detune 0.5: evenly spread from -25 to +25 cents.
    OscRig seven;
    ask.unison = 7;
    ask.detune = 0.5f;
    ask.spread = 0.5f;
    seven.tick(ask);
    for (int j = 0; j < 7; ++j) {
        const double offset = 2.0 * j / 6.0 - 1.0;
        EXPECT_NEAR(cents(seven.osc.ratio[static_cast<std::size_t>(j)]), 25.0 * offset, 1e-3) << j;
        EXPECT_NEAR(seven.osc.panL[static_cast<std::size_t>(j)], std::min(1.0, 1.0 - 0.5 * offset), 1e-6);
    }
}

TEST(SynthOscillator, UnisonDetuneSpreadsTheSpectrumLine)
{
    // Three voices at detune 1 sound three lines, at -50, 0 and +50 cents, hard left,
    // centre and hard right.
    constexpr std::size_t n = 16384;
    OscRig rig;
    OscAsk ask = saw(500.0 / n);
    ask.shape = 3; // sine: one line per unison voice
    ask.unison = 3;
    ask.detune = 1.0f;
    ask.spread = 1.0f;
    rig.run(ask, 2 * n);
    const auto l = spectrum(rig.left, n, n, true);
    const auto r = spectrum(rig.right, n, n, true);
    const auto peakNear = [](const std::vector<std::complex<double>>& a, double bin) {
        double best = 0.0;
        for (auto b = static_cast<std::size_t>(bin) - 3; b <= static_cast<std::size_t>(bin) + 3; ++b)
            best = std::max(best, std::abs(a[b]));
        return best;
    };
    const double low = 500.0 * std::exp2(-50.0 / 1200.0);
    const double high = 500.0 * std::exp2(50.0 / 1200.0);
    EXPECT_GT(peakNear(l, low), 20.0 * peakNear(r, low)) << "the flat voice sits left";
    EXPECT_GT(peakNear(r, high), 20.0 * peakNear(l, high)) << "the sharp voice sits right";
    EXPECT_NEAR(peakNear(l, 500.0) / peakNear(r, 500.0), 1.0, 0.01) << "the centre voice on both sides";
}

TEST(SynthOscillator, UnisonChangesFadeOver240Frames)
{
    OscRig rig;
    OscAsk ask = saw(0.01);
    ask.unison = 4;
    rig.tick(ask);
    ask.unison = 2;
    rig.tick(ask);
    const Osc& o = rig.osc;
    EXPECT_EQ(o.unison, 2);
    EXPECT_EQ(o.sounding, 4) << "the outer voices still fade";
    EXPECT_EQ(o.unisonFadeLeft, 240 - 16);
    EXPECT_NEAR(o.unisonGain[3], 0.5f * (1.0f - 16.0f / 240.0f), 1e-5f);
    rig.run(ask, 240 - 16);
    EXPECT_EQ(o.sounding, 2);
    EXPECT_EQ(o.unisonFadeLeft, 0);
    EXPECT_NEAR(o.unisonGain[0], 0.70711f, 1e-5f);
    EXPECT_EQ(o.unisonGain[3], 0.0f);

    // Growing: the new voices start silent and reach their share after 240 frames.
    ask.unison = 5;
    rig.tick(ask, 1);
    EXPECT_NEAR(o.unisonGain[4], 0.44721f / 240.0f, 1e-6f);
    rig.run(ask, 239);
    EXPECT_NEAR(o.unisonGain[4], 0.44721f, 1e-5f);
    EXPECT_NEAR(o.unisonGain[0], 0.44721f, 1e-5f);

    // A reduction reversed in the middle of its fade aims every voice at its new target
    // from where it is: no gain ever goes negative.
    ask.unison = 1;
    rig.run(ask, 112);
    ask.unison = 2;
    rig.tick(ask);
    for (int i = 0; i < 20; ++i) {
        rig.tick(ask);
        for (float g : o.unisonGain)
            ASSERT_GE(g, -1e-6f);
    }
    EXPECT_EQ(o.sounding, 2);
    EXPECT_NEAR(o.unisonGain[1], 0.70711f, 1e-5f);
}

TEST(SynthOscillator, ResetStartsPhasesAtZeroOtherwiseFromTheSeed)
{
    OscRig reset(12345);
    OscAsk ask = saw(0.01);
    ask.unison = 7;
    ask.reset = true;
    reset.voice.tickOsc(reset.osc, ask);
    for (std::uint32_t p : reset.osc.phase)
        EXPECT_EQ(p, 0u);

    OscRig free(12345);
    ask.reset = false;
    free.voice.tickOsc(free.osc, ask);
    std::uint32_t s = 12345u | 1u;
    for (std::uint32_t p : free.osc.phase) {
        s = s * 1664525u + 1013904223u;
        EXPECT_EQ(p, (s >> 8) * 256u);
    }
    OscRig other(777);
    other.voice.tickOsc(other.osc, ask);
    EXPECT_NE(other.osc.phase, free.osc.phase);
}

TEST(SynthOscillator, TableChangesCrossfade)
{
    // A shape change fades over 240 frames.
    OscRig rig;
    OscAsk ask = saw(0.005);
    rig.tick(ask);
    ask.shape = 4;
    ask.bank = 2;
    rig.tick(ask);
    const Osc& o = rig.osc;
    EXPECT_EQ(o.shape, 4);
    EXPECT_EQ(o.prevShape, 0);
    EXPECT_EQ(o.xfadeLength, 240);
    EXPECT_EQ(o.xfadeLeft, 240 - 16);

    // A mip boundary crossed during it changes the level without restarting the fade.
    ask.freq = 0.02;
    rig.tick(ask);
    EXPECT_EQ(o.mip, SynthVoice::mipLevelFor(0.02));
    EXPECT_EQ(o.prevMip, SynthVoice::mipLevelFor(0.005));
    EXPECT_EQ(o.xfadeLength, 240);
    EXPECT_EQ(o.xfadeLeft, 240 - 32);
    rig.run(ask, 240);
    EXPECT_EQ(o.xfadeLeft, 0);

    // A boundary crossed alone fades over 16 frames.
    ask.freq = 0.04;
    rig.tick(ask, 4);
    EXPECT_EQ(o.xfadeLength, 16);
    EXPECT_EQ(o.prevMip, SynthVoice::mipLevelFor(0.02));
    EXPECT_EQ(o.xfadeLeft, 12);
}

TEST(SynthOscillator, PositionWidthAndLevelRamps)
{
    OscRig rig;
    OscAsk ask = saw(0.01);
    ask.shape = 4;
    ask.position = 1.0f;
    ask.width = 0.01f;
    rig.tick(ask);
    EXPECT_EQ(rig.osc.frameIndex, 6);
    EXPECT_FLOAT_EQ(rig.osc.frac, 1.0f);
    EXPECT_FLOAT_EQ(rig.osc.width, 0.05f);

    // 0.5 to 0.6: frames 3-4 become 4-5; the fraction restarts at 0 and reaches 0.2 in
    // one tick.
    OscRig morph;
    ask.position = 0.5f;
    morph.tick(ask);
    EXPECT_EQ(morph.osc.frameIndex, 3);
    ask.position = 0.6f;
    morph.tick(ask);
    EXPECT_EQ(morph.osc.frameIndex, 4);
    EXPECT_NEAR(morph.osc.frac, 0.2f, 1e-5f);
    // Back down: the fraction restarts at 1 on the lower pair.
    ask.position = 0.55f;
    morph.voice.tickOsc(morph.osc, ask);
    EXPECT_EQ(morph.osc.frameIndex, 3);
    EXPECT_FLOAT_EQ(morph.osc.frac, 1.0f);

    // Silent oscillators render nothing and keep their phases, but their ramps run.
    OscRig quiet;
    ask = saw(0.01, 0.0f);
    quiet.tick(ask);
    const auto phases = quiet.osc.phase;
    quiet.tick(ask);
    EXPECT_EQ(quiet.osc.phase, phases);
    for (float x : quiet.left)
        EXPECT_EQ(x, 0.0f);
    ask.level = 0.5f;
    quiet.tick(ask);
    EXPECT_FLOAT_EQ(quiet.osc.level, 0.5f);
    EXPECT_NE(quiet.osc.phase, phases);
}

TEST(SynthOscillator, SquareIsAPulseOfTheAskedWidth)
{
    // A low square of width 0.25 spends about a quarter of each cycle high.
    constexpr int period = 2000;
    OscRig rig;
    OscAsk ask = saw(1.0 / period);
    ask.shape = 1;
    ask.width = 0.25f;
    ask.reset = true;
    rig.run(ask, 3 * period);
    int high = 0;
    double mean = 0.0;
    for (int i = period; i < 3 * period; ++i) {
        mean += rig.left[static_cast<std::size_t>(i)];
        high += rig.left[static_cast<std::size_t>(i)] > 0.0f ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(high) / (2 * period), 0.25, 0.01);
    EXPECT_NEAR(mean / (2 * period), 0.0, 0.01) << "no DC";
}

// An oscillator asked on a tick for what it was asked on the tick before (the wavetable position
// aside) keeps its unison, spread, tables and mip level as they are and only re-aims its ramps
// and its frame. Whatever came before the repeat (a shape fade, a unison fade, a mip change, a
// frame crossing, a position moving every tick, silence, signed zeros, a NaN setting, short
// chunks), the output and the ramps must be bit for bit those of an oscillator that works every
// tick out in full.
TEST(SynthOscillator, RepeatedAsksRenderAsAskingAfresh)
{
    struct Step {
        OscAsk ask;
        int ticks;
        int frames;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const auto with = [](OscAsk a, auto change) {
        change(a);
        return a;
    };
    OscAsk saws = saw(0.004, 0.7f);
    saws.unison = 7;
    saws.detune = 0.4f;
    saws.spread = 0.8f;
    OscAsk table = saws;
    table.shape = 4;
    table.bank = 2;
    table.unison = 3;
    table.position = 0.3f;
    std::vector<Case> cases = {
        {"steady supersaw", {{saws, 12, 16}}},
        {"shape change", {{saws, 4, 16}, {with(saws, [](OscAsk& a) { a.shape = 1, a.width = 0.3f; }), 20, 16}}},
        {"unison shrinks", {{saws, 4, 16}, {with(saws, [](OscAsk& a) { a.unison = 3; }), 20, 16}}},
        {"pitch jump across mip levels",
            {{saws, 4, 16}, {with(saws, [](OscAsk& a) { a.freq = 0.05; }), 6, 16}, {saws, 6, 16}}},
        {"wavetable frames crossed",
            {{table, 3, 16}, {with(table, [](OscAsk& a) { a.position = 0.62f; }), 5, 16},
                {with(table, [](OscAsk& a) { a.position = 0.1f; }), 5, 16}}},
        {"silence and back", {{saws, 3, 16}, {with(saws, [](OscAsk& a) { a.level = 0.0f; }), 4, 16}, {saws, 4, 16}}},
        {"signed zero and NaN",
            {{with(table, [](OscAsk& a) { a.position = 0.0f; }), 3, 16},
                {with(table, [](OscAsk& a) { a.position = -0.0f; }), 3, 16},
                {with(saws, [](OscAsk& a) { a.detune = std::numeric_limits<float>::quiet_NaN(); }), 4, 16}}},
        {"short chunks", {{saws, 5, 5}, {with(saws, [](OscAsk& a) { a.freq = 0.0041; }), 5, 7}}},
    };
    // A wavetable position that moves on every tick, across frames both ways.
    Case sliding {"position sliding", {}};
    for (int t = 0; t < 40; ++t) {
        const float at = 0.5f + 0.45f * std::sin(0.3f * static_cast<float>(t));
        sliding.steps.push_back({with(table, [at](OscAsk& a) { a.position = at; }), 1, 16});
    }
    cases.push_back(sliding);
    const auto bits = [](const std::vector<float>& x) {
        std::vector<std::uint32_t> out;
        for (float v : x)
            out.push_back(std::bit_cast<std::uint32_t>(v));
        return out;
    };
    for (const Case& c : cases) {
        OscRig remembered(99);
        OscRig fresh(99);
        for (const Step& s : c.steps) {
            for (int t = 0; t < s.ticks; ++t) {
                remembered.tick(s.ask, s.frames);
                fresh.osc.askedValid = false;
                fresh.tick(s.ask, s.frames);
            }
        }
        EXPECT_EQ(bits(remembered.left), bits(fresh.left)) << c.name;
        EXPECT_EQ(bits(remembered.right), bits(fresh.right)) << c.name;
        EXPECT_EQ(remembered.osc.phase, fresh.osc.phase) << c.name;
        EXPECT_EQ(
            std::bit_cast<std::uint64_t>(remembered.osc.freqStep), std::bit_cast<std::uint64_t>(fresh.osc.freqStep))
            << c.name;
        EXPECT_EQ(
            std::bit_cast<std::uint32_t>(remembered.osc.fracStep), std::bit_cast<std::uint32_t>(fresh.osc.fracStep))
            << c.name;
        EXPECT_EQ(remembered.osc.mip, fresh.osc.mip) << c.name;
    }
}

// A control period renders the same bits whole as in pieces: sixteen frames at once take the
// oscillator's whole-period path, pieces of other lengths the four-frame and frame-by-frame
// paths. Every ramp is kept exact in pieces (dyadic pitch, glide, level, width and frame
// blend; no detune where the pitch glides, as a piece works its phase step out afresh), so a
// difference is a fault of one path: a lane out of place, a phase or glide step missed, the
// unison voices summed in another order.
TEST(SynthOscillator, AWholePeriodRendersTheBitsOfItsPieces)
{
    constexpr double kGlide = 1.0 / 1048576.0; // 2^-20 cycles per frame, per frame
    struct Case {
        const char* name;
        int shape;
        int unison;
        float detune;
        double glide;
        double freq; // set after the tick, past the tick's limit; 0 keeps the asked pitch
        float levelStep = 1.0f / 1024.0f;
    };
    const Case cases[] = {
        {"saw", 0, 1, 0.0f, 0.0, 0.0},
        {"detuned saws", 0, 4, 0.6f, 0.0, 0.0},
        {"six detuned saws", 0, 6, 0.6f, 0.0, 0.0},
        {"seven gliding saws", 0, 7, 0.0f, kGlide, 0.0},
        {"detuned pulses", 1, 3, 0.3f, 0.0, 0.0},
        {"pulses gliding down", 1, 2, 0.0f, -kGlide, 0.0},
        {"detuned wavetable", 4, 3, 0.25f, 0.0, 0.0},
        {"gliding wavetable", 4, 5, 0.0f, kGlide, 0.0},
        // Phase steps of 2^31 and more, and a glide step of a whole cycle: beyond what 32-bit
        // lanes convert, where the steps wrap as the scalar conversions leave them.
        {"saws past half a cycle per frame", 0, 3, 0.2f, 0.0, 0.6},
        {"a glide of a cycle per frame per frame", 0, 2, 0.0f, 1.0, 0.0},
        // Steps of 2^30 and more, whose top bits four steps at a time push out.
        {"saws near half a cycle per frame", 0, 3, 0.2f, 0.0, 0.4},
        // A level that holds: the whole period's level is the ramp's at every frame.
        {"detuned saws at a held level", 0, 4, 0.6f, 0.0, 0.0, 0.0f},
        {"detuned wavetable at a held level", 4, 7, 0.25f, 0.0, 0.0, 0.0f},
    };
    const int sizes[] = {5, 11, 1, 3, 12, 4, 7, 9, 2, 14, 16, 6};
    const auto bits = [](const std::vector<float>& x) {
        std::vector<std::uint32_t> out;
        for (float v : x)
            out.push_back(std::bit_cast<std::uint32_t>(v));
        return out;
    };
    inEitherEncoding([&] {
        for (const Case& c : cases) {
            OscAsk ask = saw(1.0 / 256.0, 0.5f);
            ask.shape = c.shape;
            ask.bank = 1;
            ask.unison = c.unison;
            ask.detune = c.detune;
            ask.spread = 0.7f;
            ask.width = 0.375f;
            ask.position = 0.4f;
            OscRig whole(31);
            OscRig pieces(31);
            for (OscRig* rig : {&whole, &pieces}) {
                rig->tick(ask);
                rig->osc.freqStep = c.glide;
                if (c.freq > 0.0)
                    rig->osc.freq = c.freq;
                rig->osc.levelStep = c.levelStep;
                rig->osc.widthStep = 1.0f / 4096.0f;
                rig->osc.frac = 0.25f;
                rig->osc.fracStep = 1.0f / 512.0f;
            }
            constexpr int kFrames = 10 * SynthVoice::kTickFrames;
            whole.render(kFrames);
            for (int done = 0, k = 0; done < kFrames; ++k) {
                const int n = std::min(sizes[static_cast<std::size_t>(k) % std::size(sizes)], kFrames - done);
                pieces.renderPiece(n);
                done += n;
            }
            EXPECT_TRUE(std::any_of(whole.left.begin(), whole.left.end(), [](float x) { return x != 0.0f; }))
                << c.name;
            EXPECT_EQ(bits(whole.left), bits(pieces.left)) << c.name;
            EXPECT_EQ(bits(whole.right), bits(pieces.right)) << c.name;
            EXPECT_EQ(whole.osc.phase, pieces.osc.phase) << c.name;
        }
    });
}
