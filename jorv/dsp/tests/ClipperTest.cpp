/*
 * Runs the clipper on known signals and checks coefficients, knee curve, dry delay, fades,
 * reduction meter, oversampling and heap use. Many tests get a clipper from makeClipper, pass a
 * signal through it in place, and compare the result with the delayed input or with a second
 * clipper. The clipper carries a delay ring, filter histories, a fade and a meter from frame to
 * frame, so two that are compared must see the same frames and updates in the same order. Many
 * comparisons are bit exact, so even reordering float operations in the clipper can fail them.
 */
#include "jorv/dsp/Clipper.h"

#include "jorv/dsp/Halfband.h"

#include "jorv/dsp/tests/LineSpectrum.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/UnevenBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using jorv::dsp::ClipParams;
using jorv::dsp::Clipper;
namespace ls = jorv::dsp::line_spectrum;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kDelay = Clipper::kLatency;

struct Stereo {
    std::vector<float> l, r;
};

// Works on a copy, so the caller keeps the input to compare with. The clipper's state carries on
// from one call to the next.
Stereo run(Clipper& c, const Stereo& in)
{
    Stereo out = in;
    for (std::size_t i = 0; i < in.l.size(); ++i)
        c.process(out.l[i], out.r[i]);
    return out;
}

Stereo stereoSine(double hzL, double hzR, float amplitude, std::size_t frames)
{
    Stereo s;
    for (std::size_t i = 0; i < frames; ++i) {
        s.l.push_back(amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hzL * i / 48000.0)));
        s.r.push_back(amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hzR * i / 48000.0 + 1.0)));
    }
    return s;
}

Stereo stereoNoise(float amplitude, std::size_t frames, std::uint32_t seed)
{
    const auto a = jorv::test::noise(static_cast<double>(frames) / 48000.0, seed, 48000, amplitude, 2);
    return {a.channels[0], a.channels[1]};
}

float delayed(const std::vector<float>& x, std::size_t i)
{
    return i < kDelay ? 0.0f : x[i - kDelay];
}

// The update comes before the reset because reset moves the fade straight to the end that the
// current on switch asks for. A clipper made here therefore starts fully wet or fully dry; in the
// other order a test could begin inside a fade.
Clipper makeClipper(const ClipParams& p)
{
    Clipper c;
    c.update(p, 48000.0f);
    c.reset();
    return c;
}

} // namespace

// Drive is held to 0 to 18 dB, the ceiling to -12 to 0 dB and soft to 0 to 1. Decibels become
// gains by 10^(dB/20), so 6 dB gives 1.995. The knee is 1 - soft: with soft 0.35 the curve starts
// to bend at 0.65 of the ceiling.
TEST(Clipper, UserValuesBecomeCoefficients)
{
    const struct {
        ClipParams p;
        float driveGain, ceiling, knee;
    } cases[] = {
        {{true, 0.0f, 0.0f, 0.35f}, 1.0f, 1.0f, 0.65f},
        {{true, 6.0f, -6.0f, 0.5f}, 1.9952623f, 0.50118723f, 0.5f},
        {{true, -5.0f, -20.0f, -1.0f}, 1.0f, 0.25118864f, 1.0f}, // below the ranges
        {{true, 24.0f, 3.0f, 2.0f}, 7.9432823f, 1.0f, 0.0f}, // above them
        {{true, kNaN, kNaN, kNaN}, 1.0f, 1.0f, 0.65f}, // NaN: the defaults
        {{true, kInf, kInf, kInf}, 7.9432823f, 1.0f, 0.0f},
        {{true, -kInf, -kInf, -kInf}, 1.0f, 0.25118864f, 1.0f},
    };
    for (const auto& c : cases) {
        Clipper clip;
        clip.update(c.p, 48000.0f);
        SCOPED_TRACE(
            testing::Message() << c.p.driveDb << " dB drive, " << c.p.ceilingDb << " dB ceiling, soft " << c.p.soft);
        EXPECT_NEAR(clip.driveGain, c.driveGain, 1e-6f);
        EXPECT_NEAR(clip.ceiling, c.ceiling, 1e-7f);
        EXPECT_NEAR(clip.knee, c.knee, 1e-7f);
        // At 48 kHz a 5 ms fade is 240 frames, and the meter's time constant of 0.25 s is 12000
        // frames.
        EXPECT_FLOAT_EQ(clip.mixStep, 1.0f / 240.0f);
        EXPECT_FLOAT_EQ(clip.reductionDecay, std::exp(-1.0f / 12000.0f));
    }
    // A rate below 1 (or none at all) is taken as 1 Hz, one beyond 1 MHz as 1 MHz.
    for (float rate : {0.0f, -48000.0f, kNaN}) {
        // At 1 Hz the fade would last 0.005 frames, so its step is limited to 1 and a switch
        // completes in one frame. The decay is exp(-1 / (0.25 x 1)) = exp(-4).
        Clipper clip;
        clip.update(ClipParams {}, rate);
        EXPECT_EQ(clip.mixStep, 1.0f) << rate;
        EXPECT_FLOAT_EQ(clip.reductionDecay, std::exp(-4.0f)) << rate;
    }
    Clipper fast;
    fast.update(ClipParams {}, kInf);
    EXPECT_FLOAT_EQ(fast.mixStep, 1.0f / 5000.0f);
}

// The curve is a line up to k x ceiling, a parabola up to (2 - k) x ceiling and flat beyond. The
// slope falls evenly from 1 to 0 over a width of 2(1 - k), so it averages 1/2 and adds 1 - k,
// which lands just on the ceiling. With soft 0.35, k is 0.65 and the flat part starts at 1.35.
TEST(Clipper, KneeCurveMeetsTheLineAndTheCeilingSmoothly)
{
    for (float soft : {0.1f, 0.35f, 0.7f, 1.0f}) {
        for (float ceilingDb : {0.0f, -6.0f, -12.0f}) {
            Clipper c = makeClipper({true, 0.0f, ceilingDb, soft});
            SCOPED_TRACE(testing::Message() << "soft " << soft << ", ceiling " << ceilingDb << " dB");
            const float k = c.knee;
            const float top = (2.0f - k) * c.ceiling;
            EXPECT_NEAR(c.curve(k * c.ceiling), k * c.ceiling, 1e-6f);
            EXPECT_NEAR(c.curve(top * 0.99999f), c.ceiling, 1e-5f);
            EXPECT_EQ(c.curve(top), c.ceiling);
            EXPECT_EQ(c.curve(-5.0f), -c.ceiling);
            // Slope 1 where the knee starts, 0 where it ends.
            // (Secants over 1e-3 of the ceiling differ from the tangent by |kneeA| * 1e-3.)
            const float h = 1e-3f * c.ceiling;
            const float tolerance = 1.2e-3f * std::abs(c.kneeA) + 2e-4f;
            EXPECT_NEAR((c.curve(k * c.ceiling + h) - c.curve(k * c.ceiling)) / h, 1.0f, tolerance);
            EXPECT_NEAR((c.curve(top) - c.curve(top - h)) / h, 0.0f, tolerance);
            // The sweep ends at 3.0, past the highest top of 2.0 (soft 1, ceiling 0 dB), so it
            // crosses line, knee and flat part. Starting from 0 also shows that no output is
            // negative.
            float last = 0.0f;
            for (int i = 1; i <= 3000; ++i) {
                const float s = 1e-3f * static_cast<float>(i);
                const float y = c.curve(s);
                ASSERT_GE(y, last) << s;
                ASSERT_LE(y, c.ceiling) << s;
                ASSERT_EQ(c.curve(-s), -y) << s;
                last = y;
            }
        }
    }
}

// The latency stays when the clipper is off, so switching doesn't shift the audio in time. The
// second setting has full drive and the lowest ceiling, neither of which may reach the dry path.
TEST(Clipper, OffIsAnEighteenFrameDelay)
{
    const Stereo in = stereoNoise(3.0f, 4800, 3);
    for (const ClipParams& p : {ClipParams {false, 0.0f, 0.0f, 0.35f}, ClipParams {false, 18.0f, -12.0f, 0.0f}}) {
        Clipper c = makeClipper(p);
        const Stereo out = run(c, in);
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_EQ(out.l[i], delayed(in.l, i)) << i;
            ASSERT_EQ(out.r[i], delayed(in.r, i)) << i;
        }
        EXPECT_EQ(c.reductionDb, 0.0f);
    }
}

// The output is the delayed driven input plus a filtered residual, the difference between curve
// and line. Below the knee this is zero, so the comparison can be exact. In the last case 0.015 x
// 7.94 = 0.119 stays under 0.5 x 0.251 = 0.126.
TEST(Clipper, BelowTheKneeTheDrivenInputPassesExactly)
{
    // Fast-rate peaks stay at or below knee x ceiling, so the residual is exactly zero.
    const struct {
        ClipParams p;
        float amplitude;
    } cases[] = {
        {{true, 6.0f, 0.0f, 0.35f}, 0.3f}, // 0.6 against a knee at 0.65
        {{true, 0.0f, -6.0f, 0.2f}, 0.39f}, // 0.39 against 0.401
        {{true, 12.0f, 0.0f, 0.0f}, 0.24f}, // hard clip at 1, 0.955 in
        {{true, 18.0f, -12.0f, 0.5f}, 0.015f},
    };
    for (const auto& c : cases) {
        Clipper clip = makeClipper(c.p);
        const Stereo in = stereoSine(110.0, 440.0, c.amplitude, 9600);
        const Stereo out = run(clip, in);
        SCOPED_TRACE(testing::Message() << c.p.driveDb << " dB drive, " << c.p.ceilingDb << " dB ceiling");
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_EQ(out.l[i], delayed(in.l, i) * clip.driveGain) << i;
            ASSERT_EQ(out.r[i], delayed(in.r, i) * clip.driveGain) << i;
        }
        EXPECT_EQ(clip.reductionDb, 0.0f);
    }
}

// Soft 0 makes this a hard clip at 0.501; filtering back to the base rate can ripple round it,
// hence the tolerance. Peaks 24 frames apart refresh the meter. Between them it falls by a factor
// of exp(-24 / 12000) = 0.998, about 0.012 dB of 6 dB, inside the 0.03 allowed.
TEST(Clipper, FullScaleSineIntoAMinusSixCeiling)
{
    Clipper c = makeClipper({true, 0.0f, -6.0f, 0.0f});
    const Stereo in = stereoSine(1000.0, 1000.0, 1.0f, 9600);
    const Stereo out = run(c, in);
    float peak = 0.0f;
    for (std::size_t i = 4800; i < out.l.size(); ++i)
        peak = std::max({peak, std::abs(out.l[i]), std::abs(out.r[i])});
    EXPECT_NEAR(peak, 0.501f, 0.006f);
    // 20 log10(1 / 0.501), held and decaying for the few frames since the last peak.
    EXPECT_NEAR(c.reductionDb, 6.0f, 0.03f);

    // After the signal stops the meter decays with a 0.25 s time constant.
    const float start = c.reductionDb;
    // 12000 frames are one time constant, so 1/e of the reading is left. Clipped frames still in
    // the delay can hold the meter up a little: one frame moves the ratio by about 3e-5, so 1e-3
    // covers some 30.
    for (int i = 0; i < 12000; ++i) {
        float l = 0.0f, r = 0.0f;
        c.process(l, r);
    }
    EXPECT_NEAR(c.reductionDb / start, std::exp(-1.0f), 1e-3f);
}

TEST(Clipper, EngagingFadesFromDryToClippedOverFiveMilliseconds)
{
    const ClipParams onParams {true, 12.0f, -6.0f, 0.35f};
    ClipParams offParams = onParams;
    offParams.on = false;
    const Stereo in = stereoNoise(1.0f, 2000, 5);

    Clipper fading = makeClipper(offParams);
    const std::size_t engageAt = 500;
    Stereo pre {{in.l.begin(), in.l.begin() + engageAt}, {in.r.begin(), in.r.begin() + engageAt}};
    run(fading, pre);

    // The reference is fully wet from the same frame, with the same clean filters.
    Clipper wet = fading;
    // The copy keeps the dry history gathered so far, which a reset would lose. The mix is set to
    // 1 by hand because update alone would start a fade.
    wet.update(onParams, 48000.0f);
    wet.mix = 1.0f;
    wet.clearOversampler();
    fading.update(onParams, 48000.0f);

    int framesToFull = -1;
    for (std::size_t i = engageAt; i < in.l.size(); ++i) {
        float l = in.l[i], r = in.r[i];
        float wl = l, wr = r;
        fading.process(l, r);
        wet.process(wl, wr);
        const float dryL = in.l[i - kDelay], dryR = in.r[i - kDelay];
        const float m = fading.mix;
        // The mix moves before the frame is output, so counting starts at 1: frame 500 has k = 1
        // and a mix of 1/240, frame 619 has k = 120 and a mix of 0.5.
        const int k = static_cast<int>(i - engageAt) + 1;
        if (m < 1.0f) {
            ASSERT_NEAR(m, static_cast<float>(k) / 240.0f, 1e-5f) << k;
            // Exact only while the clipper blends in this same form; m * wet + (1 - m) * dry can
            // round differently.
            ASSERT_EQ(l, dryL + m * (wl - dryL)) << k;
            ASSERT_EQ(r, dryR + m * (wr - dryR)) << k;
        } else {
            if (framesToFull < 0)
                framesToFull = k;
            ASSERT_EQ(l, wl) << k;
            ASSERT_EQ(r, wr) << k;
        }
    }
    EXPECT_NEAR(framesToFull, 240, 1);
}

// Switched off at frame 1000, the mix falls by 1/240 a frame: 239/240 at frame 1000, 1/240 at
// frame 1238, then zero at 1239 or, with rounding, a frame later. The dry comparison starts at
// 1241, past both.
TEST(Clipper, DisengagingFadesOutThenPassesDry)
{
    const ClipParams onParams {true, 12.0f, -6.0f, 0.35f};
    ClipParams offParams = onParams;
    offParams.on = false;
    const Stereo in = stereoNoise(1.0f, 3000, 9);
    Clipper c = makeClipper(onParams);
    Stereo out = in;
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        if (i == 1000)
            c.update(offParams, 48000.0f);
        c.process(out.l[i], out.r[i]);
        if (i >= 1000 && i < 1239)
            ASSERT_GT(c.mix, 0.0f) << i;
    }
    for (std::size_t i = 1241; i < in.l.size(); ++i) {
        ASSERT_EQ(out.l[i], in.l[i - kDelay]) << i;
        ASSERT_EQ(out.r[i], in.r[i - kDelay]) << i;
    }
    EXPECT_EQ(c.mix, 0.0f);
    // Decay alone would not reach zero: the roughly 1760 frames after the fade would still leave
    // 86 percent of the reading.
    EXPECT_EQ(c.reductionDb, 0.0f);
}

// A symmetric hard clip makes odd harmonics. With the tone at bin 611 of 4096 the third falls on
// bin 1833, under half the rate at 2048. The fifth, at 3055, folds back to 4096 - 3055 = 1041,
// where it counts as alias.
TEST(Clipper, OversamplingKeepsAliasesDownComparedWithPlainClipping)
{
    // About 7.1 kHz, clipped hard at -6 dB: the in-band lines are the tone and its third
    // harmonic; everything else in the output is alias.
    constexpr std::size_t n = 4096;
    constexpr std::size_t k = 611;
    Clipper c = makeClipper({true, 0.0f, -6.0f, 0.0f});
    std::vector<float> plain, clipped;
    for (std::size_t i = 0; i < 2 * n + kDelay; ++i) {
        const float x = ls::binSine(i, k, n, 1.0);
        plain.push_back(std::clamp(x, -c.ceiling, c.ceiling));
        float l = x, r = x;
        c.process(l, r);
        if (i >= kDelay)
            clipped.push_back(l);
    }
    const double plainDb = ls::aliasDb(plain, n, k);
    const double clippedDb = ls::aliasDb(clipped, n, k);
    EXPECT_LT(clippedDb, plainDb - 20.0) << "plain " << plainDb << " dB, clipper " << clippedDb << " dB";
}

// The oversampling chain one channel at a time through plain Halfband stages, as a reference
// for the clipper's two channels run side by side.
struct OneChannelOversampler {
    // The stages keep history, so a channel needs its own instance and one residual call per
    // frame.
    jorv::dsp::Halfband<14> up1;
    jorv::dsp::Halfband<10> up2;
    jorv::dsp::Halfband<10> down2;
    jorv::dsp::Halfband<14> down1;
    float centreDelay = 0.0f;

    float residual(const Clipper& c, float driven)
    {
        const auto stage1 = up1.upsample(driven);
        // The pass-through sample waits one frame, so the second stage gets the previous frame's
        // pass-through and then this frame's interpolated sample. The two up2 calls share one
        // history and can't be swapped.
        const float first = centreDelay;
        centreDelay = stage1.passThrough;
        const auto a = up2.upsample(first);
        const auto b = up2.upsample(stage1.interpolated);
        const float fast[4] = {a.interpolated, a.passThrough, b.interpolated, b.passThrough};
        float r[4];
        // What goes down is the difference from the line, not the signal, so audio below the knee
        // gives the down filters nothing but zeros.
        for (int i = 0; i < 4; ++i)
            r[i] = c.curve(fast[i]) - fast[i];
        const float half0 = down2.decimate(r[0], r[1]);
        const float half1 = down2.decimate(r[2], r[3]);
        return down1.decimate(half0, half1);
    }
};

TEST(Clipper, BothChannelsOversampleWithTheBitsOfOneChannelAtATime)
{
    // Hard, default and softest knees, driven well past the ceiling and left below it; the two
    // channels carry different signals so that a lane mix-up shows.
    const ClipParams cases[] = {
        {true, 12.0f, -6.0f, 0.0f}, {true, 6.0f, -3.0f, 0.35f}, {true, 18.0f, -12.0f, 1.0f}, {true, 0.0f, 0.0f, 0.35f}};
    const Stereo in = stereoNoise(1.5f, 3000, 29);
    for (const ClipParams& p : cases) {
        SCOPED_TRACE(p.soft);
        Clipper c = makeClipper(p);
        OneChannelOversampler left, right;
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            const float xl = in.l[i] * c.driveGain;
            const float xr = in.r[i] * c.driveGain;
            float rl = 0.0f, rr = 0.0f;
            c.runOversampled(xl, xr, rl, rr);
            ASSERT_EQ(rl, left.residual(c, xl)) << i;
            ASSERT_EQ(rr, right.residual(c, xr)) << i;
        }
    }
}

// Once the down filters hold only zeros, running them can't change the result, so they can be left
// out. The next burst must still find the right history, which the bursts of 3 and 1 frames put to
// the test.
TEST(Clipper, QuietStretchesSkipTheDownStagesWithTheBitsOfTheFullChain)
{
    // Below the knee for long stretches, with bursts far past it in between and a quiet
    // stretch just too short to skip: the residuals stay those of the full chain one
    // channel at a time, while a long quiet stretch does reach the skip.
    const ClipParams p {true, 6.0f, -3.0f, 0.35f};
    Clipper c = makeClipper(p);
    OneChannelOversampler left, right;
    const Stereo loud = stereoNoise(1.5f, 3000, 41);
    const Stereo soft = stereoSine(220.0, 330.0, 0.05f, 3000);
    struct Stretch {
        const Stereo* source;
        std::size_t frames;
    };
    const Stretch stretches[] = {{&soft, 400}, {&loud, 60}, {&soft, 20}, {&loud, 3}, {&soft, 700}, {&loud, 200},
        {&soft, 5}, {&loud, 1}, {&soft, 300}};
    std::size_t at = 0;
    bool skipped = false;
    for (const Stretch& s : stretches) {
        for (std::size_t k = 0; k < s.frames; ++k, ++at) {
            const float xl = s.source->l[at % 3000] * c.driveGain;
            const float xr = s.source->r[at % 3000] * c.driveGain;
            // Set to -1 because quiet frames should give 0: a skip that left the outputs unwritten
            // would show.
            float rl = -1.0f, rr = -1.0f;
            c.runOversampled(xl, xr, rl, rr);
            ASSERT_EQ(rl, left.residual(c, xl)) << at;
            ASSERT_EQ(rr, right.residual(c, xr)) << at;
            // Equal bits don't prove that the skip was taken, so the counter is watched as well.
            skipped = skipped || c.oversampler.quietFrames >= Clipper::Oversampler::kFlushFrames;
        }
    }
    EXPECT_TRUE(skipped);
}

// 3e38 times a drive of 7.94 overflows to infinity, and 1e20 is finite while its square is not.
// One setting is off, so the dry path has to cope with these samples too.
TEST(Clipper, BadInputsAndSettingsStayFinite)
{
    const float bad[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e20f};
    for (const ClipParams& p : {ClipParams {true, kInf, kNaN, kNaN}, ClipParams {true, 18.0f, -kInf, -3.0f},
             ClipParams {false, kNaN, kInf, kInf}, ClipParams {true, -kInf, 0.0f, 1.0f}}) {
        for (float rate : {48000.0f, kNaN, 0.0f, 1e9f, kInf}) {
            Clipper c;
            c.update(p, rate);
            c.reset();
            Stereo in = stereoNoise(2.0f, 600, 13);
            for (std::size_t i = 0; i < std::size(bad); ++i) {
                in.l[100 + 7 * i] = bad[i];
                in.r[103 + 11 * i] = bad[std::size(bad) - 1 - i];
            }
            const Stereo out = run(c, in);
            for (std::size_t i = 0; i < out.l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i << " at rate " << rate;
            }
            EXPECT_TRUE(std::isfinite(c.reductionDb));
        }
    }
    // A NaN counts as a silent sample: the output is that of the same signal with a zero.
    Stereo withNaN = stereoNoise(1.5f, 400, 17);
    Stereo withZero = withNaN;
    withNaN.l[50] = kNaN;
    withZero.l[50] = 0.0f;
    Clipper a = makeClipper({true, 6.0f, -3.0f, 0.35f});
    Clipper b = a;
    const Stereo outA = run(a, withNaN);
    const Stereo outB = run(b, withZero);
    for (std::size_t i = 0; i < outA.l.size(); ++i)
        ASSERT_EQ(outA.l[i], outB.l[i]) << i;
}

// Reset clears the audio history and the meter but keeps the coefficients, since no update follows
// it before the two clippers are compared. The loud noise makes leftovers show.
TEST(Clipper, ResetStartsOverWithoutAFade)
{
    const ClipParams p {true, 9.0f, -4.0f, 0.6f};
    const Stereo loud = stereoNoise(2.0f, 1000, 19);
    const Stereo next = stereoSine(300.0, 700.0, 0.9f, 1000);

    Clipper used = makeClipper(p);
    run(used, loud);
    used.reset();
    EXPECT_EQ(used.mix, 1.0f);
    EXPECT_EQ(used.reductionDb, 0.0f);
    EXPECT_EQ(used.ringPos, 0);
    Clipper fresh = makeClipper(p);
    const Stereo a = run(used, next);
    const Stereo b = run(fresh, next);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(used.driveGain, fresh.driveGain);

    ClipParams off = p;
    off.on = false;
    used.update(off, 48000.0f);
    used.reset();
    EXPECT_EQ(used.mix, 0.0f) << "a reset clipper that is off starts fully dry";
}

TEST(Clipper, ARunGivesTheBitsOfProcessInEitherEncoding)
{
    // Engaging and disengaging fades, drive over the knee, quiet stretches that skip the down
    // stages, a non-finite sample and uneven runs, each with its own update.
    Stereo in = stereoSine(220.0, 331.0, 0.9f, 9000);
    for (std::size_t i = 3000; i < 4500; ++i)
        in.l[i] = in.r[i] = 0.0f;
    // A quiet stretch that is not silence, below the knee with room to spare, ending where a
    // run ends; the next run starts with a click far past the knee, which reads the history
    // the quiet runs left.
    for (std::size_t i = 7000; i < 8442; ++i) {
        in.l[i] *= 0.02f;
        in.r[i] *= 0.02f;
    }
    // The click has to sit on the first frame of a run. If the helper's block lengths change, this
    // index and the loop's end must move with them.
    in.l[8442] = in.r[8442] = 1.0f;
    in.r[6000] = kNaN;
    // Settings follow from the run number alone, so both clippers get the same ones. Runs 8, 17
    // and 26 are off, which gives a fade out and a fade back in; soft changes at run 6, drive at
    // 12 and the ceiling at 20.
    const auto settingsAt = [](int run) {
        return ClipParams {run % 9 != 8, run < 12 ? 9.0f : 3.0f, run < 20 ? -6.0f : -1.0f, run < 6 ? 0.35f : 0.8f};
    };
    jorv::test::inEitherEncodingOverUnevenBlocks(in.l.size(), [&](const auto& walk) {
        Clipper framewise, runwise;
        Stereo want = in, got = in;
        walk(
            [&](int run, std::size_t at, std::size_t n) {
                framewise.update(settingsAt(run), 48000.0f);
                for (std::size_t i = at; i < at + n; ++i)
                    framewise.process(want.l[i], want.r[i]);
            },
            [&](int run, std::size_t at, std::size_t n) {
                runwise.update(settingsAt(run), 48000.0f);
                runwise.processRun(got.l.data() + at, got.r.data() + at, static_cast<int>(n));
            });
        EXPECT_EQ(got.l, want.l);
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(framewise.reductionDb, runwise.reductionDb);
    });
}

// Vectors allocate, so the signals are made before counting starts. The switch flips every 256
// frames, longer than the 240-frame fade, so dry, fading and wet frames are covered.
TEST(Clipper, ProcessAndUpdateTouchNoHeap)
{
    Clipper c = makeClipper({true, 12.0f, -6.0f, 0.35f});
    const Stereo in = stereoNoise(1.0f, 2048, 23);
    Stereo out = in;
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            if (i % 256 == 0)
                c.update({(i / 256) % 2 == 0, 12.0f, -6.0f, 0.35f}, 48000.0f);
            c.process(out.l[i], out.r[i]);
        }
        c.reset();
    });
    EXPECT_TRUE(counts.clean());
}
