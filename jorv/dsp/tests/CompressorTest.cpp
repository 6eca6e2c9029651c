#include "jorv/dsp/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using jorv::dsp::Compressor;
using jorv::dsp::CompressorParams;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

Compressor made(const CompressorParams& p, float rate = 48000.0f)
{
    Compressor c;
    c.update(p, rate);
    return c;
}

// Feeds a steady level long enough for the envelope to settle; returns the last frame's gain.
float settledGain(Compressor& c, float level, int frames = 200000)
{
    float l = level, r = level;
    for (int i = 0; i < frames; ++i) {
        l = level;
        r = -level;
        c.process(l, r);
    }
    return l / level;
}

} // namespace

TEST(Compressor, NewCompressorHoldsTheDefaults)
{
    const Compressor c;
    EXPECT_FALSE(c.on);
    EXPECT_FLOAT_EQ(c.thresholdDb, -12.0f);
    EXPECT_FLOAT_EQ(c.slope, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.attackCoef, 0.9979188f);
    EXPECT_FLOAT_EQ(c.releaseCoef, 0.9998958f);
    EXPECT_FLOAT_EQ(c.makeup, 1.0f);
    EXPECT_FLOAT_EQ(c.mix, 1.0f);
    EXPECT_FLOAT_EQ(c.onRamp, 0.0f);
    EXPECT_FLOAT_EQ(c.rampStep, 1.0f / 240.0f);
    EXPECT_FALSE(c.initialised);
    EXPECT_FLOAT_EQ(c.gainDb, 0.0f);

    // The defaults are what the setting rule makes of 10 ms and 200 ms at 48 kHz.
    const Compressor u = made({false, -12.0f, 3.0f, 10.0f, 200.0f, 0.0f, 1.0f});
    EXPECT_NEAR(u.attackCoef, c.attackCoef, 1e-7f);
    EXPECT_NEAR(u.releaseCoef, c.releaseCoef, 1e-7f);
    EXPECT_NEAR(u.slope, c.slope, 1e-7f);
}

TEST(Compressor, SettingRuleClampsAndConverts)
{
    struct Case {
        const char* what;
        CompressorParams params;
        float rate;
        float slope, attackCoef, releaseCoef, makeup, mix, rampStep;
    };
    const float r48 = 48000.0f;
    const Case cases[] = {
        {"plain", {true, -20.0f, 4.0f, 30.0f, 80.0f, 6.0f, 0.5f}, r48, 0.75f, std::exp(-1.0f / 1440.0f),
            std::exp(-1.0f / 3840.0f), dbToGain(6.0f), 0.5f, 1.0f / 240.0f},
        {"ratio below 1 disables", {true, -20.0f, 0.5f, 30.0f, 80.0f, 0.0f, 1.0f}, r48, 0.0f, std::exp(-1.0f / 1440.0f),
            std::exp(-1.0f / 3840.0f), 1.0f, 1.0f, 1.0f / 240.0f},
        {"ratio held at 20, times held", {true, -20.0f, 100.0f, 0.001f, 1.0e6f, 0.0f, 1.0f}, r48, 0.95f,
            std::exp(-1.0f / 4.8f), std::exp(-1.0f / 96000.0f), 1.0f, 1.0f, 1.0f / 240.0f},
        {"release floor", {true, -20.0f, 2.0f, 200.0f, 1.0f, 0.0f, 1.0f}, r48, 0.5f, std::exp(-1.0f / 4800.0f),
            std::exp(-1.0f / 240.0f), 1.0f, 1.0f, 1.0f / 240.0f},
        {"negative makeup and mix", {true, 0.0f, 3.0f, 30.0f, 80.0f, -6.0f, -0.5f}, r48, 2.0f / 3.0f,
            std::exp(-1.0f / 1440.0f), std::exp(-1.0f / 3840.0f), 1.0f, 0.0f, 1.0f / 240.0f},
        {"makeup held at 24 dB, mix at 1", {true, 0.0f, 3.0f, 30.0f, 80.0f, 40.0f, 3.0f}, r48, 2.0f / 3.0f,
            std::exp(-1.0f / 1440.0f), std::exp(-1.0f / 3840.0f), dbToGain(24.0f), 1.0f, 1.0f / 240.0f},
        {"44.1 kHz", {true, 0.0f, 3.0f, 30.0f, 80.0f, 0.0f, 1.0f}, 44100.0f, 2.0f / 3.0f, std::exp(-1.0f / 1323.0f),
            std::exp(-1.0f / 3528.0f), 1.0f, 1.0f, 1.0f / 220.5f},
        {"rate below 1 counts as 1", {true, 0.0f, 3.0f, 100.0f, 2000.0f, 0.0f, 1.0f}, 0.0f, 2.0f / 3.0f,
            std::exp(-1.0f / 0.1f), std::exp(-1.0f / 2.0f), 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Compressor k = made(c.params, c.rate);
        EXPECT_NEAR(k.slope, c.slope, 1e-6f);
        EXPECT_NEAR(k.attackCoef, c.attackCoef, 1e-6f);
        EXPECT_NEAR(k.releaseCoef, c.releaseCoef, 1e-6f);
        EXPECT_NEAR(k.makeup, c.makeup, 1e-5f * c.makeup);
        EXPECT_FLOAT_EQ(k.mix, c.mix);
        EXPECT_FLOAT_EQ(k.rampStep, c.rampStep);
    }
}

TEST(Compressor, SettlesOnTheStaticCurveWithItsSoftKnee)
{
    // Threshold -20 dB, ratio 4: slope 0.75; the knee spans -23 ... -17 dB.
    struct Case {
        float levelDb;
        float gainDb;
    };
    const Case cases[] = {
        {-40.0f, 0.0f},
        {-23.0f, 0.0f},
        {-21.0f, -0.75f * 4.0f / 12.0f},
        {-20.0f, -0.75f * 9.0f / 12.0f},
        {-17.0f, -0.75f * 3.0f},
        {-10.0f, -0.75f * 10.0f},
        {6.0f, -0.75f * 26.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelDb);
        Compressor k = made({true, -20.0f, 4.0f, 1.0f, 5.0f, 0.0f, 1.0f});
        const float gain = settledGain(k, dbToGain(c.levelDb));
        EXPECT_NEAR(k.gainDb, c.gainDb, 1e-3f);
        EXPECT_NEAR(20.0f * std::log10(gain), c.gainDb, 1e-3f);
    }
}

TEST(Compressor, CurveReadsSilenceAtMinus120Db)
{
    // With a threshold far below the floor, silence itself is over it: the level is
    // measured at 1e-6, never at minus infinity.
    Compressor k = made({true, -140.0f, 2.0f, 1.0f, 5.0f, 0.0f, 1.0f});
    EXPECT_NEAR(k.curveDb(0.0f), -0.5f * 20.0f, 1e-4f);
    EXPECT_NEAR(k.curveDb(kNaN), -0.5f * 20.0f, 1e-4f);
}

TEST(Compressor, AttackAndReleaseFollowTheirTimeConstants)
{
    // Ratio 20 at threshold -40: a 0 dBFS step asks for -38 dB.
    Compressor k = made({true, -40.0f, 20.0f, 10.0f, 100.0f, 0.0f, 1.0f});
    const float y = -0.95f * 40.0f;
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 480; ++i) { // 10 ms
        l = 1.0f;
        r = 1.0f;
        k.process(l, r);
    }
    EXPECT_NEAR(k.gainDb, y * (1.0f - std::exp(-1.0f)), 0.05f);
    for (int i = 0; i < 100000; ++i) {
        l = r = 1.0f;
        k.process(l, r);
    }
    const float deep = k.gainDb;
    for (int i = 0; i < 4800; ++i) { // 100 ms of silence
        l = r = 0.0f;
        k.process(l, r);
    }
    EXPECT_NEAR(k.gainDb, deep * std::exp(-1.0f), 0.05f);
}

TEST(Compressor, LinkedDetectionGivesBothSidesTheSameGain)
{
    Compressor k = made({true, -20.0f, 4.0f, 1.0f, 50.0f, 0.0f, 1.0f});
    for (int i = 0; i < 2000; ++i) {
        float l = 0.9f, r = 0.01f;
        k.process(l, r);
        EXPECT_NEAR(l / 0.9f, r / 0.01f, 1e-5f);
    }
    EXPECT_LT(k.gainDb, -10.0f);
}

TEST(Compressor, StartsFullyOnWhenEnabledAtTheFirstUpdate)
{
    Compressor k = made({true, -40.0f, 20.0f, 0.1f, 100.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(k.onRamp, 1.0f);
    float l = 1.0f, r = 1.0f;
    k.process(l, r);
    // The whole gain change of the first frame applies at once: no fade-in.
    EXPECT_NEAR(l, Compressor::gainOf(k.gainDb), 1e-6f);
    EXPECT_LT(l, 0.5f);
}

TEST(Compressor, SwitchingFadesOverFiveMilliseconds)
{
    CompressorParams p {true, -40.0f, 20.0f, 0.1f, 100.0f, 0.0f, 1.0f};
    Compressor k = made(p);
    float l = 1.0f, r = 1.0f;
    for (int i = 0; i < 1000; ++i) {
        l = r = 1.0f;
        k.process(l, r);
    }
    p.on = false;
    k.update(p, 48000.0f); // later updates do not jump
    EXPECT_FLOAT_EQ(k.onRamp, 1.0f);
    float previous = l;
    for (int i = 0; i < 239; ++i) {
        l = r = 1.0f;
        k.process(l, r);
        EXPECT_GT(l, previous - 1e-6f);
        EXPECT_LT(l, 1.0f);
        EXPECT_LT(k.gainDb, -1.0f);
        previous = l;
    }
    l = r = 1.0f;
    k.process(l, r); // the 240th frame lands on 0
    EXPECT_FLOAT_EQ(k.onRamp, 0.0f);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_TRUE(k.idle());
    // Faded out: 0 dB and frames untouched, bit for bit.
    for (float x : {0.3f, -7.0f, 1.0e-20f}) {
        l = x;
        r = -x;
        k.process(l, r);
        EXPECT_EQ(l, x);
        EXPECT_EQ(r, -x);
        EXPECT_EQ(k.gainDb, 0.0f);
    }

    p.on = true;
    k.update(p, 48000.0f);
    l = r = 1.0f;
    k.process(l, r);
    EXPECT_NEAR(k.onRamp, 1.0f / 240.0f, 1e-7f);
    EXPECT_GT(l, 0.9f); // fading in, not jumping
}

TEST(Compressor, MixAndMakeupBlendTheGain)
{
    struct Case {
        float makeupDb, mix;
    };
    for (const Case c : {Case {0.0f, 0.0f}, Case {6.0f, 0.5f}, Case {-3.0f, 1.0f}, Case {12.0f, -1.0f}}) {
        Compressor k = made({true, -30.0f, 4.0f, 1.0f, 50.0f, c.makeupDb, c.mix});
        const float gain = settledGain(k, 0.5f);
        const float w = std::clamp(c.mix, 0.0f, 1.0f);
        const float makeup = c.makeupDb < 0.0f ? 1.0f : dbToGain(c.makeupDb);
        EXPECT_NEAR(gain, w * (Compressor::gainOf(k.gainDb) * makeup - 1.0f) + 1.0f, 1e-5f);
    }
}

TEST(Compressor, NonsenseSettingsAndInputsStayFinite)
{
    const float odd[] = {kNaN, kInf, -kInf, 3.0e38f, -3.0e38f, -1.0f, 0.0f};
    for (float v : odd) {
        for (int field = 0; field < 7; ++field) {
            CompressorParams p {true, -20.0f, 4.0f, 10.0f, 100.0f, 0.0f, 1.0f};
            float* slots[] = {&p.thresholdDb, &p.ratio, &p.attackMs, &p.releaseMs, &p.makeupDb, &p.mix};
            float rate = 48000.0f;
            if (field < 6)
                *slots[field] = v;
            else
                rate = v;
            Compressor k = made(p, rate);
            const float inputs[] = {0.0f, 0.5f, 1.0e30f, kInf, kNaN, -3.0f, 1.0e-30f};
            for (int i = 0; i < 5000; ++i) {
                const float x = inputs[i % 7];
                float l = x, r = 0.25f;
                k.process(l, r);
                ASSERT_TRUE(std::isfinite(k.gainDb)) << "field " << field << " value " << v;
                ASSERT_LE(k.gainDb, 0.0f);
                if (std::isfinite(x))
                    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "field " << field << " value " << v;
            }
        }
    }
}

TEST(Compressor, NanSettingKeepsThePreviousValue)
{
    Compressor k = made({true, -20.0f, 4.0f, 10.0f, 100.0f, 6.0f, 0.5f});
    const Compressor before = k;
    k.update({true, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, 48000.0f);
    EXPECT_EQ(k.thresholdDb, before.thresholdDb);
    EXPECT_EQ(k.slope, before.slope);
    EXPECT_EQ(k.attackCoef, before.attackCoef);
    EXPECT_EQ(k.releaseCoef, before.releaseCoef);
    EXPECT_EQ(k.makeup, before.makeup);
    EXPECT_EQ(k.mix, before.mix);
}

TEST(Compressor, RecoveryEndsExactlyAtZeroDecibels)
{
    Compressor k = made({true, -20.0f, 4.0f, 1.0f, 5.0f, 0.0f, 1.0f});
    settledGain(k, 1.0f, 4800);
    ASSERT_LT(k.gainDb, -5.0f);
    settledGain(k, 0.0f, 48000);
    EXPECT_EQ(k.gainDb, 0.0f);
}

TEST(Compressor, RunsOfFramesGiveTheBitsOfFrameAfterFrame)
{
    // Settled on, fading in and out, and switched off, over a signal that crosses the knee
    // and holds a NaN and an infinity: a run leaves the frames and the state exactly as
    // process() one frame at a time does.
    // An attack faster than the release and one slower, since the runs pick the envelope's
    // coefficient by their order; the short release recovers to 0 dB in the silence.
    struct Case {
        CompressorParams params; // on, threshold, ratio, attack, release, makeup, mix
        bool recovers;
    };
    for (const Case& c : {Case {{true, -18.0f, 4.0f, 1.0f, 30.0f, 3.0f, 0.7f}, false},
             Case {{true, -18.0f, 4.0f, 60.0f, 5.0f, 3.0f, 0.7f}, true}}) {
        CompressorParams p = c.params;
        SCOPED_TRACE(p.attackMs);
        Compressor one = made(p);
        Compressor run = one;
        std::vector<float> l(12000), r(12000);
        for (std::size_t i = 0; i < l.size(); ++i) {
            const float t = static_cast<float>(i);
            l[i] = 0.9f * std::sin(0.01f * t) * std::sin(0.0007f * t);
            r[i] = 0.5f * std::cos(0.013f * t);
        }
        l[5234] = kNaN;
        r[6345] = kInf;
        std::fill(l.begin() + 200, l.begin() + 4200, 0.0f);
        std::fill(r.begin() + 200, r.begin() + 4200, 0.0f);
        bool recovered = false;
        std::vector<float> l1 = l, r1 = r;
        for (int block = 0; block < 6; ++block) {
            if (block == 2 || block == 4) { // off, then on again: the fade runs
                p.on = !p.on;
                one.update(p, 48000.0f);
                run.update(p, 48000.0f);
            }
            const int from = block * 2000;
            for (int i = from; i < from + 2000; ++i) {
                one.process(l1[static_cast<std::size_t>(i)], r1[static_cast<std::size_t>(i)]);
                recovered = recovered || (i < 4200 && one.gainDb == 0.0f);
            }
            run.processRun(l.data() + from, r.data() + from, 2000);
            for (int i = from; i < from + 2000; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ASSERT_EQ(0, std::memcmp(&l[k], &l1[k], sizeof(float))) << i;
                ASSERT_EQ(0, std::memcmp(&r[k], &r1[k], sizeof(float))) << i;
            }
            ASSERT_EQ(0, std::memcmp(&run.gainDb, &one.gainDb, sizeof(float)));
            ASSERT_EQ(run.onRamp, one.onRamp);
        }
        EXPECT_EQ(recovered, c.recovers);
    }
}

TEST(Compressor, RunsReportTheDeepestGainChangeOfTheirFrames)
{
    // Fully on (three passes) and fading out (frame by frame): a run that is asked for the
    // deepest gain change ends on the lowest gainDb any of its frames left, starting from
    // what it was handed, with the bits of frame after frame.
    CompressorParams p {true, -24.0f, 6.0f, 0.5f, 20.0f, 0.0f, 1.0f};
    Compressor one = made(p);
    Compressor run = one;
    std::vector<float> l(999), r(999);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = (i / 100) % 2 == 0 ? 0.9f : 0.01f; // bursts that duck and gaps that recover
        r[i] = -0.5f * l[i];
    }
    for (const bool on : {true, false}) {
        p.on = on;
        one.update(p, 48000.0f);
        run.update(p, 48000.0f);
        std::vector<float> l1 = l, r1 = r;
        float want = 0.0f;
        for (std::size_t i = 0; i < l1.size(); ++i) {
            one.process(l1[i], r1[i]);
            want = std::min(want, one.gainDb);
        }
        float deepest = 0.0f;
        std::vector<float> l2 = l, r2 = r;
        run.processRun(l2.data(), r2.data(), static_cast<int>(l2.size()), &deepest);
        EXPECT_EQ(0, std::memcmp(l1.data(), l2.data(), l1.size() * sizeof(float))) << on;
        EXPECT_EQ(0, std::memcmp(r1.data(), r2.data(), r1.size() * sizeof(float))) << on;
        EXPECT_EQ(deepest, want) << on;
        EXPECT_LT(deepest, -6.0f) << on;
    }
    // A frame less deep than what the caller holds leaves it.
    float deepest = -100.0f;
    run.processRun(l.data(), r.data(), 5, &deepest);
    EXPECT_EQ(deepest, -100.0f);
}

TEST(Compressor, GainRunsGiveTheBitsOfTheDuckersFrameLoop)
{
    // Levels below, across and far above the knee, silence, a NaN and beyond the curve's
    // limit, over runs that are no multiple of four: the gains and the envelope are exactly
    // those of follow(curveDb(level)) and gainOf(gainDb) x makeup frame after frame.
    CompressorParams p {true, -20.0f, 4.0f, 0.3f, 40.0f, 6.0f, 1.0f};
    Compressor one = made(p);
    Compressor run = one;
    std::vector<float> level(203);
    for (std::size_t i = 0; i < level.size(); ++i)
        level[i] = 0.12f * (1.0f + std::sin(0.05f * static_cast<float>(i))) * static_cast<float>(i % 9) / 4.0f;
    level[17] = 0.0f;
    level[40] = kNaN;
    level[41] = 1.0e35f;
    level[90] = 1.0e-30f;
    for (const int length : {203, 64, 7, 1}) {
        std::vector<float> want(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) {
            one.follow(one.curveDb(level[static_cast<std::size_t>(i)]));
            want[static_cast<std::size_t>(i)] = Compressor::gainOf(one.gainDb) * one.makeup;
        }
        std::vector<float> got(static_cast<std::size_t>(length), -1.0f);
        run.gainRun(level.data(), got.data(), length);
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float))) << length;
        EXPECT_EQ(0, std::memcmp(&run.gainDb, &one.gainDb, sizeof(float))) << length;
    }
}
