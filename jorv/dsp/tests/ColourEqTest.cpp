/*
 * Measures the colour EQ, two filters and two bells in series of control, against theory, against
 * its own computed Curve and against fresh instances. Settings go in through prepare and then
 * update, after which process changes left and right in place, one frame at a time. The first
 * update after prepare takes effect at once, while later switches of a section fade over 256
 * processed frames, so many tests depend on which of the two they start from. The last tests drive
 * the EQ from ColourEqControls, which smooths the six values block by block.
 */
#include "jorv/dsp/ColourEq.h"

#include "jorv/dsp/tests/SineMeasure.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using jorv::Param;
using jorv::dsp::ColourEq;
using jorv::dsp::ColourEqControls;
using jorv::dsp::ColourEqParams;
using jorv::dsp::colour_detail::Curve;
using jorv::test::kTwoPi;
using jorv::test::sineGain;
using jorv::test::toDb;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Prepare must come first. The update is then the first one, which sets the sections without a
// fade, so the returned EQ has its full response from frame 0.
ColourEq colourFor(const ColourEqParams& p, float fs)
{
    ColourEq eq;
    eq.prepare(fs);
    eq.update(p);
    return eq;
}

double gainOf(const ColourEqParams& p, float fs, double hz)
{
    ColourEq eq = colourFor(p, fs);
    return sineGain([&](float& l, float& r) { eq.process(l, r); }, hz, fs);
}

// Comparison is by float value: 0 and -0 count as equal, and a NaN on either side makes the
// results differ.
struct Stereo {
    std::vector<float> left, right;
    bool operator==(const Stereo&) const = default;
};

// The input stays as it is and the EQ keeps its state, so consecutive calls over adjoining ranges
// act as one stream. SIZE_MAX stands for the rest of the signal and is tested first because from +
// count would wrap round.
Stereo run(ColourEq& eq, const jorv::test::Audio& in, std::size_t from = 0, std::size_t count = SIZE_MAX)
{
    Stereo out;
    const std::size_t end = std::min(in.frames(), count == SIZE_MAX ? in.frames() : from + count);
    for (std::size_t n = from; n < end; ++n) {
        float l = in.channels[0][n];
        float r = in.channels[1][n];
        eq.process(l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// Unlike run, this doesn't shorten the range at the end: from + count must lie within the signal.
Stereo slice(const jorv::test::Audio& in, std::size_t from, std::size_t count)
{
    return {std::vector<float>(in.channels[0].begin() + static_cast<long>(from),
                in.channels[0].begin() + static_cast<long>(from + count)),
        std::vector<float>(in.channels[1].begin() + static_cast<long>(from),
            in.channels[1].begin() + static_cast<long>(from + count))};
}

// The delay and reverb presets' colours and a few of our own.
const ColourEqParams kSettings[] = {
    {120.0f, 6000.0f, 400.0f, 0.0f, 2500.0f, 2.0f}, // slap
    {350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f}, // dub
    {160.0f, 8000.0f, 400.0f, 0.0f, 5000.0f, 2.0f}, // huge room
    {20.0f, 20000.0f, 100.0f, -12.0f, 8000.0f, 9.0f},
    {1000.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f},
    {20.0f, 1000.0f, 400.0f, 0.0f, 3000.0f, 0.0f},
};

} // namespace

TEST(ColourEq, SectionsHaveTheirTextbookResponse)
{
    struct Case {
        const char* what;
        float fs;
        ColourEqParams p;
        double hz;
        double expectedDb;
    };
    const Case cases[] = {
        // Butterworth sections: −3 dB at the corner, 12 dB per octave beyond.
        {"high-pass corner", 48000.0f, {1000.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f}, 1000.0, -3.0103},
        {"low-pass corner", 44100.0f, {20.0f, 2000.0f, 400.0f, 0.0f, 3000.0f, 0.0f}, 2000.0, -3.0103},
        {"bell 1 at its centre", 48000.0f, {20.0f, 20000.0f, 400.0f, 6.0f, 3000.0f, 0.0f}, 400.0, 6.0},
        {"bell 2 at its centre", 48000.0f, {20.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, -9.0f}, 3000.0, -9.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toDb(gainOf(c.p, c.fs, c.hz)), c.expectedDb, 0.02) << c.what;

    // Two octaves below a 1 kHz high-pass: 1/sqrt(1 + (f/fc)^-4) in the analogue prototype,
    // about −24 dB (the bilinear mapping moves it a little).
    const ColourEqParams hp {1000.0f, 20000.0f, 400.0f, 0.0f, 3000.0f, 0.0f};
    // At a quarter of the corner (f/fc)^-4 is 256, so the gain is 1/sqrt(257), or -24.1 dB.
    EXPECT_NEAR(toDb(gainOf(hp, 48000.0f, 250.0)), -24.1, 0.2);
}

// The panel draws the curve and the delay limits its feedback by it: it must be the
// response the colour EQ really has.
TEST(ColourEq, CurveMatchesTheMeasuredResponse)
{
    const double probes[] = {40.0, 150.0, 400.0, 1000.0, 2500.0, 7000.0, 15000.0};
    for (const float fs : {48000.0f, 44100.0f}) {
        for (const ColourEqParams& p : kSettings) {
            // The curve is built from settings and rate alone. Each probe is then measured on a
            // new EQ, so no tail from the tone before gets into the reading.
            const Curve curve(p, fs);
            for (const double hz : probes) {
                EXPECT_NEAR(toDb(gainOf(p, fs, hz)), toDb(curve.magnitude(hz)), 0.05)
                    << "fs " << fs << " hp " << p.hpHz << " lp " << p.lpHz << " bells " << p.bell1Db << "/" << p.bell2Db
                    << " at " << hz << " Hz";
            }
        }
    }
}

TEST(ColourEq, CurveLimitsItsFrequencyAndIsFlatWithNothingOn)
{
    const Curve flat(ColourEqParams {}, 48000.0f);
    EXPECT_EQ(flat.magnitude(1000.0), 1.0);
    EXPECT_EQ(flat.magnitude(30.0), 1.0);

    const Curve c(kSettings[1], 48000.0f);
    EXPECT_EQ(c.magnitude(0.0), c.magnitude(1.0)) << "magnitude(0) is taken at 1 Hz";
    EXPECT_EQ(c.magnitude(-300.0), c.magnitude(1.0));
    EXPECT_EQ(c.magnitude(std::nan("")), c.magnitude(1.0));
    EXPECT_EQ(c.magnitude(1e9), c.magnitude(24000.0)) << "limited to half the sample rate";
    // For a 350 Hz corner the gain at 1 Hz is about (1/350)^2 = 8e-6, far below the limit.
    EXPECT_LT(c.magnitude(1.0), 1e-3) << "the high-pass is on";
}

// The peak is computed on demand and kept until a setting changes: update marks it dirty, peakGain
// clears the mark. No audio is processed between the updates here, so the result follows the new
// settings and not the progress of a fade. A 6 dB bell gives 10^(6/20) = 1.995.
TEST(ColourEq, PeakGainIsTheResponsesHighestPoint)
{
    ColourEq eq = colourFor(ColourEqParams {}, 48000.0f);
    EXPECT_EQ(eq.peakGain(), 1.0f) << "flat";

    eq.update({20.0f, 20000.0f, 400.0f, 6.0f, 3000.0f, 0.0f});
    EXPECT_NEAR(eq.peakGain(), 1.9953f, 1e-3) << "a single +6 dB bell peaks at its centre";

    eq.update({20.0f, 20000.0f, 400.0f, 12.0f, 3000.0f, 0.0f});
    EXPECT_NEAR(eq.peakGain(), 3.981f, 2e-3) << "a change is seen at once";
    EXPECT_FALSE(eq.peakDirty);
    eq.update({20.0f, 20000.0f, 400.0f, 12.0f, 3000.0f, 0.0f});
    EXPECT_FALSE(eq.peakDirty) << "the same values change nothing";

    // A cut only: the peak is where the response is highest, well above the cut.
    eq.update({20.0f, 20000.0f, 400.0f, -12.0f, 3000.0f, 0.0f});
    EXPECT_NEAR(eq.peakGain(), 1.0f, 0.01f);

    // Both filters and a bell between them: the peak is at least the bell's measured gain.
    const ColourEqParams dub = kSettings[1];
    eq.update(dub);
    // Measured on a separate EQ, which starts fully switched in; this one has not yet processed a
    // frame of its fades.
    const double bellGain = gainOf(dub, 48000.0f, dub.bell1Hz);
    EXPECT_GE(eq.peakGain(), bellGain * 0.999);
    EXPECT_LT(eq.peakGain(), 1.585f) << "below the bell's own +4 dB";
}

TEST(ColourEq, AFlatColourEqIsTransparent)
{
    const auto music = jorv::test::noise(0.1, 4, 48000, 0.8f, 2);
    ColourEq eq = colourFor(ColourEqParams {}, 48000.0f);
    EXPECT_EQ(run(eq, music), slice(music, 0, music.frames())) << "bit for bit";

    // Bells at 0 dB at odd frequencies, and the filters exactly at their off values.
    eq.update({20.0f, 20000.0f, 60.0f, 0.0f, 19000.0f, -0.0f});
    EXPECT_EQ(run(eq, music), slice(music, 0, music.frames()));
    EXPECT_FALSE(eq.hpActive || eq.lpActive || eq.bell1Active || eq.bell2Active);
}

TEST(ColourEq, SwitchingASectionCrossfadesOver256Frames)
{
    const auto music = jorv::test::noise(0.1, 8, 48000, 0.5f, 2);
    ColourEq eq = colourFor(ColourEqParams {}, 48000.0f);
    // These frames follow the first update, so the next change is a switch that fades.
    run(eq, music, 0, 100);

    ColourEqParams p;
    p.hpHz = 21.0f; // one hertz above off
    eq.update(p);
    EXPECT_TRUE(eq.hpActive);
    EXPECT_EQ(eq.hpMix, 0.0f) << "no jump at the switch";
    // The mix moves once per processed frame, not per update. Steps of 1/256 are exact in float,
    // so it reaches 1 with no rounding left over.
    for (int frame = 1; frame <= 256; ++frame) {
        run(eq, music, 100 + static_cast<std::size_t>(frame), 1);
        ASSERT_FLOAT_EQ(eq.hpMix, static_cast<float>(frame) / 256.0f) << frame;
        if (frame < 256)
            ASSERT_LT(eq.hpMix, 1.0f);
    }
    EXPECT_EQ(eq.hpMix, 1.0f);

    // Switched off again it fades out over the same span, and then passes audio untouched.
    eq.update(ColourEqParams {});
    // The flag drops at once while the section keeps running until its mix is zero. After 255
    // frames 1/256 is left, and the next frame ends the fade.
    EXPECT_FALSE(eq.hpActive);
    const Stereo fading = run(eq, music, 1000, 255);
    EXPECT_GT(eq.hpMix, 0.0f);
    EXPECT_NE(fading, slice(music, 1000, 255));
    run(eq, music, 1255, 1);
    EXPECT_EQ(eq.hpMix, 0.0f);
    EXPECT_EQ(run(eq, music, 2000, 500), slice(music, 2000, 500)) << "a faded-out section costs nothing";

    // The low-pass does the same.
    p = ColourEqParams {};
    p.lpHz = 19999.0f;
    eq.update(p);
    run(eq, music, 3000, 128);
    EXPECT_FLOAT_EQ(eq.lpMix, 0.5f);
}

TEST(ColourEq, FirstUpdateSetsSectionsWithoutAFade)
{
    ColourEq eq;
    eq.prepare(48000.0f);
    eq.update({300.0f, 5000.0f, 400.0f, 0.0f, 3000.0f, 0.0f});
    EXPECT_EQ(eq.hpMix, 1.0f);
    EXPECT_EQ(eq.lpMix, 1.0f);

    // Preparing again starts over: the same values at a new rate give the new rate's response.
    eq.prepare(44100.0f);
    eq.update({300.0f, 5000.0f, 400.0f, 0.0f, 3000.0f, 0.0f});
    const Curve at441({300.0f, 5000.0f, 400.0f, 0.0f, 3000.0f, 0.0f}, 44100.0f);
    const double measured = sineGain([&](float& l, float& r) { eq.process(l, r); }, 5000.0, 44100.0);
    EXPECT_NEAR(toDb(measured), toDb(at441.magnitude(5000.0)), 0.02);
}

TEST(ColourEq, ASectionSwitchedBackInStartsFromClearedState)
{
    const auto music = jorv::test::noise(0.1, 12, 48000, 0.5f, 2);
    const ColourEqParams on {800.0f, 3000.0f, 400.0f, 0.0f, 3000.0f, 0.0f};

    ColourEq reused = colourFor(on, 48000.0f);
    run(reused, music, 0, 1000);
    reused.update(ColourEqParams {});
    run(reused, music, 1000, 400); // fully faded out, state left behind
    reused.update(on);

    // Starts flat and is then switched on, so it fades in from zero just as the reused one does.
    // Built with the sections on it would start at full mix, and the two could not match.
    ColourEq fresh = colourFor(ColourEqParams {}, 48000.0f);
    fresh.update(on);
    EXPECT_EQ(run(reused, music, 1400, 2000), run(fresh, music, 1400, 2000));
}

// The two EQs get the same left channel and different right ones. A silent right must stay silent
// and the left outputs must agree, so leakage either way would show.
TEST(ColourEq, LeftAndRightKeepTheirOwnState)
{
    ColourEq a = colourFor(kSettings[0], 48000.0f);
    ColourEq b = colourFor(kSettings[0], 48000.0f);
    const auto music = jorv::test::noise(0.1, 3, 48000, 0.5f, 2);
    for (std::size_t n = 0; n < music.frames(); ++n) {
        float al = music.channels[0][n], ar = 0.0f;
        float bl = music.channels[0][n], br = music.channels[1][n];
        a.process(al, ar);
        b.process(bl, br);
        ASSERT_EQ(ar, 0.0f) << n;
        ASSERT_EQ(al, bl) << n;
    }
}

// No update follows the reset, so coefficients and mixes have to survive it while the filter
// histories go.
TEST(ColourEq, ResetClearsState)
{
    const auto music = jorv::test::noise(0.1, 6, 48000, 0.5f, 2);
    ColourEq used = colourFor(kSettings[2], 48000.0f);
    run(used, music, 0, 2000);
    used.reset();
    ColourEq fresh = colourFor(kSettings[2], 48000.0f);
    EXPECT_EQ(run(used, music, 2000, 1000), run(fresh, music, 2000, 1000));
}

TEST(ColourEq, SwitchingSectionsNeverClicks)
{
    // A low tone that a 2 kHz high-pass removes almost entirely: switching it in and out
    // every 40 ms swings the output between full and nothing, which must happen smoothly.
    constexpr double hz = 100.0;
    constexpr float fs = 48000.0f;
    constexpr double amplitude = 0.5;
    ColourEq eq = colourFor(ColourEqParams {}, fs);
    double worst = 0.0;
    float previous = 0.0f;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(fs); ++frame) {
        // Updates come every 256 frames and the switch flips every 1920, so a flip can wait for
        // the next update: the one at 1920 takes effect at 2048. High-pass and bell come in as the
        // low-pass goes out, so three fades overlap.
        if (frame % 256 == 0) {
            ColourEqParams p;
            const bool on = (frame / 1920) % 2 == 1;
            p.hpHz = on ? 2000.0f : 20.0f;
            p.lpHz = on ? 20000.0f : 50.0f;
            p.bell1Db = on ? 9.0f : 0.0f;
            p.bell1Hz = 100.0f;
            eq.update(p);
        }
        float l = static_cast<float>(amplitude * std::sin(kTwoPi * hz * static_cast<double>(frame) / fs));
        float r = l;
        eq.process(l, r);
        if (frame > 0)
            worst = std::max(worst, static_cast<double>(std::abs(l - previous)));
        previous = l;
    }
    // The tone's own largest step is amplitude × ω ≈ 0.0065; a hard switch would jump by up to 0.5.
    EXPECT_LT(worst, 0.03);
}

TEST(ColourEq, StaysFiniteWhateverTheSettings)
{
    const float wild[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, -5.0f, 1e-30f, 20.0f, 21.0f, 15.0f, 20000.0f};
    const float rates[] = {kNaN, 0.0f, -1.0f, 1.0f, 20.0f, 44100.0f, 48000.0f, 1e12f, kInf};
    const auto music = jorv::test::noise(0.2, 13, 48000, 1.0f, 2);
    ColourEq eq;
    // The fixed start value repeats the same choices on every run. The product wraps, which is
    // defined for unsigned, and the higher bits are used because the low ones of such a generator
    // repeat quickly. An extra draw would shift the later ones.
    unsigned pick = 7;
    auto next = [&](std::size_t count) {
        pick = pick * 1103515245u + 12345u;
        return (pick >> 16) % count;
    };
    for (std::size_t block = 0; block * 64 < music.frames(); ++block) {
        if (block % 16 == 0)
            eq.prepare(rates[next(std::size(rates))]);
        ColourEqParams p;
        for (float* f : {&p.hpHz, &p.lpHz, &p.bell1Hz, &p.bell1Db, &p.bell2Hz, &p.bell2Db})
            *f = wild[next(std::size(wild))];
        eq.update(p);
        ASSERT_TRUE(std::isfinite(eq.peakGain()));
        // The curve draws its own rate, so it also meets pairs of rate and settings that the
        // running EQ doesn't.
        const Curve curve(p, rates[next(std::size(rates))]);
        for (const double hz : {0.0, 20.0, 1000.0, 1e6})
            ASSERT_TRUE(std::isfinite(curve.magnitude(hz)));
        for (std::size_t n = block * 64; n < std::min(music.frames(), (block + 1) * 64); ++n) {
            float l = music.channels[0][n], r = music.channels[1][n];
            eq.process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "block " << block << " frame " << n;
        }
    }
}

// One bad channel silences both for that frame and clears the histories. Afterwards the EQ must
// equal a fresh one bit for bit, so neither side may keep anything from the music before.
TEST(ColourEq, ANonFiniteInputDoesNotPoisonTheState)
{
    ColourEq eq = colourFor(kSettings[1], 48000.0f);
    const auto music = jorv::test::noise(0.05, 5, 48000, 0.5f, 2);
    run(eq, music);
    float l = 0.1f, r = kInf;
    eq.process(l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    ColourEq fresh = colourFor(kSettings[1], 48000.0f);
    EXPECT_EQ(run(eq, music), run(fresh, music));
}

TEST(ColourEqControls, BeginBlockAdvancesAllSixByTheBlockRule)
{
    ColourEqControls c;
    const ColourEqParams d = c.smoothedParams();
    EXPECT_EQ(d.hpHz, 20.0f);
    EXPECT_EQ(d.lpHz, 20000.0f);
    EXPECT_EQ(d.bell1Hz, 400.0f);
    EXPECT_EQ(d.bell1Db, 0.0f);
    EXPECT_EQ(d.bell2Hz, 3000.0f);
    EXPECT_EQ(d.bell2Db, 0.0f);

    Param<float>* all[] = {&c.hpHz, &c.lpHz, &c.bell1Hz, &c.bell1Db, &c.bell2Hz, &c.bell2Db};
    std::vector<float> start, goal;
    for (int i = 0; i < 6; ++i) {
        start.push_back(all[i]->smoothed);
        // The distances differ, from 4 up to 24, so a control that took another's goal would show.
        // After the quarter step below, hpHz is at 20 + 4 x 0.25 = 21.
        goal.push_back(start.back() + 4.0f * static_cast<float>(i + 1));
        all[i]->set(goal.back());
    }
    c.beginBlock(0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(all[i]->smoothed, start[static_cast<std::size_t>(i)]) << i;
    c.beginBlock(128); // a quarter of the way
    for (int i = 0; i < 6; ++i) {
        const float s0 = start[static_cast<std::size_t>(i)], g = goal[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(all[i]->smoothed, s0 + (g - s0) * 0.25f) << i;
        EXPECT_EQ(all[i]->rampLeft, 256) << i;
    }
    // Targets are the values last set, whatever the ramps have reached; snapNow then moves the
    // smoothed values onto them.
    const ColourEqParams t = c.targets();
    EXPECT_EQ(t.bell2Db, goal[5]);
    c.snapNow();
    EXPECT_EQ(c.smoothedParams().hpHz, goal[0]);
    EXPECT_EQ(c.bell2Db.rampLeft, 0);
}

TEST(ColourEq, ProcessingUpdatingAndPeakGainNeverTouchTheHeap)
{
    ColourEqControls c;
    ColourEq eq;
    eq.prepare(48000.0f);
    const auto music = jorv::test::noise(0.05, 9, 48000, 0.5f, 2);
    const auto counts = jorv::test::heapOpsDuring([&] {
        // Follows the order of real use: set, beginBlock, update, peakGain, then the frames. The
        // high-pass goal jumps from block to block (20, 276, 32 Hz), so the peak search runs again
        // inside the count and is not just read back.
        for (std::size_t start = 0; start + 256 <= music.frames(); start += 256) {
            c.hpHz.set(20.0f + static_cast<float>(start % 500));
            c.bell1Db.set(3.0f);
            c.beginBlock(256);
            eq.update(c.smoothedParams());
            (void)eq.peakGain();
            for (std::size_t n = start; n < start + 256; ++n) {
                float l = music.channels[0][n], r = music.channels[1][n];
                eq.process(l, r);
            }
        }
        eq.reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}
