/*
 * Checks a stereo limiter that delays its input by a look-ahead, applies the input gain and a
 * smoothed limiting gain, and holds the result to a ceiling. A test prepares the limiter for a
 * rate, updates it with settings and then feeds it one frame at a time, with process overwriting
 * the two samples it is given. Since output is late by latency(), written d, frame i is compared
 * with input frame i - d. Many tests also read the limiter's own fields, such as its fade, running
 * sum and meter values, to see why an output came out as it did. The run form and heap use are
 * checked at the end.
 */
#include "jorv/dsp/Limiter.h"
#include "tests/support/UnevenBlocks.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using jorv::dsp::Limiter;
using jorv::dsp::LimitParams;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The input gain moves frame by frame, so it is a vector beside the channels. All three must have
// the same length, as the tests index them by l.size().
struct Stereo {
    std::vector<float> l, r, gain;
};

Stereo stereoNoise(float amplitude, std::size_t frames, std::uint32_t seed, float gain = 1.0f)
{
    // The fixture takes a length in seconds, so frames is divided by the same 48000 that is passed
    // as its rate. This holds whatever rate the limiter under test uses.
    const auto a = jorv::test::noise(static_cast<double>(frames) / 48000.0, seed, 48000, amplitude, 2);
    return {a.channels[0], a.channels[1], std::vector<float>(frames, gain)};
}

// Gives a limiter in its settled state. Setting fade by hand makes it fully on or fully off from
// the first frame, so exact comparisons need not allow for a fade.
Limiter prepared(const LimitParams& p, double rate = 48000.0)
{
    Limiter lim;
    lim.prepare(rate);
    lim.update(p, static_cast<float>(rate));
    lim.fade = p.on ? 1.0f : 0.0f;
    return lim;
}

// The gain the box filters produced for the last frame.
float boxGain(const Limiter& lim)
{
    // A running sum divided by the filter's length is its mean, which is 1 when nothing is being
    // limited.
    return static_cast<float>(lim.box2Sum / lim.boxLength);
}

// Loud material of every kind the brick wall has to hold: noise, lone impulses, square waves
// at full scale, and bursts that start from silence.
Stereo torture(std::uint32_t seed)
{
    Stereo s = stereoNoise(4.0f, 48000, seed, 1.0f);
    std::mt19937 rng(seed);
    // 3.98 is about 12 dB.
    std::uniform_real_distribution<float> gainDist(1.0f, 3.98f);
    for (std::size_t i = 0; i < s.l.size(); ++i) {
        // Integer division cuts the 48000 frames into eight parts of 6000. Part 0 stays plain
        // noise at gain 1, and parts 5 to 7 keep the noise under a random gain.
        const std::size_t part = i / 6000;
        if (part == 1) { // square waves at full scale, with a different period each side
            // The sides flip after 37 and 120 frames, so their edges drift against each other.
            s.l[i] = ((i / 37) % 2 == 0) ? 1.0f : -1.0f;
            s.r[i] = ((i / 120) % 2 == 0) ? 1.0f : -1.0f;
        } else if (part == 2) { // lone impulses in silence
            // Peaks on one side are 500 or 733 frames apart, well beyond the 97-frame window at 48
            // kHz, so the gain has begun to recover before that side peaks again.
            s.l[i] = (i % 500 == 0) ? 8.0f : 0.0f;
            s.r[i] = (i % 733 == 0) ? -3.0f : 0.0f;
        } else if (part == 3) { // bursts after silence
            // Keeps one stretch of 100 frames in four, so a burst starts after 300 silent frames.
            if ((i / 100) % 4 != 0) {
                s.l[i] = 0.0f;
                s.r[i] = 0.0f;
            }
        } else if (part == 4) { // a rising ramp of input gain
            // Part 4 starts at frame 24000, so the ramp runs from 1 to just under 3.98 and the
            // unsigned subtraction cannot wrap.
            s.gain[i] = 1.0f + 2.98f * static_cast<float>(i - 24000) / 6000.0f;
        } else if (part >= 5) {
            // A new gain for each frame, so a limiter that paired a sample with a neighbour's gain
            // would miss the ceiling.
            s.gain[i] = gainDist(rng);
        }
    }
    return s;
}

} // namespace

TEST(Limiter, LookAheadFollowsTheRate)
{
    // The rows fit 2 ms of frames, at least 2, with a box of half that plus 1 and a window of the
    // whole plus 1. At 44.1 kHz, 88.2 frames become 88, 45 and 89. Two boxes of 49 in a row span
    // 49 + 49 - 1 = 97 frames, exactly the window. Zero, negative and NaN rates end at the
    // minimum.
    const struct {
        double rate;
        int lookahead, boxLength, window;
    } cases[] = {
        {48000.0, 96, 49, 97}, {44100.0, 88, 45, 89}, {96000.0, 192, 97, 193}, {22050.0, 44, 23, 45}, {1000.0, 2, 2, 3},
        {1.0, 2, 2, 3}, {0.0, 2, 2, 3}, {-5.0, 2, 2, 3}, {kNaN, 2, 2, 3},
        {1e12, 2000, 1001, 2001}, // rates beyond any device are held at 1 MHz
    };
    for (const auto& c : cases) {
        Limiter lim;
        lim.prepare(c.rate);
        EXPECT_EQ(lim.lookahead, c.lookahead) << c.rate;
        EXPECT_EQ(lim.latency(), c.lookahead) << c.rate;
        EXPECT_EQ(lim.boxLength, c.boxLength) << c.rate;
        EXPECT_EQ(lim.window, c.window) << c.rate;
        EXPECT_EQ(lim.delayLeft.size(), static_cast<std::size_t>(c.lookahead));
        EXPECT_EQ(lim.minValues.size(), static_cast<std::size_t>(c.window + 1));
    }
    Limiter lim;
    EXPECT_EQ(lim.lookahead, 96) << "a new limiter is ready for 48 kHz";
    // Before prepare the ceiling is full scale; afterwards it is the -0.3 dB default, about 0.966.
    EXPECT_EQ(lim.ceiling, 1.0f);
    lim.prepare(48000.0);
    EXPECT_FLOAT_EQ(lim.ceiling, std::pow(10.0f, -0.3f / 20.0f));
    // The factor for one frame of a 120 ms release: after 5760 frames the product has fallen to
    // 1/e.
    EXPECT_FLOAT_EQ(lim.releaseCoeff, std::exp(-1.0f / (0.12f * 48000.0f)));
}

TEST(Limiter, UserValuesAreClamped)
{
    // The ceiling is held to -12 to 0 dB and the release to 10 to 1000 ms. Infinities go to the
    // nearer end, but NaN has no nearer end and takes the defaults, -0.3 dB and 120 ms.
    const struct {
        LimitParams p;
        float ceilingDb, releaseMs;
    } cases[] = {
        {{true, -0.3f, 120.0f}, -0.3f, 120.0f},
        {{true, 6.0f, 5.0f}, 0.0f, 10.0f},
        {{true, -40.0f, 5000.0f}, -12.0f, 1000.0f},
        {{true, kNaN, kNaN}, -0.3f, 120.0f},
        {{true, kInf, kInf}, 0.0f, 1000.0f},
        {{true, -kInf, -kInf}, -12.0f, 10.0f},
    };
    for (const auto& c : cases) {
        Limiter lim;
        lim.update(c.p, 48000.0f);
        EXPECT_FLOAT_EQ(lim.ceiling, std::pow(10.0f, c.ceilingDb / 20.0f)) << c.p.ceilingDb;
        EXPECT_FLOAT_EQ(lim.releaseCoeff, std::exp(-1.0f / (c.releaseMs * 0.001f * 48000.0f))) << c.p.releaseMs;
        // 5 ms at 48 kHz is 240 frames, whatever the ceiling and release.
        EXPECT_FLOAT_EQ(lim.fadeStep, 1.0f / 240.0f);
    }
}

TEST(Limiter, OffIsALookAheadDelayAndIgnoresTheGain)
{
    for (double rate : {48000.0, 44100.0}) {
        // The -6 dB ceiling and the input gain of 3.5 would both show in the output if an off
        // limiter still applied either.
        Limiter lim = prepared({false, -6.0f, 50.0f}, rate);
        const Stereo in = stereoNoise(3.0f, 4000, 2, 3.5f);
        const auto d = static_cast<std::size_t>(lim.latency());
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            float l = in.l[i], r = in.r[i];
            lim.process(l, r, in.gain[i]);
            // Exact equality is possible because a fade of 0 makes the frame gain exactly 1. The
            // delay stays, so switching does not move the sound in time.
            ASSERT_EQ(l, i < d ? 0.0f : in.l[i - d]) << i;
            ASSERT_EQ(r, i < d ? 0.0f : in.r[i - d]) << i;
        }
    }
}

TEST(Limiter, FullyEngagedNothingPassesTheCeiling)
{
    for (float ceilingDb : {0.0f, -0.3f, -6.0f, -12.0f}) {
        for (float releaseMs : {10.0f, 120.0f, 1000.0f}) {
            for (double rate : {48000.0, 44100.0, 22050.0}) {
                // Adds the combination to any failure below, since the frame number alone would
                // not tell which of the 36 runs failed.
                SCOPED_TRACE(testing::Message() << ceilingDb << " dB, " << releaseMs << " ms, " << rate << " Hz");
                Limiter lim = prepared({true, ceilingDb, releaseMs}, rate);
                const Stereo in = torture(static_cast<std::uint32_t>(rate) + static_cast<std::uint32_t>(releaseMs));
                const auto d = static_cast<std::size_t>(lim.latency());
                for (std::size_t i = 0; i < in.l.size(); ++i) {
                    float l = in.l[i], r = in.r[i];
                    lim.process(l, r, in.gain[i]);
                    // No tolerance: the output itself may not pass the ceiling by even one
                    // rounding step.
                    ASSERT_LE(std::abs(l), lim.ceiling) << i;
                    ASSERT_LE(std::abs(r), lim.ceiling) << i;
                    if (i < d)
                        continue;
                    // The look-ahead itself, not just the final guard, brought the frame down.
                    const float g = boxGain(lim) * in.gain[i - d];
                    // Both channels share one gain, so the louder side decides. After process has
                    // run for frame i, boxGain belongs to frame i - d, and so does the input gain
                    // used here.
                    const float want = std::max(std::abs(in.l[i - d]), std::abs(in.r[i - d])) * g;
                    // Before the final guard the smoothed gain may miss by rounding, about one
                    // part in a million.
                    ASSERT_LE(want, lim.ceiling * 1.000001f) << i;
                }
            }
        }
    }
}

TEST(Limiter, LoneOverPeakComesOutAtTheCeilingThenReleases)
{
    Limiter lim = prepared({true, 0.0f, 120.0f});
    const int d = lim.latency();
    std::vector<float> out;
    std::vector<float> deficit;
    for (int i = 0; i < 20000; ++i) {
        // A peak of twice the ceiling needs a gain of 0.5 and comes out at frame 10 + 96 = 106.
        float l = (i == 10) ? 2.0f : 0.0f;
        float r = 0.0f;
        lim.process(l, r, 1.0f);
        out.push_back(l);
        // The distance from 1 is what decays exponentially in the release, so it is kept instead
        // of the gain.
        deficit.push_back(1.0f - boxGain(lim));
    }
    EXPECT_LE(out[static_cast<std::size_t>(10 + d)], 1.0f);
    // The lower bound shows that the peak was not turned down further than it had to be.
    EXPECT_GT(out[static_cast<std::size_t>(10 + d)], 0.999f);
    for (int i = 0; i < 20000; ++i)
        if (i != 10 + d)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
    // The smoothed gain must reach its lowest point just as the peak leaves the delay, neither
    // sooner nor later.
    EXPECT_NEAR(deficit[static_cast<std::size_t>(10 + d)], 0.5f, 1e-6f);
    EXPECT_NEAR(lim.reductionHoldDb, 20.0f * std::log10(0.5f), 1e-4f);

    // Once the window has passed, the gain returns towards 1 with the 120 ms time constant.
    const std::size_t a = 2000, b = a + 5760;
    // 5760 frames are 120 ms, one time constant. Taking the ratio of two points makes the exact
    // start of the release irrelevant.
    EXPECT_NEAR(deficit[b] / deficit[a], std::exp(-1.0f), 1e-3f);
    // By the last frame about 3.4 time constants have passed, so the bound of 2.5 leaves room.
    EXPECT_LT(deficit[19999], 0.5f * std::exp(-2.5f));
}

TEST(Limiter, BelowTheCeilingTheGainIsExactlyTheDelayedInputGain)
{
    Limiter lim = prepared({true, -0.3f, 120.0f});
    const auto d = static_cast<std::size_t>(lim.latency());
    std::vector<float> in, gain;
    for (int i = 0; i < 6000; ++i) {
        in.push_back(0.24f * std::sin(0.05f * static_cast<float>(i)));
        // The loudest possible product is 0.24 * 3.98, about 0.955, which stays under the ceiling
        // of about 0.966.
        gain.push_back(1.0f + 2.98f * static_cast<float>(i) / 6000.0f);
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        float l = in[i], r = -in[i];
        lim.process(l, r, gain[i]);
        // The gain is delayed together with its sample. Equality holds only if the limiting gain
        // is exactly 1, as anything just below it would change low bits.
        const float expected = i < d ? 0.0f : in[i - d] * gain[i - d];
        ASSERT_EQ(l, expected) << i;
        ASSERT_EQ(r, -expected) << i;
        ASSERT_EQ(lim.reductionDb, 0.0f) << i;
    }
    EXPECT_EQ(lim.takeReductionHoldDb(), 0.0f);
}

TEST(Limiter, GainComesBackExactlyAfterLongLimiting)
{
    // A long stretch of heavy, changing reduction must leave no trace in the running sums.
    Limiter lim = prepared({true, -0.3f, 10.0f});
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> level(0.0f, 30.0f);
    // The level jumps every 64 frames, less than the 97-frame window, so the reduction keeps
    // changing while old values are still in the filters.
    float amp = 1.0f;
    for (int i = 0; i < 480000; ++i) {
        if (i % 64 == 0)
            amp = level(rng);
        float l = amp * std::sin(0.37f * static_cast<float>(i)), r = amp * std::cos(0.11f * static_cast<float>(i));
        lim.process(l, r, 1.7f);
    }
    // One second is 100 time constants of the 10 ms release, so what is left of the reduction is
    // far below a float's rounding at 1.
    for (int i = 0; i < 48000; ++i) {
        float l = 0.1f, r = -0.1f;
        lim.process(l, r, 1.5f);
    }
    float l = 0.1f, r = -0.1f;
    lim.process(l, r, 1.5f);
    // Exactly 1, not nearly: rounding errors left behind in a running sum would stay there for
    // good and keep the gain off 1.
    EXPECT_EQ(boxGain(lim), 1.0f);
    EXPECT_EQ(lim.reductionDb, 0.0f);
    // The input has long been constant, so the delayed sample is 0.1 too.
    EXPECT_EQ(l, 0.1f * 1.5f);
}

TEST(Limiter, SwitchingFadesOverFiveMillisecondsAtAFixedLatency)
{
    Limiter lim = prepared({true, -6.0f, 120.0f});
    const Stereo in = stereoNoise(2.0f, 3000, 31, 2.0f);
    const auto d = static_cast<std::size_t>(lim.latency());
    int fadeFrames = 0;
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        // Only update is called, not prepare, so the delayed audio and the latency carry on
        // through the switch.
        if (i == 1000)
            lim.update({false, -6.0f, 120.0f}, 48000.0f);
        float l = in.l[i], r = in.r[i];
        lim.process(l, r, in.gain[i]);
        if (i >= 1000 && lim.fade > 0.0f)
            ++fadeFrames;
        if (i >= 1000 && lim.fade > 0.0f && lim.fade < 1.0f) {
            // Between the two states the frame gain is blended, limiting gain and input gain alike.
            const float f = 1.0f + lim.fade * (in.gain[i - d] * boxGain(lim) - 1.0f);
            ASSERT_EQ(l, in.l[i - d] * f) << i;
        }
        // 240 steps starting at frame 1000 end by frame 1239. From here on, noise louder than the
        // -6 dB ceiling passes unchanged.
        if (i >= 1240) {
            ASSERT_EQ(l, in.l[i - d]) << i;
            ASSERT_EQ(r, in.r[i - d]) << i;
        }
    }
    // Fade is read after its step, so the last of the 240 frames already shows 0. Repeated steps
    // of 1/240 round, hence the tolerance of one.
    EXPECT_NEAR(fadeFrames, 239, 1);
}

TEST(Limiter, MeterHoldsTheDeepestReductionUntilTaken)
{
    Limiter lim = prepared({true, 0.0f, 50.0f});
    for (int i = 0; i < 200; ++i) {
        // The peak of 4 needs a gain of 0.25, about -12 dB, and the later one of 2 needs only 0.5.
        // Both leave the delay within the 200 frames, and the later, milder reduction must not
        // replace the deeper one.
        float l = (i == 5) ? 4.0f : (i == 50 ? 2.0f : 0.0f), r = 0.0f;
        lim.process(l, r, 1.0f);
    }
    EXPECT_NEAR(lim.takeReductionHoldDb(), 20.0f * std::log10(0.25f), 1e-3f);
    EXPECT_EQ(lim.reductionHoldDb, 0.0f);
    // Taking the held value leaves the current reduction alone: the gain is still in its release.
    EXPECT_LT(lim.reductionDb, 0.0f);
    float l = 0.0f, r = 0.0f;
    lim.process(l, r, 1.0f);
    // After a take, the hold starts again from the next frame's reduction.
    EXPECT_EQ(lim.takeReductionHoldDb(), lim.reductionDb);
}

TEST(Limiter, BadInputsAndSettingsStayFiniteAndUnderTheCeiling)
{
    // 3e38 is finite but near the largest float, about 3.4e38, so multiplying it by the input gain
    // of 2 overflows to infinity.
    const float bad[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e20f, -1e9f};
    const LimitParams settings[] = {{true, kNaN, kNaN}, {true, kInf, -kInf}, {true, -kInf, kInf}, {false, kNaN, 0.0f}};
    for (const auto& p : settings) {
        for (float rate : {48000.0f, kNaN, -1.0f, kInf}) {
            Limiter lim;
            lim.prepare(rate);
            // The rate goes in unchecked here as well. Fade is not set by hand, so the frames
            // include whatever fade the limiter starts with.
            lim.update(p, rate);
            Stereo in = stereoNoise(2.0f, 2000, 37, 2.0f);
            for (std::size_t i = 0; i < std::size(bad); ++i) {
                // The odd strides scatter the values, and left, right and gain get theirs in
                // separate stretches, so each kind of input is tried by itself. Gains are also
                // tried with the opposite sign.
                in.l[100 + 13 * i] = bad[i];
                in.r[300 + 5 * i] = bad[std::size(bad) - 1 - i];
                in.gain[500 + 17 * i] = bad[i];
                in.gain[700 + 3 * i] = -bad[i];
            }
            for (std::size_t i = 0; i < in.l.size(); ++i) {
                float l = in.l[i], r = in.r[i];
                lim.process(l, r, in.gain[i]);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i << " at rate " << rate;
                // The ceiling is promised for the fully engaged state only; during a fade, and
                // when off, the output just has to be finite.
                if (lim.fade >= 1.0f) {
                    ASSERT_LE(std::abs(l), lim.ceiling) << i;
                    ASSERT_LE(std::abs(r), lim.ceiling) << i;
                }
            }
            // A NaN kept in the envelope would reach all later frames, so the state is checked as
            // well as the output.
            EXPECT_TRUE(std::isfinite(lim.reductionDb) && std::isfinite(lim.envelope));
        }
    }
}

TEST(Limiter, ResetClearsWithoutResizing)
{
    const LimitParams p {true, -3.0f, 80.0f};
    Limiter used = prepared(p);
    const Stereo loud = stereoNoise(5.0f, 3000, 41, 2.0f);
    for (std::size_t i = 0; i < loud.l.size(); ++i) {
        float l = loud.l[i], r = loud.r[i];
        used.process(l, r, loud.gain[i]);
    }
    const float* storage = used.delayLeft.data();
    used.reset();
    // The same address means that reset cleared the storage in place and did not allocate anew.
    EXPECT_EQ(used.delayLeft.data(), storage);
    // The fresh limiter is fully on, so equal output also requires reset to leave the settings and
    // the finished fade in place.
    Limiter fresh = prepared(p);
    const Stereo next = stereoNoise(3.0f, 3000, 43, 1.5f);
    for (std::size_t i = 0; i < next.l.size(); ++i) {
        float l1 = next.l[i], r1 = next.r[i], l2 = l1, r2 = r1;
        used.process(l1, r1, next.gain[i]);
        fresh.process(l2, r2, next.gain[i]);
        ASSERT_EQ(l1, l2) << i;
        ASSERT_EQ(r1, r2) << i;
    }
}

TEST(Limiter, ARunGivesTheBitsOfProcessInEitherEncoding)
{
    // Torture material with a moving input gain, switching, ceiling and release changes and
    // a non-finite sample, in uneven runs each with its own update.
    Stereo in = torture(5);
    for (std::size_t i = 0; i < in.gain.size(); ++i)
        in.gain[i] = 0.5f + static_cast<float>(i % 700) / 350.0f;
    in.l[20000] = kNaN;
    const auto settingsAt = [](int run) {
        // On for 30 runs and off for 10 in turn. The ceiling drops at run 100 and the release
        // shortens at run 150, so the changes do not all fall together.
        return LimitParams {run % 40 < 30, run < 100 ? -0.3f : -6.0f, run < 150 ? 120.0f : 15.0f};
    };
    jorv::test::inEitherEncodingOverUnevenBlocks(in.l.size(), [&](const auto& walk) {
        // Built inside the callback, so each encoding starts from the same state and the same
        // input.
        Limiter framewise = prepared(settingsAt(0));
        Limiter runwise = prepared(settingsAt(0));
        Stereo want = in, got = in;
        walk(
            [&](int run, std::size_t at, std::size_t n) {
                // Both limiters are updated at the same frame, as settings take effect from the
                // next frame processed.
                framewise.update(settingsAt(run), 48000.0f);
                for (std::size_t i = at; i < at + n; ++i)
                    framewise.process(want.l[i], want.r[i], in.gain[i]);
            },
            [&](int run, std::size_t at, std::size_t n) {
                runwise.update(settingsAt(run), 48000.0f);
                // Works in place on a slice, with the state left by one run carried into the next.
                runwise.processRun(got.l.data() + at, got.r.data() + at, in.gain.data() + at, static_cast<int>(n));
                // The meter reads alike after every run: the last frame's reduction and the
                // deepest so far.
                EXPECT_EQ(runwise.reductionDb, framewise.reductionDb) << run;
                EXPECT_EQ(runwise.reductionHoldDb, framewise.reductionHoldDb) << run;
            });
        // Vector equality uses ==, which fails on NaN, so this also shows that the NaN sample did
        // not reach the output.
        EXPECT_EQ(got.l, want.l);
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(runwise.takeReductionHoldDb(), framewise.takeReductionHoldDb());
    });
}

TEST(Limiter, ProcessUpdateAndResetTouchNoHeap)
{
    Limiter lim = prepared({true, -1.0f, 100.0f});
    // The noise is made before counting starts, as its vectors allocate; so does prepare.
    const Stereo in = stereoNoise(3.0f, 4096, 47, 2.0f);
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            // A switch on or off among these updates starts a fade, so the fading path is counted
            // too.
            if (i % 256 == 0)
                lim.update({(i / 256) % 3 != 0, -1.0f, 100.0f}, 48000.0f);
            float l = in.l[i], r = in.r[i];
            lim.process(l, r, in.gain[i]);
        }
        lim.takeReductionHoldDb();
        lim.reset();
    });
    EXPECT_TRUE(counts.clean());
}
