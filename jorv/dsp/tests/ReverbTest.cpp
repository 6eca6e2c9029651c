/*
 * Drives a stereo reverb one frame at a time and checks both its output and its internal state:
 * line lengths, gains, ramps, fades and silence counters. A typical test builds settings, has a
 * reverb prepared and updated with them, streams an input through it and then measures onset,
 * peak, energy decay or exact equality. Parameter changes enter through update, while process
 * moves ramps and fades on by one frame, so the expected counter values depend on how many frames
 * lie between updates. Most expected figures are worked out separately in the test from
 * milliseconds and the sample rate.
 */
#include "jorv/dsp/Reverb.h"
#include "tests/support/UnevenBlocks.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using jorv::dsp::Reverb;
using jorv::dsp::ReverbParams;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Several tests write 48.0 samples per millisecond and frame counts such as 1920 by hand, so those
// figures have to change together with this rate.
constexpr double kRate = 48000.0;

// Equality is exact, with no tolerance: one differing sample makes two runs unequal, and so does a
// NaN on either side.
struct Stereo {
    std::vector<float> left, right;
    bool operator==(const Stereo&) const = default;
};

ReverbParams room(float size, float decayMs, float dampHz = 20000.0f, float preDelayMs = 0.0f, float width = 1.0f)
{
    ReverbParams p;
    p.size = size;
    p.decayMs = decayMs;
    p.dampHz = dampHz;
    p.preDelayMs = preDelayMs;
    p.width = width;
    return p;
}

// The rate must be known before the settings go in, because update turns milliseconds into sample
// counts. The first update puts the line lengths in place directly, without a crossfade.
std::unique_ptr<Reverb> preparedReverb(const ReverbParams& p, double rate = kRate)
{
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare(rate);
    reverb->update(p);
    return reverb;
}

// Runs the reverb block by block (256 frames, one update per block) over the given inputs;
// missing input frames are silence.
Stereo run(Reverb& reverb, const ReverbParams& p, std::size_t frames, const std::vector<float>& inL = {},
    const std::vector<float>& inR = {})
{
    Stereo out;
    out.left.resize(frames);
    out.right.resize(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        // Frame 0 gets no update because the reverb handed in has normally just had one. The block
        // count starts again with each call, so a second run on the same reverb begins a new
        // block.
        if (n % 256 == 0 && n > 0)
            reverb.update(p);
        // This lets a one-sample vector act as an impulse followed by silence, and an omitted
        // input as a silent channel.
        const float l = n < inL.size() ? inL[n] : 0.0f;
        const float r = n < inR.size() ? inR[n] : 0.0f;
        reverb.process(l, r, out.left[n], out.right[n]);
    }
    return out;
}

std::vector<float> impulse(float level = 1.0f)
{
    return {level};
}

// An all-zero signal gives its own length, an index past the end, so a silent output can't be
// mistaken for an early onset.
std::size_t firstNonZero(const std::vector<float>& x)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            return n;
    return x.size();
}

// Reverberation time from the Schroeder energy decay curve: the −5 to −35 dB slope,
// extrapolated to 60 dB.
double t60Seconds(const std::vector<double>& energy, double rate)
{
    // Summing from the end backwards makes edc[n] the energy still to come at frame n. That curve
    // can't rise, so the level crossings are well defined even though single samples fluctuate.
    // The input must not be empty, since front() is read below.
    std::vector<double> edc(energy.size());
    double acc = 0.0;
    for (std::size_t n = energy.size(); n-- > 0;) {
        acc += energy[n];
        edc[n] = acc;
    }
    const double total = edc.front();
    std::size_t at5 = 0, at35 = 0;
    for (std::size_t n = 0; n < edc.size(); ++n) {
        const double db = 10.0 * std::log10(edc[n] / total);
        // Zero doubles as "not found yet", which works because the curve starts at 0 dB on frame 0
        // and can't be at −5 dB there.
        if (at5 == 0 && db <= -5.0)
            at5 = n;
        if (db <= -35.0) {
            at35 = n;
            break;
        }
    }
    // The slope covers 30 dB, hence the factor 2. With at5 = 4000 and at35 = 28000 at 48 kHz, the
    // result is 2 · 24000 / 48000 = 1.0 s.
    return 2.0 * static_cast<double>(at35 - at5) / rate;
}

std::vector<double> stereoEnergy(const Stereo& s)
{
    std::vector<double> e(s.left.size());
    for (std::size_t n = 0; n < e.size(); ++n)
        e[n] = static_cast<double>(s.left[n]) * s.left[n] + static_cast<double>(s.right[n]) * s.right[n];
    return e;
}

bool allFinite(const Stereo& s)
{
    for (std::size_t n = 0; n < s.left.size(); ++n)
        if (!std::isfinite(s.left[n]) || !std::isfinite(s.right[n]))
            return false;
    return true;
}

// Looks at the half-open range [from, to), cut off at the end of x. A NaN is passed over, because
// std::max keeps p when the comparison is false, so finiteness needs its own check with allFinite.
float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (std::size_t n = from; n < std::min(to, x.size()); ++n)
        p = std::max(p, std::abs(x[n]));
    return p;
}

} // namespace

TEST(Reverb, RoomIsDrawnFromItsSeeds)
{
    Reverb a;
    a.prepare(kRate);
    // The jittered line factors rise across the sixteen places from 0.4085 to 1.5582.
    EXPECT_NEAR(a.lineScale[0], 0.40854f, 1e-4f);
    EXPECT_NEAR(a.lineScale[15], 1.55822f, 1e-4f);
    for (int k = 1; k < 16; ++k)
        EXPECT_GT(a.lineScale[k], a.lineScale[k - 1]) << k;
    // One modulator per line, rising from just above 0.1 Hz to below 0.9 Hz.
    double previousHz = 0.0;
    for (int k = 0; k < 16; ++k) {
        // The stored sine and cosine describe the phase step of one frame. atan2 recovers that
        // angle, and rate / 2π turns it into Hz: 0.11138 Hz is a step of about 1.458e-5 radians.
        const double hz = std::atan2(a.lfoStepSin[k], a.lfoStepCos[k]) * kRate / (2.0 * M_PI);
        EXPECT_GT(hz, previousHz);
        EXPECT_GE(hz, 0.1);
        EXPECT_LE(hz, 0.9);
        previousHz = hz;
    }
    EXPECT_NEAR(std::atan2(a.lfoStepSin[0], a.lfoStepCos[0]) * kRate / (2.0 * M_PI), 0.11138, 1e-4);
    EXPECT_NEAR(std::atan2(a.lfoStepSin[15], a.lfoStepCos[15]) * kRate / (2.0 * M_PI), 0.82765, 1e-4);

    // Two rooms prepared alike sound alike, sample for sample, and reset replays the room.
    const ReverbParams p = room(0.6f, 1500.0f, 6000.0f, 12.0f);
    const auto noise = jorv::test::noise(0.2, 7, 48000, 0.5f, 2);
    auto first = preparedReverb(p);
    auto second = preparedReverb(p);
    const Stereo one = run(*first, p, 30000, noise.channels[0], noise.channels[1]);
    EXPECT_EQ(one, run(*second, p, 30000, noise.channels[0], noise.channels[1]));
    // The room still holds 30000 frames of tail here. Reset has to clear it, and the update must
    // follow before the replay because run gives none on frame 0.
    first->reset();
    first->update(p);
    EXPECT_EQ(one, run(*first, p, 30000, noise.channels[0], noise.channels[1]));
}

TEST(Reverb, LinesAreSizedForTheRate)
{
    struct Case {
        double rate;
        std::size_t preDelay, stage0, stage3, network;
    };
    // The capacities are powers of two with room for the largest size. The longest network line is
    // 1.55822 · 75 ms, about 5610 samples at 48 kHz and 5154 at 44.1 kHz, so both need 8192; 96
    // kHz needs 11219 and gets 16384.
    const Case cases[] = {
        {48000.0, 16384, 256, 2048, 8192},
        {44100.0, 16384, 256, 2048, 8192},
        {96000.0, 32768, 512, 4096, 16384},
    };
    for (const Case& c : cases) {
        Reverb r;
        r.prepare(c.rate);
        EXPECT_EQ(r.preDelayLeft.data.size(), c.preDelay) << c.rate;
        EXPECT_EQ(r.diffusers[1][0][2].data.size(), c.stage0) << c.rate;
        EXPECT_EQ(r.diffusers[0][3][0].data.size(), c.stage3) << c.rate;
        EXPECT_EQ(r.lines[15].data.size(), c.network) << c.rate;
        // With a power-of-two capacity, size − 1 has all its low bits set, so a bitwise AND can
        // wrap an index.
        EXPECT_EQ(r.lines[15].mask, static_cast<std::int32_t>(c.network - 1)) << c.rate;
        EXPECT_EQ(r.fadeLength, static_cast<std::int32_t>(0.04 * c.rate));
        // The depth is 0.3 ms, or 14.4 samples at 48 kHz, and the fade above is 40 ms, or 1920
        // samples.
        EXPECT_FLOAT_EQ(r.modDepth, static_cast<float>(0.3 * c.rate / 1000.0));
    }
}

TEST(Reverb, LengthsFollowTheSize)
{
    Reverb r;
    r.prepare(kRate);
    struct Case {
        float size;
        double networkMs, pathMs;
    };
    // Both times grow geometrically with size, so 0.5 gives the geometric mean: √(15 · 75) ≈ 33.5
    // ms and √(8 · 50) = 20 ms. Sizes outside 0 to 1 count as the nearer end, which the −3 and 7
    // cases show.
    for (const Case c : {Case {0.0f, 15.0, 8.0}, Case {1.0f, 75.0, 50.0}, Case {0.5f, 15.0 * std::sqrt(5.0), 20.0},
             Case {-3.0f, 15.0, 8.0}, Case {7.0f, 75.0, 50.0}}) {
        Reverb::LineLengths lines;
        Reverb::DiffuserLengths diff;
        r.lengthsFor(c.size, lines, diff);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(lines[k],
                std::max<std::int32_t>(8, static_cast<std::int32_t>(std::lround(r.lineScale[k] * c.networkMs * 48.0))))
                << c.size << " line " << k;
        // The longest tap of the last stage spans 0.9270666 of 8/15 of the path.
        EXPECT_EQ(diff[1][3][3], std::lround(0.9270666 * c.pathMs * 8.0 / 15.0 * 48.0)) << c.size;
        // The first stage spans 1/15 of the path. At size 0 this tap is 0.118501 · 8 / 15 · 48 ≈
        // 3.03, so 3 samples; at size 1 it is 19.
        EXPECT_EQ(diff[0][0][0], std::max(1L, std::lround(0.118501 * c.pathMs / 15.0 * 48.0))) << c.size;
    }
}

TEST(Reverb, FirstReflectionLeavesTheLeftDiffuserAfterThePreDelay)
{
    for (const float preDelayMs : {5.0f, 20.0f, 120.0f, 250.0f}) {
        const ReverbParams p = room(0.5f, 1200.0f, 20000.0f, preDelayMs);
        auto reverb = preparedReverb(p);
        const Stereo out = run(*reverb, p, 16000, impulse());
        // Sound is due at the pre-delay itself, not at pre-delay plus diffusion: 5 ms means frame
        // 240 and 250 ms means frame 12000. The shortest way through the diffusers therefore has
        // to be taken out of the delay line's length.
        const std::size_t expected = static_cast<std::size_t>(std::lround(preDelayMs * 48.0));
        // These are assertions because the ratio below divides by the left sample at this index,
        // which is zero if the onset lies elsewhere.
        ASSERT_EQ(firstNonZero(out.left), expected) << preDelayMs;
        ASSERT_EQ(firstNonZero(out.right), expected) << preDelayMs;
        // Width 1: the right hears the left input only through the 0.15 crosstalk.
        EXPECT_NEAR(out.right[expected] / out.left[expected], 0.15f, 1e-6f) << preDelayMs;
        EXPECT_GT(std::abs(out.left[expected]), 1e-3f);
    }

    // A pre-delay shorter than the diffusers' shortest path rounds to none: the first
    // reflection then arrives after the shortest path.
    const ReverbParams p = room(1.0f, 1200.0f, 20000.0f, 1.0f);
    auto reverb = preparedReverb(p);
    // 1 ms is 48 samples, less than the shortest diffuser path, so the remaining delay would be
    // negative and is held at 0.
    EXPECT_EQ(reverb->preDelay, 0);
    std::int32_t minPath = std::numeric_limits<std::int32_t>::max();
    // The shortest path through one side is the sum of the shortest tap in each of its four
    // stages; the faster of the two sides sets the earliest arrival.
    for (int d = 0; d < 2; ++d) {
        std::int32_t path = 0;
        for (int st = 0; st < 4; ++st)
            path += *std::min_element(
                std::begin(reverb->diffuserLengths[d][st]), std::end(reverb->diffuserLengths[d][st]));
        minPath = std::min(minPath, path);
    }
    // Confirms the premise of this case: a path of 48 samples or less would leave the clamp to
    // zero untested.
    EXPECT_GT(minPath, 48);
    const Stereo out = run(*reverb, p, 8000, impulse());
    EXPECT_GE(firstNonZero(out.left), static_cast<std::size_t>(minPath));
}

TEST(Reverb, TailFallsSixtyDecibelsInTheSetTime)
{
    struct Case {
        float size, decayMs;
    };
    for (const Case c : {Case {0.2f, 400.0f}, Case {0.5f, 1500.0f}, Case {0.95f, 4000.0f}, Case {0.5f, 7000.0f}}) {
        const ReverbParams p = room(c.size, c.decayMs);
        auto reverb = preparedReverb(p);
        // Running for 1.6 decay times carries the tail to roughly −96 dB, so cutting it off there
        // hardly bends the part of the curve down to −35 dB. For 1500 ms this is 115200 frames.
        const auto frames = static_cast<std::size_t>(1.6 * c.decayMs * 48.0);
        const Stereo out = run(*reverb, p, frames, impulse(), impulse());
        const double t60 = t60Seconds(stereoEnergy(out), kRate);
        EXPECT_NEAR(t60, c.decayMs / 1000.0, 0.1 * c.decayMs / 1000.0) << c.size << " " << c.decayMs;
    }
}

TEST(Reverb, DampingShortensTheHighs)
{
    // A band's decay: lows through a one-pole low-pass at about 300 Hz, highs through a
    // second difference (rising 12 dB per octave towards the top).
    const auto bandT60 = [](const ReverbParams& p, bool highs) {
        auto reverb = preparedReverb(p);
        const Stereo out = run(*reverb, p, 120000, impulse(), impulse());
        std::vector<double> e(out.left.size(), 0.0);
        double low = 0.0;
        // One-pole coefficient for 300 Hz: 1 − exp(−0.0393) ≈ 0.0385 at 48 kHz.
        const double c = 1.0 - std::exp(-2.0 * M_PI * 300.0 / kRate);
        // Starts at 2 because the second difference looks two samples back; the first two energies
        // stay zero.
        for (std::size_t n = 2; n < e.size(); ++n) {
            low += (out.left[n] - low) * c;
            // The second difference has a gain of about 0.0015 at 300 Hz and 4 at half the sample
            // rate, so the top of the spectrum dominates the measured decay.
            const double band = highs ? out.left[n] - 2.0 * out.left[n - 1] + out.left[n - 2] : low;
            e[n] = band * band;
        }
        return t60Seconds(e, kRate);
    };
    const ReverbParams bright = room(0.5f, 2000.0f, 20000.0f);
    const ReverbParams dark = room(0.5f, 2000.0f, 1500.0f);
    const double brightLows = bandT60(bright, false);
    const double darkLows = bandT60(dark, false);
    const double brightHighs = bandT60(bright, true);
    const double darkHighs = bandT60(dark, true);
    // Damping must leave the decay time of the lows at the set 2 s; the dark room only gets a
    // wider allowance.
    EXPECT_NEAR(brightLows, 2.0, 0.2);
    EXPECT_NEAR(darkLows, 2.0, 0.3);
    // Undamped, the highs lose only what the modulated reads between samples smear away.
    EXPECT_GT(brightHighs, 0.6 * brightLows) << darkHighs << " " << darkLows;
    // Damped, they decay about three times as fast.
    EXPECT_LT(darkHighs, 0.5 * darkLows);
    EXPECT_GT(darkHighs, 0.2 * darkLows);

    // Undamped, both gains of a line are equal and the low-pass sits at min(0.45·rate, 20 kHz).
    for (const double rate : {48000.0, 32000.0}) {
        auto r = preparedReverb(room(0.5f, 2000.0f, 20000.0f), rate);
        // The two rates reach both sides of the minimum: 48 kHz gives 21600 and is held to 20000
        // Hz, while 32 kHz gives 14400 Hz.
        const double cutoff = std::min(0.45 * rate, 20000.0);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(r->gainLow[k], r->gainHigh[k]);
            EXPECT_NEAR(r->dampCoeff[k], 1.0 - std::exp(-2.0 * M_PI * cutoff / rate), 1e-6);
        }
    }
    auto damped = preparedReverb(dark);
    // Cubing a gain triples its loss in decibels per pass, so highs with this gain fall 60 dB in a
    // third of the time: 2 s becomes about 0.67 s. The band limits of 0.2 and 0.5 above bracket
    // that ratio.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(damped->gainHigh[k], std::pow(damped->gainLow[k], 3.0f), 1e-6f);
}

TEST(Reverb, WidthSpreadsDecorrelatedSides)
{
    const auto noise = jorv::test::noise(0.05, 3, 48000, 0.5f, 1);
    const auto tail = [&](float width) {
        const ReverbParams p = room(0.7f, 2500.0f, 8000.0f, 0.0f, width);
        auto reverb = preparedReverb(p);
        // A mono send: the same signal on both inputs.
        return run(*reverb, p, 96000, noise.channels[0], noise.channels[0]);
    };
    const Stereo full = tail(1.0f);
    const Stereo mono = tail(0.0f);
    const Stereo half = tail(0.5f);

    EXPECT_EQ(mono.left, mono.right);
    double ll = 0.0, rr = 0.0, lr = 0.0;
    // The first 100 ms are left out so that the statistics describe the tail rather than the
    // onset.
    for (std::size_t n = 4800; n < full.left.size(); ++n) {
        ll += static_cast<double>(full.left[n]) * full.left[n];
        rr += static_cast<double>(full.right[n]) * full.right[n];
        lr += static_cast<double>(full.left[n]) * full.right[n];
        // Width scales the side signal only.
        const float sideFull = full.left[n] - full.right[n];
        const float sideHalf = half.left[n] - half.right[n];
        // The tolerance has a fixed part because the side signal crosses zero, where a purely
        // relative one would shrink to nothing.
        ASSERT_NEAR(sideHalf, 0.5f * sideFull, 1e-5f + 1e-4f * std::abs(sideFull)) << n;
        // The sum of both sides has to stay the same at any width, so narrowing the room doesn't
        // change its mono mix.
        ASSERT_NEAR(half.left[n] + half.right[n], full.left[n] + full.right[n], 1e-5f) << n;
    }
    // Normalised correlation is 1 for identical sides and near 0 for unrelated ones. The same
    // signal feeds both inputs, so the difference between the sides has to come from the reverb.
    EXPECT_LT(std::abs(lr) / std::sqrt(ll * rr), 0.3);
    EXPECT_NEAR(ll / rr, 1.0, 0.35);
}

TEST(Reverb, WidthAndDecayChangesRamp)
{
    ReverbParams p = room(0.5f, 1000.0f, 20000.0f, 0.0f, 1.0f);
    auto r = preparedReverb(p);
    p.width = 0.0f;
    p.decayMs = 3000.0f;
    // On a running room, update only sets targets and arms the ramps; the current width is still 1
    // until process is called.
    r->update(p);
    EXPECT_EQ(r->width, 1.0f);
    EXPECT_EQ(r->widthRamp, 256);
    EXPECT_EQ(r->coeffRamp, 256);
    const float startGain = r->gainLow[5];
    float l = 0.0f, rr = 0.0f;
    // Half of the 256-frame ramp: width falls by 1/256 per frame and stands at 0.5 after 128, and
    // the gain is midway to its target.
    for (int n = 0; n < 128; ++n)
        r->process(0.0f, 0.0f, l, rr);
    EXPECT_NEAR(r->width, 0.5f, 1e-5f);
    EXPECT_NEAR(r->gainLow[5], 0.5f * (startGain + r->gainLowTarget[5]), 1e-5f);
    for (int n = 0; n < 128; ++n)
        r->process(0.0f, 0.0f, l, rr);
    // Exact comparison, because a finished ramp has to land on its target with no rounding left
    // over.
    EXPECT_EQ(r->width, 0.0f);
    EXPECT_EQ(r->gainLow[5], r->gainLowTarget[5]);
    EXPECT_EQ(r->coeffRamp, 0);
}

TEST(Reverb, SizeChangeWaitsForTheRunningCrossfade)
{
    ReverbParams p = room(0.2f, 1500.0f);
    auto r = preparedReverb(p);
    Reverb::LineLengths small, big, middle;
    Reverb::DiffuserLengths unused;
    r->lengthsFor(0.2f, small, unused);
    r->lengthsFor(0.8f, big, unused);
    r->lengthsFor(0.5f, middle, unused);
    // The later checks on old and new lengths rely on the room having started at exactly the small
    // lengths.
    ASSERT_TRUE(std::equal(std::begin(small), std::end(small), r->lineLengths));

    p.size = 0.8f;
    r->update(p);
    // The fade lasts 40 ms, 0.04 · 48000 = 1920 frames. Both sets of lengths are kept meanwhile,
    // as the old one is being faded out while the new one fades in.
    EXPECT_EQ(r->lengthFade, 1920);
    EXPECT_TRUE(std::equal(std::begin(big), std::end(big), r->lineLengths));
    EXPECT_TRUE(std::equal(std::begin(small), std::end(small), r->lineLengthsOld));

    // Asked for mid-fade: nothing changes until the fade is over.
    float l, rr;
    for (int n = 0; n < 1000; ++n)
        r->process(0.1f, 0.1f, l, rr);
    p.size = 0.5f;
    r->update(p);
    // Each processed frame takes one off the count: 1920 − 1000 = 920. The update in between
    // neither restarts the fade nor replaces its goal.
    EXPECT_EQ(r->lengthFade, 920);
    EXPECT_TRUE(std::equal(std::begin(big), std::end(big), r->lineLengths));
    for (int n = 0; n < 920; ++n)
        r->process(0.1f, 0.1f, l, rr);
    EXPECT_EQ(r->lengthFade, 0);
    // The end of a fade doesn't start the next one. The waiting size is picked up by the first
    // update after it, so callers have to keep updating in each block.
    r->update(p);
    EXPECT_EQ(r->lengthFade, 1920);
    EXPECT_TRUE(std::equal(std::begin(middle), std::end(middle), r->lineLengths));
    EXPECT_TRUE(std::equal(std::begin(big), std::end(big), r->lineLengthsOld));
}

TEST(Reverb, SizeAndPreDelayChangesDoNotClick)
{
    // A steady low tone through the room; then size or pre-delay jumps. Without the
    // crossfade the read heads would jump and the output step some 50 times its usual slope.
    struct Change {
        float size, preDelayMs;
    };
    // About one second in, and a multiple of 256 on purpose: the loop looks for this frame only at
    // block edges, so any other value would mean no change at all.
    constexpr std::size_t kChangeAt = 256 * 188;
    for (const Change c : {Change {0.9f, 10.0f}, Change {0.3f, 200.0f}, Change {0.0f, 0.0f}}) {
        ReverbParams p = room(0.4f, 1500.0f, 6000.0f, 60.0f);
        auto r = preparedReverb(p);
        const auto tone = jorv::test::sine(110.0, 2.0, 48000, 0.5f, 1);
        float l = 0.0f, rr = 0.0f, lastL = 0.0f;
        float steadySlope = 0.0f, changeSlope = 0.0f;
        for (std::size_t n = 0; n < tone.frames(); ++n) {
            if (n % 256 == 0) {
                if (n == kChangeAt) {
                    p.size = c.size;
                    p.preDelayMs = c.preDelayMs;
                }
                r->update(p);
            }
            r->process(tone.channels[0][n], tone.channels[0][n], l, rr);
            const float slope = std::abs(l - lastL);
            lastL = l;
            // The reference slope is taken from half a second onwards, once the tone has built up.
            // The 4000 frames after the change cover the whole 1920-frame crossfade and some time
            // beyond it.
            if (n >= 24000 && n < kChangeAt)
                steadySlope = std::max(steadySlope, slope);
            else if (n >= kChangeAt && n < kChangeAt + 4000)
                changeSlope = std::max(changeSlope, slope);
        }
        // A factor of 3 leaves room for the level to shift with the new size while staying far
        // below the jump of an uncrossfaded change.
        EXPECT_LT(changeSlope, 3.0f * steadySlope) << c.size << " " << c.preDelayMs;
    }
}

TEST(Reverb, SilenceCountersTrackInputAndTank)
{
    const ReverbParams p = room(0.3f, 300.0f, 20000.0f, 10.0f);
    auto r = preparedReverb(p);
    // Prepared rooms start asleep and silence keeps them so.
    EXPECT_EQ(r->inputSilentFrames, std::uint64_t {1} << 30);
    EXPECT_TRUE(r->isSilent());
    Stereo out = run(*r, p, 512);
    // The counter starts at 2^30 and keeps counting from there, one per silent frame.
    EXPECT_EQ(r->inputSilentFrames, (std::uint64_t {1} << 30) + 512);
    EXPECT_EQ(peak(out.left), 0.0f);

    // Input just below the threshold does not count as sound.
    float l, rr;
    r->process(0.9e-6f, -0.9e-6f, l, rr);
    EXPECT_GT(r->inputSilentFrames, 512u);
    // One channel is enough to count as sound. Together with the frame before, this places the
    // threshold between 0.9e-6 and 1.1e-6.
    r->process(0.0f, 1.1e-6f, l, rr);
    EXPECT_EQ(r->inputSilentFrames, 0u);

    // Clears the tiny sample just sent, so that the impulse below is the first thing to reach the
    // tank.
    r->reset();
    r->process(1.0f, 0.0f, l, rr);
    EXPECT_EQ(r->inputSilentFrames, 0u);
    EXPECT_GT(r->tankSilentFrames, 0u);
    // The tank hears the impulse once it has crossed pre-delay and diffusers.
    std::size_t frame = 1;
    // A tank counter of zero marks the frame on which sound arrives. The limit of 2000 ends the
    // loop if that doesn't happen, and the count below then fails.
    while (r->tankSilentFrames != 0 && frame < 2000) {
        r->process(0.0f, 0.0f, l, rr);
        ++frame;
    }
    // The impulse was frame 0 and frame counts processed frames, so frame − 1 is the index of the
    // arrival: 10 ms · 48 = 480. The input has been silent for just as many frames.
    EXPECT_EQ(frame - 1, 480u);
    EXPECT_EQ(r->inputSilentFrames, frame - 1);

    // Once both counters pass their reaches, what is left is inaudible: skipping is safe.
    std::size_t frames = 0;
    while (!r->isSilent()) {
        // Stops a room that fails to fall silent after ten seconds of processing.
        ASSERT_LT(++frames, 480000u);
        r->process(0.0f, 0.0f, l, rr);
    }
    // The count has to exceed the reach: a sample can still be on its way through the longest line
    // until then.
    EXPECT_GT(r->tankSilentFrames, static_cast<std::uint64_t>(r->tankReach));
    out = run(*r, p, 48000);
    EXPECT_LT(peak(out.left), 1e-5f);
    EXPECT_LT(peak(out.right), 1e-5f);

    EXPECT_GE(r->inputReach, r->preDelay + 4);
    // The longest line sets the reach. The 15 covers the modulation depth of 14.4 samples at this
    // rate.
    EXPECT_EQ(r->tankReach, *std::max_element(std::begin(r->lineLengths), std::end(r->lineLengths)) + 15 + 4);
}

TEST(Reverb, HostileSettingsAndInputsStayFinite)
{
    // Each value goes into all the settings at once, so a NaN or an extreme in one can't be masked
    // by sensible values in the others.
    const float bad[] = {kNaN, kInf, -kInf, -1e30f, 1e30f, -5.0f, 0.0f};
    for (const float v : bad) {
        ReverbParams p;
        p.preDelayMs = v;
        p.size = v;
        p.decayMs = v;
        p.dampHz = v;
        p.width = v;
        p.colour = {v, v, v, v, v, v};
        auto r = preparedReverb(p);
        const auto noise = jorv::test::noise(0.1, 5, 48000, 0.8f, 2);
        Stereo out = run(*r, p, 20000, noise.channels[0], noise.channels[1]);
        EXPECT_TRUE(allFinite(out)) << v;
        // Good settings afterwards give a working room again.
        const ReverbParams good = room(0.5f, 800.0f);
        // There is no reset here: the room has to recover through update alone, with whatever the
        // bad settings left in its lines.
        r->update(good);
        out = run(*r, good, 20000, noise.channels[0], noise.channels[1]);
        EXPECT_TRUE(allFinite(out)) << v;
        // Listens from frame 10000 on, well after the 1920-frame crossfade to the new size is
        // over.
        EXPECT_GT(peak(out.left, 10000), 1e-3f) << v;
    }

    // Hostile inputs: nothing non-finite comes out, and the room recovers.
    const ReverbParams p = room(0.5f, 1e9f);
    // A decay of 1e9 ms asks for almost no loss per pass, so energy from the extreme inputs would
    // stay in the loop for the longest time.
    auto r = preparedReverb(p);
    // 3e38 is finite but close to the largest float, about 3.4e38, so adding two such samples
    // overflows to infinity inside the reverb.
    std::vector<float> inputs = {kNaN, kInf, -kInf, 3e38f, -3e38f, 1e30f, 0.5f};
    for (int rep = 0; rep < 3; ++rep)
        inputs.insert(inputs.end(), inputs.begin(), inputs.end());
    Stereo out = run(*r, p, 100000, inputs, inputs);
    EXPECT_TRUE(allFinite(out));
    r->reset();
    out = run(*r, p, 4000, impulse());
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peak(out.left), 1e-3f);

    // Unusable rates fall back to something that runs.
    for (const double rate : {0.0, -48000.0, std::nan(""), 1.0, 1e12}) {
        auto odd = preparedReverb(room(0.5f, 500.0f), rate);
        out = run(*odd, room(0.5f, 500.0f), 2000, impulse(), impulse());
        EXPECT_TRUE(allFinite(out)) << rate;
    }

    // Used before prepare: silence, no crash.
    Reverb unprepared;
    // The outputs start at 1 so that the zeros below prove process wrote them.
    float l = 1.0f, rr = 1.0f;
    unprepared.process(1.0f, 1.0f, l, rr);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(rr, 0.0f);
}

TEST(Reverb, ControlMappings)
{
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(0.0f), 200.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(1.0f), 8000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(-1.0f), 200.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(0.4f), 874.6897f);
    // The middle values follow −7639.437 · ln(x), held between 1000 and 20000 Hz. At 0.3 that is
    // 7639.437 · 1.20397 ≈ 9197.67; at 1 the logarithm gives 0 and the lower limit applies, at 0
    // it is unbounded and the upper one does.
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(1.0f), 1000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(0.0f), 20000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(0.3f), 9197.674f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(std::exp(-5000.0f / 7639.437f)), 5000.0f);
}

TEST(Reverb, ABlockRunGivesTheBitsOfProcessInEitherEncoding)
{
    // Size, pre-delay, decay and width changes (crossfades and ramps under way across block
    // edges), colour sections switched in, uneven block sizes and a burst of sends
    // at the float limit.
    const auto music = jorv::test::noise(0.4, 17, 48000, 0.8f, 2);
    std::vector<float> inL = music.channels[0], inR = music.channels[1];
    // Sixteen samples alternate in sign near the float limit, so overflow handling has to agree
    // between the two paths as well.
    for (std::size_t i = 9000; i < 9016; ++i)
        inL[i] = inR[i] = i % 2 == 0 ? 3.0e38f : -3.0e38f;
    // Each setting changes at its own block: size at 10, decay at 20, the first colour value at
    // 25, pre-delay at 30, the last colour value at 35 and width at 40. A mismatch can thus be
    // traced to one change.
    const auto settingsAt = [](int block) {
        ReverbParams p = room(block < 10 ? 0.3f : 0.8f, block < 20 ? 900.0f : 2500.0f, 6000.0f,
            block < 30 ? 10.0f : 60.0f, block < 40 ? 1.0f : 0.4f);
        p.colour = {block < 25 ? 20.0f : 200.0f, 9000.0f, 400.0f, 3.0f, 3000.0f, block < 35 ? 0.0f : -4.0f};
        return p;
    };
    jorv::test::inEitherEncodingOverUnevenBlocks(inL.size(), [&](const auto& walk) {
        auto framewise = preparedReverb(settingsAt(0));
        // Both rooms are built anew on each pass and start from the same settings, so any
        // difference comes from the way the frames are processed.
        auto blockwise = preparedReverb(settingsAt(0));
        Stereo want, got;
        want.left.resize(inL.size());
        want.right.resize(inL.size());
        got = want;
        walk(
            [&](int block, std::size_t at, std::size_t n) {
                framewise->update(settingsAt(block));
                for (std::size_t i = at; i < at + n; ++i)
                    framewise->process(inL[i], inR[i], want.left[i], want.right[i]);
            },
            [&](int block, std::size_t at, std::size_t n) {
                // The update has to fall on the same frame as in the framewise room; a different
                // place would shift the ramps and fades and break exact equality.
                blockwise->update(settingsAt(block));
                blockwise->processBlock(
                    inL.data() + at, inR.data() + at, got.left.data() + at, got.right.data() + at, static_cast<int>(n));
            });
        EXPECT_EQ(got, want);
        // Equal infinities would satisfy the comparison above, so finiteness is checked
        // separately.
        EXPECT_TRUE(std::all_of(want.left.begin(), want.left.end(), [](float x) { return std::isfinite(x); }));
    });
}

TEST(Reverb, ProcessAndUpdateDoNotTouchTheHeap)
{
    ReverbParams p = room(0.5f, 1500.0f, 5000.0f, 20.0f);
    p.colour = {160.0f, 8000.0f, 400.0f, 0.0f, 5000.0f, 2.0f};
    auto r = preparedReverb(p);
    // The input is made before counting starts, so its own allocations don't count.
    const auto noise = jorv::test::noise(0.5, 9, 48000, 0.5f, 2);
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t start = 0; start + 256 <= noise.frames(); start += 256) {
            // Settings move in every block: the size runs 0, 4/7, 1/7, 5/7 and so on. A fade lasts
            // 7.5 blocks, so updates arrive both during one and after it, and both cases have to
            // stay off the heap.
            p.size = static_cast<float>(start % 7) / 7.0f;
            p.preDelayMs = static_cast<float>(start % 100);
            p.decayMs = 500.0f + static_cast<float>(start % 1000);
            r->update(p);
            for (std::size_t n = start; n < start + 256; ++n) {
                float l, rr;
                r->process(noise.channels[0][n], noise.channels[1][n], l, rr);
            }
        }
        r->reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}
