#include "jorv/dsp/DelayLine.h"
#include "tests/support/UnevenBlocks.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using jorv::dsp::DelayLine;
using jorv::dsp::DelayParams;
using jorv::dsp::syncedDelayMs;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Stereo {
    std::vector<float> left, right;
    bool operator==(const Stereo&) const = default;
};

DelayParams plain(float timeMs, bool sync = false, float feedback = 0.0f)
{
    DelayParams p;
    p.timeMs = timeMs;
    p.sync = sync;
    p.feedback = feedback;
    p.pingPong = false;
    p.drive = 0.0f;
    p.wow = 0.0f;
    return p;
}

DelayLine preparedLine(const DelayParams& p, double rate = 48000.0)
{
    DelayLine d;
    d.prepare(rate);
    d.update(p);
    return d;
}

// Runs block by block (one update per 256 frames); missing input frames are silence.
Stereo run(DelayLine& d, const DelayParams& p, std::size_t frames, const std::vector<float>& inL = {},
    const std::vector<float>& inR = {})
{
    Stereo out;
    out.left.resize(frames);
    out.right.resize(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        if (n % 256 == 0 && n > 0)
            d.update(p);
        d.process(n < inL.size() ? inL[n] : 0.0f, n < inR.size() ? inR[n] : 0.0f, out.left[n], out.right[n]);
    }
    return out;
}

// Every sample other than the one at `at` is (nearly) zero; returns the one at `at`.
::testing::AssertionResult singleTapAt(
    const std::vector<float>& x, std::size_t at, float level, float tolerance = 1e-5f)
{
    if (at >= x.size())
        return ::testing::AssertionFailure() << "tap beyond the run";
    for (std::size_t n = 0; n < x.size(); ++n) {
        const float want = n == at ? level : 0.0f;
        if (std::abs(x[n] - want) > tolerance)
            return ::testing::AssertionFailure() << "frame " << n << " holds " << x[n] << ", wanted " << want;
    }
    return ::testing::AssertionSuccess();
}

bool allFinite(const Stereo& s)
{
    for (std::size_t n = 0; n < s.left.size(); ++n)
        if (!std::isfinite(s.left[n]) || !std::isfinite(s.right[n]))
            return false;
    return true;
}

} // namespace

TEST(DelayLine, TablesAndTimeRules)
{
    EXPECT_STREQ(jorv::dsp::kDelayDivisions[0].label, "1/32");
    EXPECT_STREQ(jorv::dsp::kDelayDivisions[5].label, "1 bar");
    EXPECT_EQ(jorv::dsp::kDelayDivisions[6].beats, 8.0f);
    EXPECT_STREQ(jorv::dsp::kDelayFeels[1].labelSuffix, "T");
    EXPECT_EQ(jorv::dsp::kDelayFeels[2].factor, 1.5f);

    EXPECT_NEAR(syncedDelayMs(3, 0, 124.0), 483.87f, 0.01f);
    EXPECT_EQ(syncedDelayMs(6, 2, 40.0), 8000.0f); // 18000 ms held at 8 s
    EXPECT_EQ(syncedDelayMs(9, 7, 120.0), syncedDelayMs(6, 2, 120.0));
    EXPECT_EQ(syncedDelayMs(-1, -1, 120.0), 62.5f);
    EXPECT_EQ(syncedDelayMs(3, 0, 0.0), 8000.0f); // tempo below 1 counts as 1
    EXPECT_EQ(jorv::dsp::delayDivisionIndex(0.5f), 3);
    EXPECT_EQ(jorv::dsp::delayDivisionIndex(0.49f), 3);
    EXPECT_EQ(jorv::dsp::delayDivisionIndex(-2.0f), 0);
    EXPECT_EQ(jorv::dsp::delayDivisionIndex(5.0f), 6);
    EXPECT_EQ(jorv::dsp::freeDelayMs(0.0f), 1.0f);
    EXPECT_EQ(jorv::dsp::freeDelayMs(1.0f), 4000.0f);
    EXPECT_EQ(jorv::dsp::freeDelayMs(-0.5f), 1.0f);
    EXPECT_NEAR(jorv::dsp::freeDelayMs(0.5f), 63.2456f, 1e-3f);
}

TEST(DelayLine, SyncedImpulseComesBackOneDivisionLater)
{
    struct Case {
        double rate;
        double bpm;
        int division, feel;
    };
    const Case cases[] = {
        {48000.0, 120.0, 3, 0}, // 24000 frames
        {48000.0, 125.0, 2, 0},
        {48000.0, 150.0, 1, 0},
        {48000.0, 120.0, 0, 0},
        {48000.0, 120.0, 2, 2}, // dotted eighth
        {48000.0, 100.0, 3, 1}, // triplet quarter
        {44100.0, 120.0, 3, 0},
        {44100.0, 90.0, 4, 0},
        {96000.0, 174.0, 2, 1},
    };
    for (const Case& c : cases) {
        const float ms = syncedDelayMs(c.division, c.feel, c.bpm);
        const double frames = c.rate * ms / 1000.0;
        const auto at = static_cast<std::size_t>(std::lround(frames));
        DelayParams p = plain(ms, true);
        DelayLine d = preparedLine(p, c.rate);
        const Stereo out = run(d, p, at + 2000, {1.0f}, {0.5f});
        const std::string what = std::to_string(c.bpm) + " bpm, division " + std::to_string(c.division) + " feel "
            + std::to_string(c.feel) + " at " + std::to_string(c.rate);
        if (frames == std::floor(frames)) {
            // A whole number of frames: the very impulse, unchanged in level.
            EXPECT_TRUE(singleTapAt(out.left, at, 1.0f, 0.0f)) << what;
            EXPECT_TRUE(singleTapAt(out.right, at, 0.5f, 0.0f)) << what;
        } else {
            // Between frames the cubic spreads it, keeping its level and centring it on the
            // fractional position.
            double sum = 0.0, moment = 0.0;
            for (std::size_t n = 0; n < out.left.size(); ++n) {
                sum += out.left[n];
                moment += static_cast<double>(n) * out.left[n];
            }
            EXPECT_NEAR(sum, 1.0, 1e-5) << what;
            EXPECT_NEAR(moment / sum, frames, 1e-3) << what;
        }
    }
}

TEST(DelayLine, TimeIsHeldBetweenFourFramesAndEightSeconds)
{
    for (const float ms : {0.0f, -30.0f, 0.05f, kNaN}) {
        DelayLine d = preparedLine(plain(ms));
        EXPECT_EQ(d.current, 4.0) << ms;
        const Stereo out = run(d, plain(ms), 64, {1.0f});
        EXPECT_TRUE(singleTapAt(out.left, 4, 1.0f, 0.0f)) << ms;
    }
    for (const float ms : {8000.0f, 20000.0f, kInf}) {
        DelayLine d = preparedLine(plain(ms));
        EXPECT_EQ(d.current, 384000.0) << ms;
        const Stereo out = run(d, plain(ms), 384100, {1.0f});
        EXPECT_TRUE(singleTapAt(out.left, 384000, 1.0f, 0.0f)) << ms;
    }
    DelayLine d;
    d.prepare(48000.0);
    EXPECT_EQ(d.bufferLeft.size(), 524288u);
    EXPECT_EQ(d.mask, 524287);
    EXPECT_EQ(d.fadeLength, 2400);
}

TEST(DelayLine, FeedbackRepeatsDecayByTheFeedbackGain)
{
    for (const float fb : {0.0f, 0.3f, 0.5f, 0.95f, 1.5f}) {
        const DelayParams p = plain(100.0f, false, fb);
        DelayLine d = preparedLine(p);
        const Stereo out = run(d, p, 4800 * 6 + 10, {0.5f}, {0.25f});
        const float gain = std::min(fb, 0.95f);
        float expected = 0.5f;
        for (int k = 1; k <= 6; ++k) {
            EXPECT_NEAR(out.left[4800 * k], expected, 1e-6f) << fb << " repeat " << k;
            EXPECT_NEAR(out.right[4800 * k], 0.5f * expected, 1e-6f) << fb << " repeat " << k;
            EXPECT_EQ(out.left[4800 * k + 1], 0.0f);
            expected *= gain;
        }
    }

    // A colour EQ whose peak gain is 2 turns the loop down by 2.
    DelayParams p = plain(100.0f, false, 0.95f);
    p.colour = {20.0f, 20000.0f, 1000.0f, 6.0206f, 3000.0f, 0.0f};
    DelayLine d = preparedLine(p);
    EXPECT_NEAR(d.colour.peakGain(), 2.0f, 1e-3f);
    EXPECT_NEAR(d.feedbackNow, 0.475f, 1e-3f);
    // Even with that boost a tone at the bell's centre decays from repeat to repeat.
    const auto tone = jorv::test::sine(1000.0, 0.05, 48000, 0.5f, 1);
    const Stereo out = run(d, p, 48000 * 3, tone.channels[0], tone.channels[0]);
    float firstPeak = 0.0f, lastPeak = 0.0f;
    for (std::size_t n = 4800; n < 4800 + 2400; ++n)
        firstPeak = std::max(firstPeak, std::abs(out.left[n]));
    for (std::size_t n = out.left.size() - 4800; n < out.left.size(); ++n)
        lastPeak = std::max(lastPeak, std::abs(out.left[n]));
    EXPECT_LT(lastPeak, 0.5f * firstPeak);
}

TEST(DelayLine, FeedbackAndDriveChangesRampOver256Frames)
{
    DelayParams p = plain(100.0f, false, 0.2f);
    DelayLine d = preparedLine(p);
    p.feedback = 0.6f;
    p.drive = 0.5f;
    d.update(p);
    EXPECT_EQ(d.feedbackRamp, 256);
    float l, r;
    for (int n = 0; n < 128; ++n)
        d.process(0.0f, 0.0f, l, r);
    EXPECT_NEAR(d.feedbackNow, 0.4f, 1e-5f);
    EXPECT_NEAR(d.driveNow, 0.5f * (1.0f + std::pow(10.0f, 0.6f)), 1e-4f);
    for (int n = 0; n < 128; ++n)
        d.process(0.0f, 0.0f, l, r);
    EXPECT_EQ(d.feedbackNow, 0.6f);
    EXPECT_EQ(d.driveNow, d.driveTarget);
    EXPECT_EQ(d.feedbackRamp, 0);
}

TEST(DelayLine, FreeTimeChangeGlidesLikeTape)
{
    DelayParams p = plain(250.0f);
    DelayLine d = preparedLine(p);
    const auto tone = jorv::test::sine(1000.0, 3.5, 48000, 0.5f, 1);
    // Let the tone fill the line, then ask for 500 ms.
    float l, r;
    for (std::size_t n = 0; n < 24000; ++n)
        d.process(tone.channels[0][n], tone.channels[0][n], l, r);
    p.timeMs = 500.0f;
    d.update(p);
    EXPECT_TRUE(d.gliding);
    EXPECT_EQ(d.fadeRemaining, 0);

    // The head moves at most half a frame per frame; while it moves that fast, a 1 kHz tone
    // comes back an octave down. Once the distance falls below 0.5/glideCoeff it settles
    // with a 120 ms time constant.
    const double knee = 0.5 / d.glideCoeff;
    double before = d.current;
    std::size_t kneeFrame = 0;
    std::vector<float> out;
    for (std::size_t n = 24000; n < tone.frames(); ++n) {
        if ((n - 24000) % 256 == 0 && n > 24000)
            d.update(p);
        d.process(tone.channels[0][n], tone.channels[0][n], l, r);
        out.push_back(l);
        ASSERT_LE(d.current - before, 0.5 + 1e-9) << n;
        ASSERT_GE(d.current - before, 0.0) << n;
        before = d.current;
        if (kneeFrame == 0 && 24000.0 - d.current <= knee)
            kneeFrame = n - 24000 + 1;
        if (kneeFrame != 0 && n - 24000 + 1 == kneeFrame + 5760)
            EXPECT_NEAR(24000.0 - d.current, knee * std::exp(-1.0), 0.01 * knee);
    }
    EXPECT_NEAR(static_cast<double>(kneeFrame), (12000.0 - knee) / 0.5, 2.0);
    // Zero crossings over 0.2 s during the fast part of the glide: 500 Hz, not 1000 Hz.
    int crossings = 0;
    for (std::size_t n = 2000; n < 2000 + 9600; ++n)
        crossings += (out[n - 1] < 0.0f) != (out[n] < 0.0f);
    EXPECT_NEAR(crossings, 200, 4);
    // Settled, the tone is back at its pitch.
    EXPECT_EQ(d.current, 24000.0);
}

TEST(DelayLine, SyncedTimeChangeJumpsWithARaisedCosineCrossfade)
{
    // A rising ramp in: the two heads read different values, so the output shows the weight
    // of the new head frame by frame.
    constexpr float kSlope = 1e-6f;
    DelayParams p = plain(250.0f, true); // 1/8 at 120 BPM
    DelayLine d = preparedLine(p);
    float l, r;
    std::size_t n = 0;
    for (; n < 30000; ++n)
        d.process(kSlope * static_cast<float>(n), 0.0f, l, r);

    p.timeMs = 500.0f; // 1/4
    d.update(p);
    EXPECT_FALSE(d.gliding);
    EXPECT_EQ(d.fadeRemaining, 2400);
    EXPECT_EQ(d.previous, 12000.0);
    EXPECT_EQ(d.current, 24000.0);
    for (int k = 0; k < 2400; ++k, ++n) {
        if (k == 1000) {
            // A second jump asked for mid-fade waits.
            p.timeMs = 1000.0f;
            d.update(p);
            EXPECT_EQ(d.current, 24000.0);
            EXPECT_EQ(d.fadeRemaining, 1400);
        }
        d.process(kSlope * static_cast<float>(n), 0.0f, l, r);
        const double oldValue = kSlope * static_cast<double>(n - 12000);
        const double newValue = kSlope * static_cast<double>(n - 24000);
        const double w = (l - oldValue) / (newValue - oldValue);
        const double expected = 0.5 - 0.5 * std::cos(M_PI * k / 2400.0);
        ASSERT_NEAR(w, expected, 2e-4) << k;
    }
    EXPECT_EQ(d.fadeRemaining, 0);
    EXPECT_EQ(d.previous, 24000.0);
    d.process(kSlope * static_cast<float>(n), 0.0f, l, r);
    EXPECT_NEAR(l, kSlope * static_cast<double>(n - 24000), 1e-6);
    ++n;
    // The waiting jump starts at the next update.
    d.update(p);
    EXPECT_EQ(d.fadeRemaining, 2400);
    EXPECT_EQ(d.previous, 24000.0);
    EXPECT_EQ(d.current, 48000.0);
}

TEST(DelayLine, TimeChangesNeverClick)
{
    // A steady tone through the line while the time changes in every way. A jump crossfades
    // two copies of the tone, so the output never moves faster than the tone itself; a glide
    // bends the pitch (up by at most half as much again when the time shortens) but never steps.
    struct Change {
        float from, to;
        bool syncFrom, syncTo;
        bool glides;
    };
    const Change changes[] = {
        {250.0f, 500.0f, true, true, false}, {500.0f, 125.0f, true, true, false},
        {250.0f, 480.0f, false, true, false}, // sync switched on
        {480.0f, 250.0f, true, false, false}, // sync switched off
        {250.0f, 500.0f, false, false, true}, {400.0f, 90.0f, false, false, true},
        {300.0f, 303.0f, true, true, true}, // within 2 %: glides even when synced
    };
    const auto tone = jorv::test::sine(437.0, 2.0, 48000, 0.5f, 1); // no delay here holds whole periods
    const float toneSlope = static_cast<float>(0.5 * 2.0 * M_PI * 437.0 / 48000.0);
    for (const Change& c : changes) {
        DelayParams p = plain(c.from, c.syncFrom);
        DelayLine d = preparedLine(p);
        float last = 0.0f, worst = 0.0f;
        for (std::size_t n = 0; n < tone.frames(); ++n) {
            if (n % 256 == 0 && n > 0) {
                if (n == 256 * 150) {
                    p.timeMs = c.to;
                    p.sync = c.syncTo;
                }
                d.update(p);
            }
            float l, r;
            d.process(tone.channels[0][n], tone.channels[0][n], l, r);
            if (n > 256 * 140)
                worst = std::max(worst, std::abs(l - last));
            last = l;
        }
        EXPECT_LT(worst, (c.glides ? 1.5f : 1.0f) * 1.01f * toneSlope) << c.from << " -> " << c.to;
        if (!c.glides)
            EXPECT_EQ(d.current, 48.0 * c.to) << c.from << " -> " << c.to;
    }
}

TEST(DelayLine, PingPongAlternatesSides)
{
    const DelayParams p = [] {
        DelayParams q = plain(50.0f, false, 0.6f);
        q.pingPong = true;
        return q;
    }();
    DelayLine d = preparedLine(p);
    // A mono impulse enters the left line only, then the lines feed each other.
    const Stereo out = run(d, p, 2400 * 6 + 10, {1.0f}, {1.0f});
    float level = 1.0f;
    for (int k = 1; k <= 6; ++k) {
        const auto at = static_cast<std::size_t>(2400 * k);
        const bool left = k % 2 == 1;
        EXPECT_NEAR((left ? out.left : out.right)[at], level, 1e-6f) << k;
        EXPECT_EQ((left ? out.right : out.left)[at], 0.0f) << k;
        level *= 0.6f;
    }

    // Switching ping-pong on fades the routing over 480 frames.
    DelayParams straight = plain(50.0f, false, 0.6f);
    DelayLine s = preparedLine(straight);
    straight.pingPong = true;
    s.update(straight);
    EXPECT_EQ(s.pingPongNow, 0.0f);
    float l, r;
    for (int n = 0; n < 240; ++n)
        s.process(0.0f, 0.0f, l, r);
    EXPECT_NEAR(s.pingPongNow, 0.5f, 1e-5f);
    for (int n = 0; n < 240; ++n)
        s.process(0.0f, 0.0f, l, r);
    EXPECT_EQ(s.pingPongNow, 1.0f);
}

TEST(DelayLine, DriveSaturatesTheFeedbackAboveOneOverItsGain)
{
    // A held level comes back as the tape shape gives it: unchanged up to 1/g, then
    // (1 + tanh(x·g − 1))/g, never above 2/g.
    const float g24 = std::pow(10.0f, 24.0f / 20.0f); // 15.85
    struct Case {
        float drive, level;
    };
    const Case cases[] = {
        {1.0f, 0.9f / g24},
        {1.0f, 1.2f / g24},
        {1.0f, 3.0f / g24},
        {1.0f, 0.5f},
        {0.5f, 0.2f},
        {0.0f, 0.9f},
        {0.0f, 1.5f},
        {0.0f, 4.0f},
        {-1.0f, 0.9f}, // no drive at all
        {-1.0f, 1.5f},
    };
    for (const Case& c : cases) {
        DelayParams p = plain(20.0f, false, 0.0f);
        p.drive = c.drive;
        DelayLine d = preparedLine(p);
        const std::vector<float> held(300, c.level);
        const Stereo out = run(d, p, 2000, held, held);
        const float g = c.drive >= 0.0f ? std::pow(10.0f, c.drive * 1.2f) : 1.0f;
        const float x = c.level * g;
        const float expected = x <= 1.0f ? c.level : (1.0f + std::tanh(x - 1.0f)) / g;
        EXPECT_NEAR(out.left[960 + 100], expected, 1e-4f * expected) << c.drive << " " << c.level;
        if (x <= 1.0f)
            EXPECT_EQ(out.left[960 + 100], c.level);
        for (const float v : out.left)
            ASSERT_LE(std::abs(v), 2.0f / g + 1e-6f);
    }

    // Drive and full feedback hold a loud loop at the ceiling instead of letting it grow.
    DelayParams p = plain(10.0f, false, 0.95f);
    p.drive = 1.0f;
    DelayLine d = preparedLine(p);
    const auto loud = jorv::test::noise(1.0, 4, 48000, 1.0f, 2);
    const Stereo out = run(d, p, 48000, loud.channels[0], loud.channels[1]);
    for (std::size_t n = 0; n < out.left.size(); ++n)
        ASSERT_LE(std::abs(out.left[n]), 2.0f / g24 * 1.3f) << n;
}

TEST(DelayLine, WowBendsTheTimeWithinItsDepth)
{
    DelayParams p = plain(200.0f, false, 0.0f);
    p.wow = 1.0f;
    DelayLine d = preparedLine(p);
    // Impulses every 0.1 s, each returning within the modulators' summed depth of 1.65 ms.
    std::vector<float> in(48000 * 4, 0.0f);
    for (std::size_t n = 0; n < in.size(); n += 4800)
        in[n] = 1.0f;
    const Stereo out = run(d, p, in.size(), in, in);
    double largestShift = 0.0;
    for (std::size_t n = 0; n + 9600 + 200 < in.size(); n += 4800) {
        double sum = 0.0, moment = 0.0;
        for (std::size_t k = n + 9600 - 100; k < n + 9600 + 100; ++k) {
            sum += out.left[k];
            moment += static_cast<double>(k) * out.left[k];
        }
        // A moving head stretches or squeezes what it reads by up to about 1.2 %.
        ASSERT_NEAR(sum, 1.0, 0.015) << n;
        const double shift = moment / sum - static_cast<double>(n + 9600);
        EXPECT_LE(std::abs(shift), 0.00165 * 48000.0 + 0.01);
        largestShift = std::max(largestShift, std::abs(shift));
    }
    EXPECT_GT(largestShift, 0.0005 * 48000.0);

    // Hours of rotation with a renormalisation per block keep every modulator on the circle.
    for (int block = 0; block < 20000; ++block) {
        d.update(p);
        for (int n = 0; n < 256; ++n) {
            float l, r;
            d.process(0.0f, 0.0f, l, r);
        }
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(std::hypot(d.wowCos[k], d.wowSin[k]), 1.0, 1e-5);
}

TEST(DelayLine, SilenceCounterAndReach)
{
    DelayParams p = plain(100.0f, false, 0.5f);
    DelayLine d;
    d.prepare(48000.0);
    EXPECT_EQ(d.silentFrames, std::uint64_t {1} << 30);
    EXPECT_TRUE(d.isSilent());
    d.update(p);
    EXPECT_EQ(d.reach, static_cast<std::int64_t>(std::ceil(0.00165 * 48000.0 + 4800.0)) + 4);
    Stereo out = run(d, p, 300);
    EXPECT_EQ(d.silentFrames, (std::uint64_t {1} << 30) + 300);

    // A single loud frame wakes the line that very frame.
    float l, r;
    d.process(0.0f, 2e-6f, l, r);
    EXPECT_EQ(d.silentFrames, 0u);
    d.process(0.0f, 0.5e-6f, l, r);
    EXPECT_EQ(d.silentFrames, 1u);

    // An echo chain: once the counter passes the reach, what is left is inaudible.
    d.reset();
    d.update(p);
    d.process(1.0f, 1.0f, l, r);
    std::size_t frames = 0;
    while (!d.isSilent()) {
        d.process(0.0f, 0.0f, l, r);
        ASSERT_LT(++frames, 48000u * 20);
    }
    EXPECT_GT(frames, 4800u * 19);
    out = run(d, p, 48000);
    for (std::size_t n = 0; n < out.left.size(); ++n)
        ASSERT_LT(std::abs(out.left[n]), 2e-6f) << n;

    // During a crossfade the reach covers both heads.
    p.sync = true;
    p.timeMs = 1000.0f;
    d.update(p);
    EXPECT_EQ(d.reach, static_cast<std::int64_t>(std::ceil(0.00165 * 48000.0 + 48000.0)) + 4);
}

TEST(DelayLine, ResetClearsWithoutLosingSettings)
{
    DelayParams p = plain(100.0f, false, 0.7f);
    p.pingPong = true;
    DelayLine d = preparedLine(p);
    const auto noise = jorv::test::noise(0.3, 2, 48000, 0.5f, 2);
    run(d, p, 20000, noise.channels[0], noise.channels[1]);
    const float* before = d.bufferLeft.data();
    d.reset();
    EXPECT_EQ(d.bufferLeft.data(), before);
    EXPECT_TRUE(d.isSilent());
    Stereo out = run(d, p, 20000);
    EXPECT_EQ(*std::max_element(out.left.begin(), out.left.end()), 0.0f);
    // And it sounds like a fresh line with the same settings.
    DelayLine fresh = preparedLine(p);
    d.reset();
    d.update(p);
    EXPECT_EQ(run(d, p, 20000, noise.channels[0], noise.channels[1]),
        run(fresh, p, 20000, noise.channels[0], noise.channels[1]));
}

TEST(DelayLine, HostileSettingsAndInputsStayFinite)
{
    const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -3.0f};
    const auto noise = jorv::test::noise(0.2, 5, 48000, 0.8f, 2);
    for (const float v : bad) {
        DelayParams p;
        p.timeMs = v;
        p.feedback = v;
        p.drive = v;
        p.wow = v;
        p.colour = {v, v, v, v, v, v};
        for (const bool sync : {false, true}) {
            p.sync = sync;
            DelayLine d = preparedLine(p);
            Stereo out = run(d, p, 20000, noise.channels[0], noise.channels[1]);
            EXPECT_TRUE(allFinite(out)) << v;
            const DelayParams good = plain(50.0f, sync, 0.3f);
            d.update(good);
            out = run(d, good, 20000, noise.channels[0], noise.channels[1]);
            EXPECT_TRUE(allFinite(out)) << v;
            // Synced, the new time is a jump and the line works at once (free, it glides).
            if (sync)
                EXPECT_GT(*std::max_element(out.left.begin() + 10000, out.left.end()), 0.01f) << v;
        }
    }

    DelayParams p = plain(30.0f, false, 0.95f);
    p.drive = 1.0f;
    p.wow = 1.0f;
    p.colour = {20.0f, 20000.0f, 500.0f, 60.0f, 3000.0f, 60.0f};
    DelayLine d = preparedLine(p);
    std::vector<float> inputs = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e30f, 0.5f};
    for (int rep = 0; rep < 4; ++rep)
        inputs.insert(inputs.end(), inputs.begin(), inputs.end());
    EXPECT_TRUE(allFinite(run(d, p, 48000, inputs, inputs)));

    for (const double rate : {0.0, -1.0, std::nan(""), 1.0, 1e12}) {
        DelayLine odd = preparedLine(plain(10.0f, false, 0.5f), rate);
        EXPECT_TRUE(allFinite(run(odd, plain(10.0f, false, 0.5f), 4000, {1.0f}, {1.0f}))) << rate;
    }

    DelayLine unprepared;
    float l = 1.0f, r = 1.0f;
    unprepared.process(1.0f, 1.0f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(DelayLine, ABlockRunGivesTheBitsOfProcessInEitherEncoding)
{
    // Free glides, synced jumps with their crossfades, wow, ping-pong, drive, feedback and
    // colour changes under way across uneven blocks, and a non-finite send.
    const auto music = jorv::test::noise(0.5, 23, 48000, 0.8f, 2);
    std::vector<float> inL = music.channels[0], inR = music.channels[1];
    inR[15000] = kNaN;
    const auto settingsAt = [](int block) {
        DelayParams p = plain(block % 12 < 6 ? 20.0f : 7.5f, block >= 40, block < 30 ? 0.7f : 0.3f);
        p.pingPong = block >= 20;
        p.drive = block < 25 ? 0.0f : 0.6f;
        p.wow = block < 15 ? 0.0f : 0.8f;
        p.colour = {block < 10 ? 20.0f : 300.0f, 7000.0f, 800.0f, block < 35 ? 0.0f : 5.0f, 3000.0f, -2.0f};
        return p;
    };
    jorv::test::inEitherEncodingOverUnevenBlocks(inL.size(), [&](const auto& walk) {
        DelayLine framewise = preparedLine(settingsAt(0));
        DelayLine blockwise = preparedLine(settingsAt(0));
        Stereo want, got;
        want.left.resize(inL.size());
        want.right.resize(inL.size());
        got = want;
        walk(
            [&](int block, std::size_t at, std::size_t n) {
                framewise.update(settingsAt(block));
                for (std::size_t i = at; i < at + n; ++i)
                    framewise.process(inL[i], inR[i], want.left[i], want.right[i]);
            },
            [&](int block, std::size_t at, std::size_t n) {
                blockwise.update(settingsAt(block));
                blockwise.processBlock(
                    inL.data() + at, inR.data() + at, got.left.data() + at, got.right.data() + at, static_cast<int>(n));
            });
        EXPECT_EQ(got, want);
        EXPECT_TRUE(allFinite(want));
    });
}

TEST(DelayLine, ProcessAndUpdateDoNotTouchTheHeap)
{
    DelayParams p = plain(300.0f, true, 0.6f);
    p.drive = 0.4f;
    p.wow = 0.5f;
    p.pingPong = true;
    p.colour = {350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f};
    DelayLine d = preparedLine(p);
    const auto noise = jorv::test::noise(1.0, 9, 48000, 0.5f, 2);
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t start = 0; start + 256 <= noise.frames(); start += 256) {
            p.timeMs = (start / 256) % 20 < 10 ? 300.0f : 150.0f;
            p.sync = (start / 256) % 50 < 40;
            p.colour.bell1Db = static_cast<float>(start % 6);
            d.update(p);
            for (std::size_t n = start; n < start + 256; ++n) {
                float l, r;
                d.process(noise.channels[0][n], noise.channels[1][n], l, r);
            }
        }
        d.reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}
