#include "jorv/dsp/BandFlux.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

namespace dsp = jorv::dsp;

namespace {

const dsp::BandFluxSpec kSpec {1024, 128, 120.0, 5000.0}; // what the groove and song analyses use

double sum(const std::vector<float>& v, std::size_t end)
{
    double s = 0.0;
    for (std::size_t i = 0; i < end; ++i)
        s += v[i];
    return s;
}

float maxFrom(const std::vector<float>& v, std::size_t from, std::size_t end)
{
    return *std::max_element(
        v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(end));
}

float maxFrom(const std::vector<float>& v, std::size_t from)
{
    return maxFrom(v, from, v.size());
}

// A sine that fades in over 50 ms at `startSeconds` and holds to the end.
std::vector<float> toneFrom(double hz, double startSeconds, double seconds, int rate)
{
    std::vector<float> v(static_cast<std::size_t>(seconds * rate), 0.0f);
    const auto start = static_cast<std::size_t>(startSeconds * rate);
    const double fade = 0.05 * rate;
    for (std::size_t i = start; i < v.size(); ++i) {
        const double k = static_cast<double>(i - start);
        const double gain = k < fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * k / fade) : 1.0;
        v[i] = static_cast<float>(0.5 * gain * std::sin(2.0 * std::numbers::pi * hz * k / rate));
    }
    return v;
}

bool allEmpty(const dsp::BandFlux& f)
{
    return f.onset.empty() && f.low.empty() && f.mid.empty() && f.high.empty() && f.lowShare.empty()
        && f.frameSeconds == 0.0;
}

} // namespace

TEST(BandFluxFft, MatchesADirectTransform)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n : {2, 4, 8, 64, 1024}) {
        std::vector<float> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            re[static_cast<std::size_t>(i)] = dist(rng);
            im[static_cast<std::size_t>(i)] = dist(rng);
        }
        std::vector<std::complex<double>> expected(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                expected[static_cast<std::size_t>(k)]
                    += std::complex<double>(re[static_cast<std::size_t>(i)], im[static_cast<std::size_t>(i)])
                    * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
        dsp::detail::bandFluxFft(re.data(), im.data(), n);
        for (int k = 0; k < n; ++k) {
            const auto& e = expected[static_cast<std::size_t>(k)];
            EXPECT_NEAR(re[static_cast<std::size_t>(k)], e.real(), 1e-5 * n) << "n " << n << " bin " << k;
            EXPECT_NEAR(im[static_cast<std::size_t>(k)], e.imag(), 1e-5 * n) << "n " << n << " bin " << k;
        }
    }
}

TEST(BandFlux, OneFramePerHopPlusOne)
{
    const struct {
        std::size_t samples;
        std::size_t frames;
    } cases[] = {{0, 1}, {127, 1}, {128, 2}, {1000, 8}, {48000, 376}};
    for (const auto& c : cases) {
        const auto f = dsp::bandFlux(std::vector<float>(c.samples, 0.1f), 48000.0, kSpec, nullptr);
        EXPECT_EQ(f.onset.size(), c.frames) << c.samples;
        EXPECT_EQ(f.low.size(), c.frames);
        EXPECT_EQ(f.mid.size(), c.frames);
        EXPECT_EQ(f.high.size(), c.frames);
        EXPECT_EQ(f.lowShare.size(), c.frames);
        EXPECT_DOUBLE_EQ(f.frameSeconds, 128.0 / 48000.0);
    }
}

TEST(BandFlux, SilenceIsFlat)
{
    const auto f = dsp::bandFlux(std::vector<float>(20000, 0.0f), 44100.0, kSpec, nullptr);
    ASSERT_EQ(f.onset.size(), 157u);
    for (const auto* curve : {&f.onset, &f.low, &f.mid, &f.high, &f.lowShare})
        for (float v : *curve)
            ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(dsp::fluxPeaks(f.onset, f.frameSeconds, 0.05f, 0.03).empty());
}

TEST(BandFlux, CancelledBeforeTheCallComputesNothing)
{
    std::atomic<bool> cancel {true};
    const auto f = dsp::bandFlux(jorv::test::noise(2.0, 1).channels[0], 48000.0, kSpec, &cancel);
    EXPECT_TRUE(allEmpty(f));
    cancel = false;
    EXPECT_EQ(dsp::bandFlux(std::vector<float>(1000, 0.1f), 48000.0, kSpec, &cancel).onset.size(), 8u);
}

TEST(BandFlux, UnusableSettingsGiveTheEmptyResult)
{
    const std::vector<float> x(4000, 0.1f);
    const struct {
        dsp::BandFluxSpec spec;
        double rate;
    } cases[] = {
        {{1000, 128, 120, 5000}, 48000}, // not a power of two
        {{0, 128, 120, 5000}, 48000},
        {{1, 128, 120, 5000}, 48000},
        {{-1024, 128, 120, 5000}, 48000},
        {{1 << 30, 128, 120, 5000}, 48000}, // beyond the largest frame
        {{1024, 0, 120, 5000}, 48000},
        {{1024, -128, 120, 5000}, 48000},
        {kSpec, 0.0},
        {kSpec, -48000.0},
        {kSpec, std::numeric_limits<double>::quiet_NaN()},
        {kSpec, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(allEmpty(dsp::bandFlux(x, c.rate, c.spec, nullptr)))
            << c.spec.fftSize << " " << c.spec.hop << " " << c.rate;
}

TEST(BandFlux, OddBandEdgesStayFinite)
{
    const auto x = jorv::test::noise(0.5, 2).channels[0];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [lo, hi] : {std::pair {nan, nan}, {-100.0, 1e300}, {1e300, -5.0}, {5000.0, 120.0}}) {
        const auto f = dsp::bandFlux(x, 48000.0, {1024, 128, lo, hi}, nullptr);
        ASSERT_EQ(f.onset.size(), 188u);
        for (std::size_t j = 0; j < f.onset.size(); ++j) {
            ASSERT_TRUE(std::isfinite(f.onset[j]) && std::isfinite(f.lowShare[j]));
            ASSERT_TRUE(f.lowShare[j] >= 0.0f && f.lowShare[j] <= 1.0f);
            if (j > 4) // past the start-up clamp, which treats each curve on its own
                ASSERT_NEAR(f.onset[j], f.low[j] + f.mid[j] + f.high[j], 1e-4f * std::max(1.0f, f.onset[j]));
        }
    }
}

TEST(BandFlux, EachToneLandsInItsBand)
{
    // Tones on multiples of 375 Hz (48000 / 128) repeat exactly from frame to frame, so
    // once faded in they add no flux, and they sit on bin centres (46.875 Hz apart), so
    // the periodic Hann window leaves no leakage into far bins. With a low edge of 500 Hz
    // (bin 11) 375 Hz is low; 1125 and 3000 Hz are mid; 9750 Hz is high.
    constexpr int kRate = 48000;
    const dsp::BandFluxSpec spec {1024, 128, 500.0, 5000.0};
    const struct {
        double hz;
        int band; // 0 low, 1 mid, 2 high
    } cases[] = {{375, 0}, {1125, 1}, {3000, 1}, {9750, 2}};
    for (const auto& c : cases) {
        const auto f = dsp::bandFlux(toneFrom(c.hz, 0.5, 1.5, kRate), kRate, spec, nullptr);
        // Frames whose window reaches past the signal's end see it cut off; leave them out.
        const std::size_t end = f.onset.size() - 5;
        const double bands[3] = {sum(f.low, end), sum(f.mid, end), sum(f.high, end)};
        EXPECT_GT(bands[c.band], 1.0) << c.hz;
        for (int b = 0; b < 3; ++b)
            if (b != c.band)
                EXPECT_GT(bands[c.band], 20.0 * bands[b]) << c.hz << " Hz against band " << b;
        // Nothing changes once the tone holds (up to the transform's rounding).
        EXPECT_LT(maxFrom(f.onset, static_cast<std::size_t>(0.7 * kRate / 128), end), 1e-3f) << c.hz;
    }
}

TEST(BandFlux, LowShareIsTheEnergyBelowTheLowEdge)
{
    constexpr int kRate = 48000;
    const struct {
        double hz;
        bool low;
    } cases[] = {{50, true}, {60, true}, {1000, false}, {3000, false}, {10000, false}};
    for (const auto& c : cases) {
        const auto f = dsp::bandFlux(toneFrom(c.hz, 0.5, 1.5, kRate), kRate, kSpec, nullptr);
        EXPECT_EQ(f.lowShare[10], 0.0f) << "silence before the tone has no share";
        const float share = f.lowShare[static_cast<std::size_t>(1.2 * kRate / 128)];
        if (c.low)
            EXPECT_GT(share, 0.95f) << c.hz;
        else
            EXPECT_LT(share, 0.01f) << c.hz;
    }
}

TEST(BandFlux, StartupFramesAreClampedOnlyOnLongEnoughCurves)
{
    // c = 1024 / (2 * 128) = 4: curves of more than 10 frames have frames 0..4 clamped.
    // A tone from sample 0 makes frame 0 rise against the empty spectrum before it.
    constexpr int kRate = 48000;
    const struct {
        std::size_t samples;
        bool clamped;
    } cases[] = {{1279, false}, {1280, true}, {6000, true}};
    for (const auto& c : cases) {
        // Low share starts high (60 Hz) and drops once a louder 3 kHz tone takes over.
        std::vector<float> x(c.samples);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            x[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 60 * t)
                + (i >= 600 ? 0.6 * std::sin(2 * std::numbers::pi * 3000 * t) : 0.0)
                + (i >= 600 ? 0.6 * std::sin(2 * std::numbers::pi * 9000 * t) : 0.0));
        }
        const auto f = dsp::bandFlux(x, kRate, kSpec, nullptr);
        ASSERT_EQ(f.onset.size(), c.samples / 128 + 1);
        for (const auto* curve : {&f.onset, &f.low, &f.mid, &f.high}) {
            const float later = maxFrom(*curve, 5);
            const float head = *std::max_element(curve->begin(), curve->begin() + 5);
            if (c.clamped)
                EXPECT_LE(head, later) << c.samples;
            else
                EXPECT_GT(head, later) << c.samples << ": frame 0 keeps its jump";
        }
        EXPECT_GT(f.lowShare[0], 0.5f) << "the share curve is never clamped";
        EXPECT_GT(f.lowShare[0], maxFrom(f.lowShare, 8));
    }
}

TEST(BandFlux, NonFiniteSamplesCountAsSilence)
{
    auto x = jorv::test::noise(0.3, 3).channels[0];
    auto zeroed = x;
    for (std::size_t i : {100u, 5000u, 5001u, 9999u}) {
        x[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
        zeroed[i] = 0.0f;
    }
    const auto a = dsp::bandFlux(x, 48000.0, kSpec, nullptr);
    const auto b = dsp::bandFlux(zeroed, 48000.0, kSpec, nullptr);
    EXPECT_EQ(a.onset, b.onset);
    EXPECT_EQ(a.lowShare, b.lowShare);
}

// The fixture's drum loop: kick on beats 1 and 3, snare on 2 and 4, a hat on every eighth.
TEST(BandFlux, FindsEveryHitOfADrumLoop)
{
    const struct {
        double bpm;
        int rate;
    } cases[] = {{120.0, 48000}, {97.0, 44100}};
    for (const auto& c : cases) {
        const auto loop = jorv::test::drumLoop(c.bpm, 2, c.rate);
        const auto f = dsp::bandFlux(loop.audio.channels[0], c.rate, kSpec, nullptr);
        ASSERT_FALSE(f.onset.empty());
        // A frame sees a hit as soon as the leading half of its window takes it in, so a
        // peak may come up to half a frame (4 hops) early, but no more than a hop late.
        const auto near = [](std::int32_t frame, std::size_t hit) {
            const double offset = static_cast<double>(frame) * 128.0 - static_cast<double>(hit);
            return offset >= -512.0 && offset <= 128.0;
        };
        const auto onsets = dsp::fluxPeaks(f.onset, f.frameSeconds, 0.05f, 0.03);
        ASSERT_EQ(onsets.size(), loop.hats.size()) << c.bpm;
        for (std::size_t i = 0; i < onsets.size(); ++i)
            EXPECT_TRUE(near(onsets[i].first, loop.hats[i]))
                << c.bpm << ": onset frame " << onsets[i].first << " for the hit at sample " << loop.hats[i];

        // Kicks stand out in the low band; hats alone never show there.
        const auto lows = dsp::fluxPeaks(f.low, f.frameSeconds, 0.08f, 0.03);
        float weakestKick = 1.0f, strongestOther = 0.0f;
        for (std::size_t kick : loop.kicks) {
            const auto it = std::find_if(lows.begin(), lows.end(), [&](const auto& p) { return near(p.first, kick); });
            ASSERT_NE(it, lows.end()) << c.bpm << ": kick at " << kick;
            weakestKick = std::min(weakestKick, it->second);
        }
        for (const auto& p : lows) {
            const bool kick
                = std::any_of(loop.kicks.begin(), loop.kicks.end(), [&](std::size_t k) { return near(p.first, k); });
            const bool snare
                = std::any_of(loop.snares.begin(), loop.snares.end(), [&](std::size_t s) { return near(p.first, s); });
            EXPECT_TRUE(kick || snare) << c.bpm << ": low peak at frame " << p.first << " is neither kick nor snare";
            if (!kick)
                strongestOther = std::max(strongestOther, p.second);
        }
        EXPECT_GT(weakestKick, 2.0f * strongestOther) << c.bpm;

        // Every hit carries a hat, and the hats live in the high band.
        const auto highs = dsp::fluxPeaks(f.high, f.frameSeconds, 0.08f, 0.03);
        ASSERT_EQ(highs.size(), loop.hats.size()) << c.bpm;
        for (std::size_t i = 0; i < highs.size(); ++i)
            EXPECT_TRUE(near(highs[i].first, loop.hats[i])) << c.bpm << ": high peak " << highs[i].first;
    }
}

// ---------------------------------------------------------------------------------------
// Peak picking. Frame time 10 ms: a 100 ms gap is 10 frames, the median reaches 5 frames.

TEST(FluxPeaks, TooShortOrFlatCurvesHaveNoPeaks)
{
    EXPECT_TRUE(dsp::fluxPeaks({}, 0.01, 0.0f, 0.1).empty());
    EXPECT_TRUE(dsp::fluxPeaks({0.0f, 1.0f}, 0.01, 0.0f, 0.1).empty());
    EXPECT_TRUE(dsp::fluxPeaks(std::vector<float>(50, 0.0f), 0.01, 0.0f, 0.1).empty());
    EXPECT_TRUE(dsp::fluxPeaks(std::vector<float>(50, -1.0f), 0.01, -10.0f, 0.1).empty());
    // Three frames are enough.
    EXPECT_EQ(dsp::fluxPeaks({0.0f, 1.0f, 0.0f}, 0.01, 0.5f, 0.1), (std::vector<dsp::FluxPeak> {{1, 1.0f}}));
}

TEST(FluxPeaks, StrengthIsTheRiseOverTheRunningMedian)
{
    std::vector<float> v(60, 0.5f);
    v[20] = 1.0f; // on a plateau of 0.5: (1 - 0.5) / 1
    v[40] = 0.8f; // (0.8 - 0.5) / 1
    const auto peaks = dsp::fluxPeaks(v, 0.01, 0.1f, 0.1);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].first, 20);
    EXPECT_FLOAT_EQ(peaks[0].second, 0.5f);
    EXPECT_EQ(peaks[1].first, 40);
    EXPECT_FLOAT_EQ(peaks[1].second, 0.3f);
    // Below the threshold a peak is dropped.
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.31f, 0.1).size(), 1u);

    // The median only looks 5 frames each side: a peak in a busy stretch counts from there.
    std::vector<float> w(60, 0.0f);
    for (int i = 30; i <= 40; ++i)
        w[static_cast<std::size_t>(i)] = 0.4f;
    w[35] = 1.0f;
    w[10] = 0.6f;
    const auto busy = dsp::fluxPeaks(w, 0.01, 0.1f, 0.1);
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_FLOAT_EQ(busy[0].second, 0.6f);
    EXPECT_FLOAT_EQ(busy[1].second, 0.6f);
}

TEST(FluxPeaks, PeaksWithinTheGapKeepTheStrongerOne)
{
    // Strengths are relative to the curve's maximum (the median here is 0).
    const struct {
        float first, second;
        int secondAt;
        std::vector<dsp::FluxPeak> expected;
    } cases[] = {
        {1.0f, 0.5f, 25, {{20, 1.0f}}}, // weaker one inside the gap is dropped
        {0.5f, 1.0f, 25, {{25, 1.0f}}}, // stronger one replaces
        {1.0f, 1.0f, 25, {{20, 1.0f}}}, // equal: the earlier one stays
        {1.0f, 0.5f, 30, {{20, 1.0f}, {30, 0.5f}}}, // exactly the gap apart: both
        {1.0f, 1.25f, 23, {{23, 1.0f}}}, // within 3 frames only the larger is a peak
    };
    for (const auto& c : cases) {
        std::vector<float> v(60, 0.0f);
        v[20] = c.first;
        v[static_cast<std::size_t>(c.secondAt)] = c.second;
        const auto peaks = dsp::fluxPeaks(v, 0.01, 0.05f, 0.1);
        ASSERT_EQ(peaks.size(), c.expected.size()) << c.first << " / " << c.second << " at " << c.secondAt;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            EXPECT_EQ(peaks[i].first, c.expected[i].first);
            EXPECT_FLOAT_EQ(peaks[i].second, c.expected[i].second);
        }
    }
}

TEST(FluxPeaks, EqualNeighboursBothPassAsCandidates)
{
    // A flat top of two frames: both are candidates; the second is inside the gap and not
    // stronger, so the first stays. With a gap of one frame both are kept.
    std::vector<float> v(40, 0.0f);
    v[20] = v[21] = 1.0f;
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.05f, 0.1), (std::vector<dsp::FluxPeak> {{20, 1.0f}}));
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.05f, 0.0), (std::vector<dsp::FluxPeak> {{20, 1.0f}, {21, 1.0f}}));
}

TEST(FluxPeaks, UnusableInputIsHandled)
{
    std::vector<float> v(40, 0.0f);
    v[20] = 1.0f;
    v[5] = std::numeric_limits<float>::quiet_NaN();
    v[30] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.05f, 0.1), (std::vector<dsp::FluxPeak> {{20, 1.0f}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double s : {0.0, -0.01, nan, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(dsp::fluxPeaks(v, s, 0.05f, 0.1).empty()) << s;
    // An odd gap falls back to one frame; a huge one to the whole curve.
    v[30] = 0.5f;
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.05f, nan).size(), 2u);
    EXPECT_EQ(dsp::fluxPeaks(v, 0.01, 0.05f, 1e300).size(), 1u);
    // Tiny frame times do not overflow the median's reach: it then spans the whole curve.
    EXPECT_EQ(dsp::fluxPeaks(v, 1e-300, 0.05f, 0.0).size(), 2u);
}

TEST(BandFlux, FramesLastAsLongAtEveryRate)
{
    const struct {
        double rate;
        int fftSize, hop;
    } cases[] = {{22050, 512, 64}, {44100, 1024, 128}, {48000, 1024, 128}, {88200, 2048, 256}, {96000, 2048, 256},
        {192000, 4096, 512}, {8000, 256, 32}, {0.0, 1024, 128}, {std::nan(""), 1024, 128}};
    for (const auto& c : cases) {
        const dsp::BandFluxSpec s = dsp::bandFluxSpecAt(kSpec, c.rate);
        EXPECT_EQ(s.fftSize, c.fftSize) << c.rate;
        EXPECT_EQ(s.hop, c.hop) << c.rate;
        EXPECT_EQ(s.lowHz, kSpec.lowHz);
        EXPECT_EQ(s.highHz, kSpec.highHz);
    }
    EXPECT_EQ(dsp::samplesAtRate(1, 11025.0, 1), 1) << "never below the least";
    EXPECT_EQ(dsp::samplesAtRate(1 << 20, 192000.0, 2), dsp::kMaxBandFluxFftSize) << "never above the largest frame";
}

TEST(BandFlux, AKickToneLandsInTheLowBandAtEveryRate)
{
    // A 60 Hz tone: a fixed 1024-point frame has 94 Hz bins at 96 kHz and none below 120 Hz.
    for (const int rate : {22050, 44100, 48000, 88200, 96000, 192000}) {
        const dsp::BandFluxSpec spec = dsp::bandFluxSpecAt(kSpec, rate);
        const auto f = dsp::bandFlux(toneFrom(60.0, 0.5, 1.5, rate), rate, spec, nullptr);
        ASSERT_FALSE(f.low.empty()) << rate;
        const auto at = [&](double sec) { return static_cast<std::size_t>(sec * rate / spec.hop); };
        EXPECT_GT(maxFrom(f.low, at(0.45), at(0.65)), 0.5f * maxFrom(f.onset, at(0.45), at(0.65))) << rate;
        EXPECT_GT(f.lowShare[at(1.2)], 0.95f) << rate;
        EXPECT_NEAR(f.frameSeconds, 128.0 / 44100.0, 0.1 * 128.0 / 44100.0) << rate;
    }
}
