#include "jorv/synth/SynthVoice.h"

#include "tests/support/EitherEncoding.h"
#include "jorv/dsp/tests/SineMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using namespace jorv::synth;

namespace {

constexpr float kRate = 48000.0f;

// A voice fed a hand-made control snapshot, rendered in blocks of 256.
struct VoiceRig {
    BlockCtl ctl;
    SynthVoice voice;
    std::vector<float> left;
    std::vector<float> right;

    VoiceRig()
    {
        ctl.rate = kRate;
        ctl.frames = 256;
    }
    void set(P p, float v)
    {
        const auto i = static_cast<std::size_t>(p);
        ctl.from[i] = ctl.values[i] = ctl.to[i] = v;
        ctl.steps[i] = static_cast<std::int32_t>(std::lround(v));
    }
    // The player's pitch offset: a tone of `hz` for note 0.
    void tuneTo(double hz)
    {
        ctl.pitchFrom = ctl.pitchTo = static_cast<float>(12.0 * std::log2(hz / SynthVoice::kMiddleC));
    }
    void start(int note = 0, float velocity = 1.0f, bool glide = false, float glideFrom = 0.0f, float glideMs = 0.0f)
    {
        SynthVoice::Start s;
        s.note = note;
        s.velocity = velocity;
        s.seed = 99;
        s.glide = glide;
        s.glideFrom = glideFrom;
        s.glideMs = glideMs;
        voice.start(s, ctl, 0, *Wavetables::shared(), 1);
    }
    // Renders `frames` more frames; returns whether the voice is still active.
    bool render(int frames)
    {
        bool active = voice.active();
        for (int done = 0; done < frames; done += 256) {
            const int n = std::min(256, frames - done);
            const std::size_t at = left.size();
            left.resize(at + static_cast<std::size_t>(n), 0.0f);
            right.resize(at + static_cast<std::size_t>(n), 0.0f);
            active = voice.render(ctl, *Wavetables::shared(), left.data() + at, right.data() + at, 0, n);
        }
        return active;
    }
};

// An open, plain voice: one sine oscillator, no accent, filter wide open.
VoiceRig sineRig()
{
    VoiceRig rig;
    rig.set(O1Shape, 3);
    rig.set(O1Level, 1.0f);
    rig.set(VAccent, 0.0f);
    return rig;
}

double peakOf(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, static_cast<double>(std::abs(x[i])));
    return p;
}

// A stereo buffer that already holds other voices' sums, so the order of the additions shows.
struct Sums {
    std::vector<float> left;
    std::vector<float> right;
    Sums(std::size_t frames, float leftGain, float leftStep, float rightGain, float rightStep)
        : left(frames)
        , right(frames)
    {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = leftGain * std::sin(leftStep * static_cast<float>(i));
            right[i] = rightGain * std::cos(rightStep * static_cast<float>(i));
        }
    }
};

// Renders a and b one after the other into `apart`, and their twins pa and pb as a pair (each
// alone once the other has ended) into `together`, `blocks` blocks of `block` frames; `event`
// runs before each block with its number.
template <class Event>
void renderOneThenPaired(const VoiceRig& rig, const Wavetables& tables, SynthVoice& a, SynthVoice& b, SynthVoice& pa,
    SynthVoice& pb, int block, int blocks, Sums& apart, Sums& together, Event event)
{
    for (int k = 0; k < blocks; ++k) {
        event(k);
        const auto at = static_cast<std::size_t>(k * block);
        for (SynthVoice* v : {&a, &b})
            if (v->active())
                v->render(rig.ctl, tables, apart.left.data() + at, apart.right.data() + at, 0, block);
        if (pa.active() && pb.active())
            SynthVoice::renderPair(
                pa, pb, rig.ctl, tables, together.left.data() + at, together.right.data() + at, 0, block);
        else
            for (SynthVoice* v : {&pa, &pb})
                if (v->active())
                    v->render(rig.ctl, tables, together.left.data() + at, together.right.data() + at, 0, block);
    }
}

// Whether two buffers hold the same bits.
bool sameBits(const std::vector<float>& x, const std::vector<float>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

using ::jorv::test::inEitherEncoding;

// Two voices rendered three ways over the same blocks: as a pair (a, b), each alone (loneA,
// loneB), and by twins held in a type fade that changes nothing (generalA, generalB), which
// keeps them on the general frame-by-frame loop.
struct ThreeWays {
    SynthVoice a;
    SynthVoice b;
    SynthVoice loneA;
    SynthVoice loneB;
    SynthVoice generalA;
    SynthVoice generalB;
    Sums paired;
    Sums alone;
    Sums general;

    explicit ThreeWays(std::size_t frames)
        : paired(frames, 0.2f, 0.04f, 0.1f, 0.06f)
        , alone(paired)
        , general(paired)
    {
    }
};

// Starts a and b from `sa` and `sb` on `rig`, lets their first control tick settle the filter
// type (the twins' fade starts after it), copies the lone and general twins, then renders
// `blocks` blocks of `block` frames all three ways. Before block `releaseAt`, `beforeRelease`
// runs and all six voices are released.
template <class BeforeRelease>
void renderThreeWays(ThreeWays& w, const VoiceRig& rig, const SynthVoice::Start& sa, const SynthVoice::Start& sb,
    int block, int blocks, int releaseAt, BeforeRelease beforeRelease)
{
    const Wavetables& tables = *Wavetables::shared();
    w.a.start(sa, rig.ctl, 0, tables, 1);
    w.b.start(sb, rig.ctl, 0, tables, 2);
    std::vector<float> spare(2 * SynthVoice::kTickFrames, 0.0f);
    for (SynthVoice* v : {&w.a, &w.b})
        v->render(rig.ctl, tables, spare.data(), spare.data() + SynthVoice::kTickFrames, 0, 1);
    w.loneA = w.a;
    w.loneB = w.b;
    w.generalA = w.a;
    w.generalB = w.b;
    w.generalA.typeFadeLeft = w.generalB.typeFadeLeft = 1 << 30;

    for (int k = 0; k < blocks; ++k) {
        if (k == releaseAt) {
            beforeRelease();
            for (SynthVoice* v : {&w.a, &w.b, &w.loneA, &w.loneB, &w.generalA, &w.generalB})
                v->release();
        }
        const auto at = static_cast<std::size_t>(k * block);
        SynthVoice::renderPair(
            w.a, w.b, rig.ctl, tables, w.paired.left.data() + at, w.paired.right.data() + at, 0, block);
        for (SynthVoice* v : {&w.loneA, &w.loneB})
            v->render(rig.ctl, tables, w.alone.left.data() + at, w.alone.right.data() + at, 0, block);
        for (SynthVoice* v : {&w.generalA, &w.generalB})
            v->render(rig.ctl, tables, w.general.left.data() + at, w.general.right.data() + at, 0, block);
    }
}

} // namespace

TEST(SynthVoice, AttackOfOneMillisecondTakes48Frames)
{
    VoiceRig rig;
    rig.start();
    rig.render(40);
    EXPECT_EQ(rig.voice.stage, SynthVoice::Attack);
    EXPECT_NEAR(rig.voice.ampLevel, 40.0f / 48.0f, 1e-4f);
    rig.render(8);
    EXPECT_GE(rig.voice.ampLevel, 0.9999f);
    rig.render(1);
    EXPECT_EQ(rig.voice.stage, SynthVoice::Decay);
    EXPECT_EQ(rig.voice.ampLevel, 1.0f);
}

TEST(SynthVoice, EnvelopeSegmentsLastTheirTimes)
{
    struct Case {
        float attackMs, decayMs, sustain, releaseMs;
    };
    const Case cases[] = {{10.0f, 100.0f, 0.5f, 200.0f}, {0.3f, 30.0f, 0.2f, 50.0f}, {200.0f, 1000.0f, 0.8f, 1000.0f}};
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.set(AmpAtt, c.attackMs);
        rig.set(AmpDec, c.decayMs);
        rig.set(AmpSus, c.sustain);
        rig.set(AmpRel, c.releaseMs);
        rig.start();
        // Attack: linear, full after the attack time (to within a frame).
        const int attack = std::max(1, static_cast<int>(std::lround(c.attackMs * 48.0f)));
        rig.render(attack - 1);
        EXPECT_LT(rig.voice.ampLevel, 1.0f) << c.attackMs;
        rig.render(2);
        EXPECT_EQ(rig.voice.stage, SynthVoice::Decay) << c.attackMs;
        // Decay: 99 % of the way to the sustain level after the decay time.
        rig.render(static_cast<int>(c.decayMs * 48.0f) - 1);
        EXPECT_NEAR((rig.voice.ampLevel - c.sustain) / (1.0f - c.sustain), 0.01f, 0.002f) << c.decayMs;
        rig.render(48000);
        // (Float rounding stalls a long decay a hair above its sustain level.)
        EXPECT_NEAR(rig.voice.ampLevel, c.sustain, 1e-3f);
        // Release: down to 1 % after the release time, then the voice ends by itself.
        rig.voice.release();
        rig.render(static_cast<int>(c.releaseMs * 48.0f));
        EXPECT_NEAR(rig.voice.ampLevel / c.sustain, 0.01f, 0.002f) << c.releaseMs;
        EXPECT_TRUE(rig.voice.active());
        const int rest = static_cast<int>(c.releaseMs * 48.0f * std::log(0.00001f / (0.01f * c.sustain)) / -4.6f);
        const int margin = 32 + rest / 200;
        EXPECT_TRUE(rig.render(rest - margin)) << c.releaseMs;
        EXPECT_FALSE(rig.render(2 * margin)) << "ends once below 0.00001";
    }
}

TEST(SynthVoice, ZeroSustainEndsWithoutANoteOff)
{
    VoiceRig rig;
    rig.set(AmpSus, 0.0f);
    rig.set(AmpDec, 10.0f);
    rig.start();
    // 1 to 0.00001 takes ln(1e5) / 4.6 decay times: 25 ms.
    EXPECT_TRUE(rig.render(1100));
    EXPECT_FALSE(rig.render(400));
    EXPECT_TRUE(rig.voice.gate) << "ended with the key still held";
}

TEST(SynthVoice, SubOscillatorOctavesAndShape)
{
    // o1.oct -1 and sub.oct 2: the sub sounds three octaves below the note.
    for (int shape : {0, 1}) {
        VoiceRig rig = sineRig();
        rig.set(O1Level, 0.0f);
        rig.set(O1Oct, -1.0f);
        rig.set(SubOct, 2.0f);
        rig.set(SubShape, static_cast<float>(shape));
        rig.set(SubLevel, 1.0f);
        rig.start();
        rig.render(48000);
        // Measured over a whole number of periods, so that one line does not leak into
        // the fit of another.
        const double f = SynthVoice::kMiddleC / 8.0;
        rig.left.resize(4800 + static_cast<std::size_t>(std::lround(29.0 * kRate / f)));
        const double fundamental = jorv::test::fittedAmplitude(rig.left, 4800, f, kRate);
        const double third = jorv::test::fittedAmplitude(rig.left, 4800, 3.0 * f, kRate);
        const double second = jorv::test::fittedAmplitude(rig.left, 4800, 2.0 * f, kRate);
        EXPECT_GT(fundamental, 0.1) << shape;
        if (shape == 0) {
            EXPECT_LT(third / fundamental, 0.001) << "a sine";
        } else {
            EXPECT_NEAR(third / fundamental, 1.0 / 3.0, 0.02) << "a square: odd harmonics at 1/h";
            EXPECT_LT(second / fundamental, 0.01);
        }
    }
}

TEST(SynthVoice, FilterResponseMatchesItsPrototype)
{
    // The filter is a trapezoidal state-variable filter: its response is the analog
    // prototype's, with the frequency axis warped by the tangent.
    struct Case {
        int type;
        int slope;
        float reso;
    };
    const Case cases[] = {{0, 0, 0.0f}, {0, 1, 0.0f}, {0, 0, 0.5f}, {1, 0, 0.5f}, {2, 0, 0.0f}, {2, 1, 0.5f}};
    const double cutoff = 1000.0;
    for (const Case& c : cases) {
        for (double hz : {250.0, 1000.0, 4000.0}) {
            VoiceRig rig = sineRig();
            rig.set(FltType, static_cast<float>(c.type));
            rig.set(FltSlope, static_cast<float>(c.slope));
            rig.set(FltCutoff, static_cast<float>(cutoff));
            rig.set(FltReso, c.reso);
            rig.tuneTo(hz);
            rig.start();
            rig.render(24000);
            const double measured = jorv::test::fittedAmplitude(rig.left, 9600, hz, kRate) / (0.8 * 0.5);

            const double k = std::max(0.02, 2.0 - 2.0 * c.reso);
            const double w = std::tan(std::numbers::pi * hz / kRate) / std::tan(std::numbers::pi * cutoff / kRate);
            const std::complex<double> den(1.0 - w * w, k * w);
            const double stage = c.type == 0 ? 1.0 / std::abs(den)
                : c.type == 1                ? k * w / std::abs(den)
                                             : w * w / std::abs(den);
            const double expected = c.slope == 1 ? stage * stage : stage;
            EXPECT_NEAR(jorv::test::toDb(measured), jorv::test::toDb(expected), 0.2)
                << "type " << c.type << " slope " << c.slope << " reso " << c.reso << " at " << hz;
        }
    }
}

TEST(SynthVoice, FilterTypeAndSlopeChangesFade)
{
    // Two voices alike but for stale states in the idle second stage: switching to 24 dB
    // clears them, so both sound the same.
    VoiceRig rig = sineRig();
    VoiceRig stale = sineRig();
    for (VoiceRig* r : {&rig, &stale}) {
        r->set(FltSlope, 0.0f);
        r->set(FltCutoff, 2000.0f);
        r->start();
        r->render(64);
    }
    std::fill(stale.voice.svf.begin() + 4, stale.voice.svf.end(), 0.3f);
    for (VoiceRig* r : {&rig, &stale}) {
        r->set(FltType, 2.0f);
        r->set(FltSlope, 1.0f);
        r->render(16);
    }
    EXPECT_EQ(rig.left, stale.left);
    EXPECT_EQ(rig.voice.filterType, 2);
    EXPECT_EQ(rig.voice.typeFadeLeft, 240 - 16);
    EXPECT_EQ(rig.voice.slopeFadeLeft, 240 - 16);
    EXPECT_NEAR(rig.voice.typeMix[0], 1.0f - 16.0f / 240.0f, 1e-5f);
    EXPECT_NEAR(rig.voice.typeMix[2], 16.0f / 240.0f, 1e-5f);
    EXPECT_NEAR(rig.voice.slopeMix, 16.0f / 240.0f, 1e-5f);
    rig.render(224);
    EXPECT_EQ(rig.voice.typeFadeLeft, 0);
    EXPECT_EQ(rig.voice.typeMix[0], 0.0f);
    EXPECT_EQ(rig.voice.typeMix[2], 1.0f);
    EXPECT_EQ(rig.voice.slopeMix, 1.0f);

    // Back to 12 dB: the second stage fades out and then stops running.
    rig.set(FltSlope, 0.0f);
    rig.render(240);
    EXPECT_EQ(rig.voice.slopeMix, 0.0f);
    const auto frozen = rig.voice.svf;
    rig.render(64);
    EXPECT_EQ(rig.voice.svf[4], frozen[4]);
    EXPECT_EQ(rig.voice.svf[7], frozen[7]);
}

TEST(SynthVoice, CutoffStaysWithinItsLimits)
{
    struct Case {
        float cutoff, env, key;
        int note;
        double expectedHz;
    };
    const Case cases[] = {
        {20.0f, -1.0f, 0.0f, 0, 5.0}, // far below 5 Hz: 5 Hz
        {20000.0f, 1.0f, 1.0f, 60, 21600.0}, // far above: 0.45 of the rate
        {1000.0f, 0.0f, 1.0f, 12, 2000.0}, // full key tracking: one octave up per octave
    };
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.set(FltCutoff, c.cutoff);
        rig.set(FltEnv, c.env);
        rig.set(FltKey, c.key);
        rig.set(AmpAtt, 0.3f); // the modulation envelope reaches 1 at the first tick
        rig.start(c.note);
        rig.render(16);
        const double g = rig.voice.coef[1] / rig.voice.coef[0];
        EXPECT_NEAR(g, std::tan(std::numbers::pi * c.expectedHz / kRate), 1e-4 * g) << c.cutoff;
    }
}

TEST(SynthVoice, AccentFromVelocity)
{
    struct Case {
        float velocity;
        bool accent;
    };
    for (const Case& c : {Case {0.95f, true}, Case {0.89f, false}}) {
        VoiceRig rig;
        rig.set(VVel, 0.0f);
        rig.set(VAccent, 1.0f);
        rig.set(FltCutoff, 100.0f);
        rig.set(FltEnv, 0.5f);
        rig.set(AmpAtt, 0.3f);
        rig.set(AmpSus, 0.0f);
        rig.set(AmpDec, 100.0f);
        rig.start(0, c.velocity);
        rig.render(16);
        EXPECT_EQ(rig.voice.accent, c.accent);
        EXPECT_NEAR(rig.voice.gain, (c.accent ? 1.5f : 1.0f) * 0.8f * 0.5f, 1e-6f);
        const double envOctaves = (c.accent ? 2.0 : 1.0) * 0.5 * 7.0 * rig.voice.modLevel;
        const double hz = std::min(100.0 * std::exp2(envOctaves), 21600.0);
        EXPECT_NEAR(rig.voice.coef[1] / rig.voice.coef[0], std::tan(std::numbers::pi * hz / kRate), 1e-3);
        // Decay of the modulation envelope: shortened by half at full accent.
        const float before = rig.voice.modLevel;
        rig.render(16);
        const double decayFrames = (c.accent ? 0.5 : 1.0) * 100.0 * 48.0 / 4.6;
        EXPECT_NEAR(rig.voice.modLevel / before, std::exp(-16.0 / decayFrames), 1e-5);
    }
}

TEST(SynthVoice, PitchEnvelopeDivesFromTwoOctaves)
{
    VoiceRig rig;
    rig.set(PeAmt, 24.0f);
    rig.set(PeDec, 50.0f);
    rig.start();
    rig.render(16);
    EXPECT_FLOAT_EQ(rig.voice.pitchEnv, 24.0f);
    EXPECT_NEAR(rig.voice.osc1.freq, 4.0 * SynthVoice::kMiddleC / kRate, 1e-9);
    rig.render(2400 - 16);
    EXPECT_NEAR(rig.voice.pitchEnv, 0.24f, 0.02f) << "about 1 % left after the decay time";
}

TEST(SynthVoice, GlideReachesItsNoteInTheGlideTime)
{
    VoiceRig rig;
    rig.start(12, 1.0f, true, 0.0f, 100.0f);
    EXPECT_EQ(rig.voice.pitch, 0.0f);
    rig.render(2400);
    EXPECT_NEAR(rig.voice.pitch, 12.0f - 12.0f * std::exp(-2.3f), 0.05f) << "half way in time, 90 % in pitch";
    rig.render(2400);
    EXPECT_LT(12.0f - rig.voice.pitch, 0.125f);
    EXPECT_GT(12.0f - rig.voice.pitch, 0.1f);

    // No glide time: the note starts at its own pitch.
    VoiceRig jump;
    jump.start(12, 1.0f, true, 0.0f, 0.0f);
    EXPECT_EQ(jump.voice.pitch, 12.0f);
}

TEST(SynthVoice, UnisonCapAndSubCount)
{
    for (int cap : {4, 7}) {
        VoiceRig rig;
        rig.ctl.unisonCap = cap;
        rig.set(O1Unison, 7.0f);
        rig.set(O2Unison, 3.0f);
        rig.start();
        rig.render(16);
        EXPECT_EQ(rig.voice.osc1.unison, cap);
        EXPECT_EQ(rig.voice.osc2.unison, 3);
        EXPECT_EQ(rig.voice.sub.unison, 1);
    }
}

TEST(SynthVoice, LfoShapes)
{
    struct Case {
        int shape;
        double phase;
        float value;
    };
    const Case cases[] = {{0, 0.25, 1.0f}, {0, 0.75, -1.0f}, {1, 0.0, -1.0f}, {1, 0.5, 1.0f}, {1, 0.25, 0.0f},
        {2, 0.0, 1.0f}, {2, 0.75, -0.5f}, {3, 0.49, 1.0f}, {3, 0.5, -1.0f}, {5, 0.3, 0.0f}, {-1, 0.3, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(SynthVoice::lfoShape(c.shape, c.phase, 0, 0), c.value, 1e-6f) << c.shape << " at " << c.phase;

    // S&H: one value per cycle, from the hash of seed base plus cycle.
    std::uint64_t h = (7919ull * 3 + 5) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    const float expected = static_cast<float>(static_cast<double>(h >> 40) / 8388608.0 - 1.0);
    EXPECT_EQ(SynthVoice::lfoShape(4, 0.1, 7919ull * 3, 5), expected);
    EXPECT_EQ(SynthVoice::lfoShape(4, 0.9, 7919ull * 3, 5), expected);
    EXPECT_NE(SynthVoice::lfoShape(4, 0.1, 7919ull * 3, 6), expected);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const float v = SynthVoice::lfoShape(4, 0.0, 0, cycle);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(SynthVoice, FadesEndOnTimeAndContinueFromTheirGain)
{
    VoiceRig rig;
    rig.start();
    rig.render(100);
    rig.voice.startFade(240);
    EXPECT_FALSE(rig.voice.gate);
    EXPECT_TRUE(rig.render(239));
    rig.voice.startFade(240); // one frame left: not restarted
    EXPECT_EQ(rig.voice.fadeLeft, 1);
    EXPECT_FALSE(rig.render(1));

    // Half way through a 240-frame fade, a 60-frame fade continues from gain 0.5.
    VoiceRig half;
    half.start();
    half.render(100);
    half.voice.startFade(240);
    half.render(120);
    half.voice.startFade(60);
    EXPECT_EQ(half.voice.fadeLeft, 60);
    EXPECT_EQ(half.voice.fadeTotal, 120);
    EXPECT_TRUE(half.render(59));
    EXPECT_FALSE(half.render(1));
}

TEST(SynthVoice, NonFiniteStateResetsTheVoiceOnce)
{
    VoiceRig rig;
    rig.start();
    rig.render(64);
    rig.voice.svf[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(rig.render(64));
    EXPECT_TRUE(rig.voice.faulted);
    EXPECT_FALSE(rig.voice.active());
    for (float x : rig.left)
        ASSERT_TRUE(std::isfinite(x));
    rig.voice.faulted = false;
    EXPECT_FALSE(rig.render(64)) << "a reset voice stays silent";
    EXPECT_FALSE(rig.voice.faulted);
}

// Every value the control tick's check looks at, each state of the filter included, and
// each kind of non-finite value: any one of them faults the voice at its next tick.
TEST(SynthVoice, EveryCheckedValueFaultsTheVoiceWhenNotFinite)
{
    struct Place {
        const char* name;
        float* (*at)(SynthVoice&);
    };
    const Place places[] = {
        {"svf[0]", [](SynthVoice& v) { return &v.svf[0]; }},
        {"svf[3]", [](SynthVoice& v) { return &v.svf[3]; }},
        {"svf[4]", [](SynthVoice& v) { return &v.svf[4]; }},
        {"svf[7]", [](SynthVoice& v) { return &v.svf[7]; }},
        {"ampLevel", [](SynthVoice& v) { return &v.ampLevel; }},
        {"pitch", [](SynthVoice& v) { return &v.pitch; }},
        {"coef[0]", [](SynthVoice& v) { return &v.coef[0]; }},
    };
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    for (const Place& place : places)
        for (float value : values) {
            VoiceRig rig;
            rig.start();
            rig.render(64);
            EXPECT_TRUE(rig.voice.active()) << place.name;
            *place.at(rig.voice) = value;
            rig.render(64);
            EXPECT_TRUE(rig.voice.faulted) << place.name << " = " << value;
            EXPECT_FALSE(rig.voice.active()) << place.name << " = " << value;
        }
}

TEST(SynthVoice, DriveAndResonanceStayBoundedAndFinite)
{
    // Full drive, full resonance, noise and two loud oscillators: the output stays finite
    // and bounded; the drive's saturation squashes what the filter gets.
    VoiceRig rig;
    rig.set(O2Level, 1.0f);
    rig.set(O1Unison, 7.0f);
    rig.set(NoiseLevel, 1.0f);
    rig.set(FltDrive, 1.0f);
    rig.set(FltReso, 1.0f);
    rig.set(FltCutoff, 800.0f);
    rig.set(L1Cut, 1.0f);
    rig.set(L1Rate, 50.0f);
    rig.start(-24);
    rig.render(48000);
    for (float x : rig.left)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_LT(peakOf(rig.left, 0, rig.left.size()), 8.0);
    EXPECT_GT(peakOf(rig.left, 0, rig.left.size()), 0.05);
}

TEST(SynthVoice, APairRendersTheBitsOfOneVoiceAfterTheOther)
{
    inEitherEncoding([&] {
        // Two voices rendered as a pair share the filter's registers where both tick together
        // and run a plain filter; the output and the voices' states must be those of rendering
        // the first and then the second, bit for bit, whatever each is doing: 12 and 24 dB,
        // drive, a resonance that hits the band limiter, a slope change fading, ticks on other
        // frames, a fade-out or a release that ends one voice part-way, blocks that end
        // mid-period.
        struct Case {
            const char* name;
            float slope;
            float drive;
            int offset; // frames the second voice ran alone first
            int event; // 0 none, 1 the first voice fades out, 2 the second releases, 3 slope change
            int block;
        };
        const Case cases[] = {
            {"plain 12 dB", 0.0f, 0.0f, 0, 0, 256},
            {"plain 24 dB", 1.0f, 0.0f, 0, 0, 256},
            {"drive", 0.0f, 0.6f, 0, 0, 256},
            {"ticks apart", 0.0f, 0.0f, 5, 0, 256},
            {"first fades out", 1.0f, 0.0f, 0, 1, 256},
            {"second releases", 0.0f, 0.0f, 0, 2, 256},
            {"slope fades", 0.0f, 0.0f, 0, 3, 256},
            {"odd blocks", 1.0f, 0.0f, 0, 0, 37},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VoiceRig rig;
            rig.set(O1Shape, 0.0f);
            rig.set(O1Unison, 3.0f);
            rig.set(O2Level, 0.7f);
            rig.set(FltSlope, c.slope);
            rig.set(FltDrive, c.drive);
            rig.set(FltReso, 1.0f);
            rig.set(FltCutoff, 600.0f);
            rig.set(FltEnv, 0.5f);
            rig.set(AmpRel, 5.0f);
            const Wavetables& tables = *Wavetables::shared();
            SynthVoice a;
            SynthVoice b;
            SynthVoice::Start s;
            s.seed = 7;
            a.start(s, rig.ctl, 0, tables, 1);
            s.note = 7;
            s.seed = 11;
            b.start(s, rig.ctl, 0, tables, 2);
            std::vector<float> spare(64, 0.0f);
            if (c.offset > 0)
                b.render(rig.ctl, tables, spare.data(), spare.data() + 32, 0, c.offset);
            SynthVoice pa = a;
            SynthVoice pb = b;

            constexpr int kBlocks = 12;
            const auto frames = static_cast<std::size_t>(c.block * kBlocks);
            Sums apart(frames, 0.3f, 0.05f, 0.2f, 0.07f);
            Sums together = apart;
            renderOneThenPaired(rig, tables, a, b, pa, pb, c.block, kBlocks, apart, together, [&](int k) {
                if (k != 3)
                    return;
                if (c.event == 1) {
                    a.startFade(c.block + 20);
                    pa.startFade(c.block + 20);
                } else if (c.event == 2) {
                    b.release();
                    pb.release();
                } else if (c.event == 3) {
                    rig.set(FltSlope, 1.0f);
                }
            });
            EXPECT_TRUE(sameBits(apart.left, together.left));
            EXPECT_TRUE(sameBits(apart.right, together.right));
            EXPECT_GT(peakOf(apart.left, 0, apart.left.size()), 0.01);
            for (const auto& [one, paired] : {std::pair {&a, &pa}, std::pair {&b, &pb}}) {
                EXPECT_EQ(one->stage, paired->stage);
                EXPECT_EQ(one->svf, paired->svf);
                EXPECT_EQ(one->coef, paired->coef);
                EXPECT_EQ(one->ampLevel, paired->ampLevel);
                EXPECT_EQ(one->gain, paired->gain);
                EXPECT_EQ(one->tickLeft, paired->tickLeft);
            }
            if (c.event == 1)
                EXPECT_FALSE(pa.active());
            if (c.event == 2)
                EXPECT_FALSE(pb.active());
        }
    });
}

TEST(SynthVoice, APairOfRisingVoicesRendersTheBitsOfOneVoiceAfterTheOther)
{
    inEitherEncoding([&] {
        // Paired voices step their amp envelopes in lanes through the attack too: a rise that
        // tops out part-way through four frames and turns into its decay there, one voice
        // rising while the other decays, a release while rising. The output and the voices'
        // states must still be those of rendering the first and then the second, bit for bit.
        struct Case {
            const char* name;
            float attackMs;
            float slope;
            int lead; // frames the second voice ran alone first, whole control periods
            bool releaseSecond; // the second voice releases in the fourth block
            int block;
        };
        const Case cases[] = {
            {"both top out mid-group", 21.3f, 0.0f, 0, false, 256},
            {"one rises while the other decays", 21.3f, 0.0f, 1024, false, 256},
            {"released while rising", 50.0f, 0.0f, 0, true, 256},
            {"24 dB in odd blocks", 6.1f, 1.0f, 0, false, 37},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VoiceRig rig;
            rig.set(O1Shape, 0.0f);
            rig.set(O1Unison, 3.0f);
            rig.set(FltSlope, c.slope);
            rig.set(FltCutoff, 900.0f);
            rig.set(FltEnv, 0.5f);
            rig.set(AmpAtt, c.attackMs);
            rig.set(AmpDec, 80.0f);
            rig.set(AmpSus, 0.6f);
            rig.set(AmpRel, 30.0f);
            const Wavetables& tables = *Wavetables::shared();
            SynthVoice a;
            SynthVoice b;
            SynthVoice::Start s;
            s.seed = 5;
            a.start(s, rig.ctl, 0, tables, 1);
            s.note = 4;
            s.seed = 9;
            b.start(s, rig.ctl, 0, tables, 2);
            std::vector<float> spare(2 * static_cast<std::size_t>(std::max(c.lead, 1)), 0.0f);
            if (c.lead > 0)
                b.render(rig.ctl, tables, spare.data(), spare.data() + c.lead, 0, c.lead);
            SynthVoice pa = a;
            SynthVoice pb = b;

            constexpr int kBlocks = 10;
            Sums apart(static_cast<std::size_t>(c.block * kBlocks), 0.25f, 0.03f, 0.15f, 0.09f);
            Sums together = apart;
            renderOneThenPaired(rig, tables, a, b, pa, pb, c.block, kBlocks, apart, together, [&](int k) {
                if (k == 3 && c.releaseSecond) {
                    b.release();
                    pb.release();
                }
            });
            EXPECT_TRUE(sameBits(apart.left, together.left));
            EXPECT_TRUE(sameBits(apart.right, together.right));
            EXPECT_EQ(a.stage, SynthVoice::Decay) << "the first voice got through its attack";
            for (const auto& [one, paired] : {std::pair {&a, &pa}, std::pair {&b, &pb}}) {
                EXPECT_EQ(one->stage, paired->stage);
                EXPECT_EQ(std::memcmp(&one->ampLevel, &paired->ampLevel, sizeof(float)), 0);
                EXPECT_EQ(one->gain, paired->gain);
                EXPECT_EQ(one->svf, paired->svf);
            }
        }
    });
}

TEST(SynthVoice, ALonePlainVoiceRendersTheBitsOfTheGeneralFilterLoop)
{
    inEitherEncoding([&] {
        // A voice rendered on its own with a plain filter (no drive, no fade) runs the filter and
        // its amp envelope in lanes, four frames at a time. Its twin is held in a type fade that
        // changes nothing (the mix already where it is heading, zero steps), which keeps it on the
        // general frame-by-frame loop: output and states must agree bit for bit through an attack
        // that tops out mid-group, a release, 12 and 24 dB, a resonance that hits the band
        // limiter and blocks that end mid-period.
        struct Case {
            const char* name;
            float slope;
            float attackMs;
            float reso;
            int block;
        };
        const Case cases[] = {
            {"12 dB", 0.0f, 21.3f, 0.3f, 256},
            {"24 dB", 1.0f, 6.1f, 0.3f, 256},
            {"resonance at the limiter", 0.0f, 2.0f, 1.0f, 256},
            {"24 dB in odd blocks", 1.0f, 21.3f, 0.6f, 37},
            {"12 dB in odd blocks", 0.0f, 50.0f, 0.0f, 13},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VoiceRig rig;
            rig.set(O1Shape, 0.0f);
            rig.set(O1Unison, 3.0f);
            rig.set(O2Level, 0.7f);
            rig.set(FltSlope, c.slope);
            rig.set(FltReso, c.reso);
            rig.set(FltCutoff, 700.0f);
            rig.set(FltEnv, 0.5f);
            rig.set(AmpAtt, c.attackMs);
            rig.set(AmpDec, 80.0f);
            rig.set(AmpSus, 0.6f);
            rig.set(AmpRel, 30.0f);
            const Wavetables& tables = *Wavetables::shared();
            SynthVoice lone;
            SynthVoice::Start s;
            s.note = 3;
            s.seed = 13;
            lone.start(s, rig.ctl, 0, tables, 1);
            // The first control tick settles the filter type; the twin's fade starts after it.
            std::vector<float> spare(2 * SynthVoice::kTickFrames, 0.0f);
            lone.render(rig.ctl, tables, spare.data(), spare.data() + SynthVoice::kTickFrames, 0, 1);
            SynthVoice general = lone;
            general.typeFadeLeft = 1 << 30;

            constexpr int kBlocks = 24;
            Sums alone(static_cast<std::size_t>(c.block * kBlocks), 0.25f, 0.03f, 0.15f, 0.09f);
            Sums twin = alone;
            for (int k = 0; k < kBlocks; ++k) {
                if (k == kBlocks / 2) {
                    lone.release();
                    general.release();
                }
                const auto at = static_cast<std::size_t>(k * c.block);
                lone.render(rig.ctl, tables, alone.left.data() + at, alone.right.data() + at, 0, c.block);
                general.render(rig.ctl, tables, twin.left.data() + at, twin.right.data() + at, 0, c.block);
            }
            EXPECT_TRUE(sameBits(alone.left, twin.left));
            EXPECT_TRUE(sameBits(alone.right, twin.right));
            EXPECT_GT(general.typeFadeLeft, 0) << "the twin stayed on the general loop";
            EXPECT_EQ(lone.stage, general.stage);
            EXPECT_EQ(lone.svf, general.svf);
            EXPECT_EQ(lone.coef, general.coef);
            EXPECT_EQ(std::memcmp(&lone.ampLevel, &general.ampLevel, sizeof(float)), 0);
            EXPECT_EQ(lone.gain, general.gain);
            EXPECT_EQ(lone.tickLeft, general.tickLeft);
        }
    });
}

TEST(SynthVoice, PlainFiltersOfEveryTypeRenderTheBitsOfTheGeneralLoop)
{
    inEitherEncoding([&] {
        // The plain filter paths (a voice alone, two voices in one register) have one build for
        // the low-pass mix, whose output is the low-pass term itself, and one for every other mix.
        // For each type and slope, a pair rendered together and the same two voices rendered
        // alone must both give the bits of the general frame-by-frame loop, run by twins held in
        // a type fade that changes nothing, through a moving cutoff, an attack and a release.
        struct Case {
            const char* name;
            float type;
            float slope;
        };
        const Case cases[] = {
            {"low-pass 12 dB", 0.0f, 0.0f},
            {"low-pass 24 dB", 0.0f, 1.0f},
            {"band-pass 12 dB", 1.0f, 0.0f},
            {"band-pass 24 dB", 1.0f, 1.0f},
            {"high-pass 12 dB", 2.0f, 0.0f},
            {"high-pass 24 dB", 2.0f, 1.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VoiceRig rig;
            rig.set(O1Shape, 0.0f);
            rig.set(O1Unison, 3.0f);
            rig.set(O2Level, 0.7f);
            rig.set(FltType, c.type);
            rig.set(FltSlope, c.slope);
            rig.set(FltReso, 0.8f);
            rig.set(FltCutoff, 900.0f);
            rig.set(FltEnv, 0.5f);
            rig.set(AmpAtt, 3.0f);
            rig.set(AmpDec, 80.0f);
            rig.set(AmpSus, 0.6f);
            rig.set(AmpRel, 30.0f);
            SynthVoice::Start sa;
            sa.seed = 5;
            SynthVoice::Start sb;
            sb.note = 7;
            sb.seed = 9;
            constexpr int kBlock = 256;
            constexpr int kBlocks = 8;
            ThreeWays w(static_cast<std::size_t>(kBlock * kBlocks));
            renderThreeWays(w, rig, sa, sb, kBlock, kBlocks, kBlocks / 2, [] {});
            EXPECT_TRUE(sameBits(w.paired.left, w.general.left));
            EXPECT_TRUE(sameBits(w.paired.right, w.general.right));
            EXPECT_TRUE(sameBits(w.alone.left, w.general.left));
            EXPECT_TRUE(sameBits(w.alone.right, w.general.right));
            EXPECT_GT(w.generalA.typeFadeLeft, 0) << "the twins stayed on the general loop";
            EXPECT_EQ(w.a.svf, w.generalA.svf);
            EXPECT_EQ(w.b.svf, w.generalB.svf);
            EXPECT_EQ(w.loneA.svf, w.generalA.svf);
        }
    });
}

TEST(SynthVoice, HeldPlainFiltersRenderTheBitsOfTheGeneralLoop)
{
    inEitherEncoding([&] {
        // Held notes reach states whose per-frame steps change nothing: coefficients whose steps
        // are below their rounding, an envelope at its sustain (or at 0) with a gain that has
        // arrived. The plain paths then leave those steps out; a pair and the same voices alone
        // must still give the bits of the general loop, and the states it keeps. Each case holds
        // one of the two still while the other moves, or both, in 12 and 24 dB, blocks that end
        // mid-period included.
        struct Case {
            const char* name;
            float slope;
            float lfoCut; // a moving cutoff
            float releaseMs; // the release that starts half-way
            float sustain;
            int block;
            bool settles; // the coefficients and both envelopes end up held
        };
        const Case cases[] = {
            {"all held, 12 dB", 0.0f, 0.0f, 5.0f, 0.6f, 256, true},
            {"all held, 24 dB in odd blocks", 1.0f, 0.0f, 5.0f, 0.6f, 37, true},
            {"moving cutoff over held envelopes", 0.0f, 0.4f, 5.0f, 0.6f, 256, false},
            {"held cutoff over a long release", 1.0f, 0.0f, 3000.0f, 0.6f, 256, true},
            {"zero sustain", 0.0f, 0.0f, 5.0f, 0.0f, 256, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VoiceRig rig;
            rig.set(O1Shape, 0.0f);
            rig.set(O1Unison, 3.0f);
            rig.set(O2Level, 0.7f);
            rig.set(FltSlope, c.slope);
            rig.set(FltReso, 0.9f);
            rig.set(FltCutoff, 800.0f);
            rig.set(L1Cut, c.lfoCut);
            rig.set(L1Rate, 3.0f);
            rig.set(AmpAtt, 1.0f);
            rig.set(AmpDec, 4.0f);
            rig.set(AmpSus, c.sustain);
            rig.set(AmpRel, c.releaseMs);
            SynthVoice::Start sa;
            sa.seed = 3;
            SynthVoice::Start sb;
            sb.note = 5;
            sb.seed = 17;
            const int blocks = 24000 / c.block;
            ThreeWays w(static_cast<std::size_t>(c.block * blocks));
            bool held = false;
            renderThreeWays(w, rig, sa, sb, c.block, blocks, blocks * 3 / 4, [&] {
                // Whether the paired voices are held just before their release.
                const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
                held = true;
                for (const SynthVoice* v : {&w.a, &w.b}) {
                    for (std::size_t q = 0; q < 4; ++q)
                        held = held && same(v->coef[q] + v->coefStep[q], v->coef[q]);
                    held = held && same(v->gain + v->gainStep, v->gain)
                        && same(v->ampSustain + (v->ampLevel - v->ampSustain) * v->ampDecayCoef, v->ampLevel);
                }
            });
            EXPECT_EQ(held, c.settles);
            EXPECT_TRUE(sameBits(w.paired.left, w.general.left));
            EXPECT_TRUE(sameBits(w.paired.right, w.general.right));
            EXPECT_TRUE(sameBits(w.alone.left, w.general.left));
            EXPECT_TRUE(sameBits(w.alone.right, w.general.right));
            EXPECT_GT(w.generalA.typeFadeLeft, 0) << "the twins stayed on the general loop";
            for (const auto& [one, twin] : {std::pair {&w.a, &w.generalA}, std::pair {&w.b, &w.generalB},
                     std::pair {&w.loneA, &w.generalA}, std::pair {&w.loneB, &w.generalB}}) {
                EXPECT_EQ(one->stage, twin->stage);
                EXPECT_EQ(one->svf, twin->svf);
                EXPECT_EQ(std::memcmp(one->coef.data(), twin->coef.data(), sizeof(float) * 4), 0);
                EXPECT_EQ(std::memcmp(&one->ampLevel, &twin->ampLevel, sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&one->gain, &twin->gain, sizeof(float)), 0);
            }
        }
    });
}

TEST(SynthVoice, VoicesTickingTogetherShareOnlyWhatTheyAskAlike)
{
    // Voices that tick on the same frames hand each other LFO 1's sine and the cutoff's
    // exponential and tangent through the engine's tick values. Each voice must still render
    // the bits it renders with nothing shared (no tick values at all), whether its neighbours
    // ask the same (a chord started together) or not (another start, another velocity, key
    // tracking that moves the cutoff per note), with parameters held or ramping in a block.
    struct Case {
        const char* name;
        float key;
        float velocityB;
        int lagC; // frames the third voice starts late
        bool rampCutoff;
    };
    const Case cases[] = {
        {"a chord asks alike", 0.0f, 1.0f, 0, false},
        {"key tracking parts the cutoffs", 0.7f, 1.0f, 0, false},
        {"velocities and starts apart", 0.0f, 0.5f, 48, false},
        {"a ramping cutoff", 0.0f, 1.0f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        rig.set(O1Shape, 0.0f);
        rig.set(FltCutoff, 700.0f);
        rig.set(FltKey, c.key);
        rig.set(FltVel, 0.8f);
        rig.set(FltEnv, 0.4f);
        rig.set(L1Cut, 0.6f);
        rig.set(L1Rate, 4.0f);
        rig.set(AmpDec, 300.0f);
        const Wavetables& tables = *Wavetables::shared();
        TickValues ticks;
        BlockCtl shared = rig.ctl;
        shared.ticks = &ticks;
        BlockCtl alone = rig.ctl;
        alone.ticks = nullptr;
        std::array<SynthVoice, 3> together;
        std::array<SynthVoice, 3> apart;
        const int notes[] = {0, 4, 7};
        const float velocities[] = {1.0f, c.velocityB, 1.0f};
        for (std::size_t v = 0; v < 3; ++v) {
            SynthVoice::Start s;
            s.note = notes[v];
            s.velocity = velocities[v];
            s.seed = 11 + 2 * static_cast<std::uint32_t>(v);
            together[v].start(s, rig.ctl, 0, tables, v + 1);
            apart[v] = together[v];
        }
        constexpr int kBlock = 256;
        constexpr int kBlocks = 12;
        std::array<Sums, 3> withTicks {Sums(kBlock * kBlocks, 0, 0, 0, 0), Sums(kBlock * kBlocks, 0, 0, 0, 0),
            Sums(kBlock * kBlocks, 0, 0, 0, 0)};
        std::array<Sums, 3> without = withTicks;
        for (int k = 0; k < kBlocks; ++k) {
            if (c.rampCutoff) {
                const auto i = static_cast<std::size_t>(FltCutoff);
                shared.from[i] = alone.from[i] = shared.values[i];
                shared.values[i] = shared.to[i] = alone.values[i] = alone.to[i] = 700.0f + 150.0f * static_cast<float>(k);
            }
            ticks.clear();
            const auto at = static_cast<std::size_t>(k * kBlock);
            for (std::size_t v = 0; v < 3; ++v) {
                const int from = (v == 2 && k == 0) ? c.lagC : 0;
                together[v].render(shared, tables, withTicks[v].left.data() + at, withTicks[v].right.data() + at,
                    from, kBlock);
                apart[v].render(alone, tables, without[v].left.data() + at, without[v].right.data() + at, from, kBlock);
            }
        }
        for (std::size_t v = 0; v < 3; ++v) {
            EXPECT_TRUE(sameBits(withTicks[v].left, without[v].left)) << "voice " << v;
            EXPECT_TRUE(sameBits(withTicks[v].right, without[v].right)) << "voice " << v;
            EXPECT_GT(peakOf(without[v].left, 0, without[v].left.size()), 0.01) << "voice " << v;
        }
    }
}
