#include "jorv/harmony/OnsetMap.h"

#include "tests/support/SliceTestSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace lib = jorv::library;
using jorv::SampleData;
using jorv::test::blankSample;
using jorv::test::toSample;

namespace {

// True when some onset's 1024-frame analysis frame holds `hit`.
bool hitFound(const lib::OnsetMap& map, std::size_t hit)
{
    return std::any_of(map.onsetFrames.begin(), map.onsetFrames.end(), [hit](std::int32_t f) {
        return static_cast<std::size_t>(f) <= hit && hit < static_cast<std::size_t>(f) + 1024;
    });
}

void expectWellFormed(const lib::OnsetMap& map)
{
    ASSERT_EQ(map.onsetFrames.size(), map.strengths.size());
    for (std::size_t i = 0; i < map.onsetFrames.size(); ++i) {
        EXPECT_EQ(map.onsetFrames[i] % 256, 0);
        if (i > 0)
            EXPECT_LT(map.onsetFrames[i - 1], map.onsetFrames[i]);
        EXPECT_TRUE(map.strengths[i] > 0.0f && map.strengths[i] <= 1.0f) << map.strengths[i];
    }
    if (!map.strengths.empty())
        EXPECT_EQ(*std::max_element(map.strengths.begin(), map.strengths.end()), 1.0f);
}

} // namespace

// Analysis frames start every 256 frames; peaks need three of them, so 1536 frames is the
// shortest sample that can give an onset.
TEST(AnalyzeOnsets, ShortSamplesGiveNoOnsets)
{
    struct Case {
        std::int32_t frames;
        std::size_t onsets;
    };
    for (const Case c : {Case {0, 0}, Case {1, 0}, Case {1023, 0}, Case {1024, 0}, Case {1535, 0}, Case {1536, 1}}) {
        SCOPED_TRACE(c.frames);
        SampleData s = blankSample(c.frames);
        if (c.frames > 1100)
            s.left[1100] = s.right[1100] = 1.0f; // inside analysis frames 1 and 2, not 0
        const auto map = lib::analyzeOnsets(s);
        EXPECT_EQ(map.frames, c.frames);
        EXPECT_EQ(map.onsetFrames.size(), c.onsets);
        EXPECT_EQ(map.strengths.size(), c.onsets);
        if (c.onsets == 1) {
            EXPECT_EQ(map.onsetFrames[0], 256);
            EXPECT_EQ(map.strengths[0], 1.0f);
        }
    }
}

TEST(AnalyzeOnsets, UnusableSamplesGiveNoOnsets)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SampleData silent = blankSample(48000);
    SampleData allNan = blankSample(48000);
    std::fill(allNan.left.begin(), allNan.left.end(), nan);
    allNan.right = allNan.left;
    SampleData allInf = blankSample(48000);
    std::fill(allInf.left.begin(), allInf.left.end(), inf);
    allInf.right.assign(allInf.right.size(), -inf);
    SampleData noChannels; // claims frames it does not hold
    noChannels.frames = 48000;
    noChannels.sampleRate = 48000.0f;
    SampleData negative = blankSample(0);
    negative.frames = -5;

    for (const SampleData* s : {&silent, &allNan, &allInf, &noChannels, &negative}) {
        const auto map = lib::analyzeOnsets(*s);
        EXPECT_TRUE(map.onsetFrames.empty());
        EXPECT_TRUE(map.strengths.empty());
        EXPECT_EQ(map.frames, std::max(0, s->frames));
    }
}

// The analysis reads the sample itself: damaged values must not derail the onsets of the rest.
TEST(AnalyzeOnsets, NonFiniteValuesCountAsSilence)
{
    const auto loop = jorv::test::drumLoop(120.0, 2);
    SampleData clean = toSample(loop.audio);
    SampleData damaged = clean;
    for (std::size_t i = 30000; i < 30400; ++i) {
        clean.left[i] = clean.right[i] = 0.0f;
        damaged.left[i] = std::numeric_limits<float>::quiet_NaN();
        damaged.right[i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    const auto want = lib::analyzeOnsets(clean);
    const auto got = lib::analyzeOnsets(damaged);
    ASSERT_FALSE(want.onsetFrames.empty());
    EXPECT_EQ(got.onsetFrames, want.onsetFrames);
    EXPECT_EQ(got.strengths, want.strengths);
}

TEST(AnalyzeOnsets, FullScaleValuesStayFinite)
{
    SampleData s = blankSample(48000);
    for (std::size_t i = 12000; i < 13000; ++i)
        s.left[i] = s.right[i] = (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
    const auto map = lib::analyzeOnsets(s);
    ASSERT_FALSE(map.onsetFrames.empty());
    expectWellFormed(map);
    EXPECT_TRUE(hitFound(map, 12000));
}

// A mono sample stored without its right copy reads as if the copy were there.
TEST(AnalyzeOnsets, MissingRightChannelReadsAsTheLeft)
{
    const auto loop = jorv::test::drumLoop(120.0, 1, 48000, 1, 1);
    const SampleData full = toSample(loop.audio);
    SampleData leftOnly = full;
    leftOnly.right.clear();
    const auto want = lib::analyzeOnsets(full);
    const auto got = lib::analyzeOnsets(leftOnly);
    ASSERT_FALSE(want.onsetFrames.empty());
    EXPECT_EQ(got.onsetFrames, want.onsetFrames);
    EXPECT_EQ(got.strengths, want.strengths);
}

// A click has a flat spectrum scaled by the window where it sits, so each frame's flux is
// 511 bins of the rise of log(1 + 20 x window x amplitude). The mono mix halves a click that
// is only in the left channel.
TEST(OnsetFlux, FluxOfAClickFollowsTheWindow)
{
    SampleData s = blankSample(2048);
    s.left[1100] = 1.0f; // at 844 in analysis frame 1, 588 in frame 2, 332 in 3, 76 in 4
    const auto flux = lib::detail::onsetFlux(s);
    ASSERT_EQ(flux.size(), 5u);
    auto logMag = [](int at) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * at / 1023.0);
        return std::log(1.0 + 20.0 * w * 0.5);
    };
    const double want[]
        = {0.0, 511.0 * logMag(844), 511.0 * (logMag(588) - logMag(844)), 511.0 * (logMag(332) - logMag(588)), 0.0};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(flux[i], std::max(0.0, want[i]), 1e-9 * 511.0 + 1e-9) << i;
}

// Every drum hit after the first lands inside the analysis frame of an onset, and the strong
// onsets are exactly the hits. The hit on frame 0 has no frame before it to rise from.
TEST(AnalyzeOnsets, FindsTheHitsOfADrumLoop)
{
    struct Case {
        double bpm;
        int bars;
        int rate;
    };
    for (const Case c : {Case {120.0, 2, 48000}, Case {100.0, 2, 44100}, Case {140.0, 3, 96000}}) {
        SCOPED_TRACE(c.rate);
        const auto loop = jorv::test::drumLoop(c.bpm, c.bars, c.rate);
        const auto map = lib::analyzeOnsets(toSample(loop.audio));
        expectWellFormed(map);
        EXPECT_EQ(map.frames, static_cast<std::int32_t>(loop.audio.frames()));

        std::size_t strong = 0;
        for (std::size_t i = 0; i < map.onsetFrames.size(); ++i) {
            if (map.strengths[i] < 0.3f)
                continue;
            ++strong;
            const auto f = static_cast<std::size_t>(map.onsetFrames[i]);
            EXPECT_TRUE(
                std::any_of(loop.hats.begin(), loop.hats.end(), [f](std::size_t h) { return f <= h && h < f + 1024; }))
                << "strong onset away from any hit at " << f;
        }
        for (std::size_t k = 1; k < loop.hats.size(); ++k)
            EXPECT_TRUE(hitFound(map, loop.hats[k])) << "hit at " << loop.hats[k];
        EXPECT_EQ(strong, loop.hats.size() - 1);
    }
}

// Peak picking over flux curves: 48 kHz gives a median reach of 65 and a gap of 4 analysis
// frames.
TEST(OnsetPeaks, OnsetsCloserThanTheGapKeepTheStronger)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, double>> peaks;
        std::vector<std::int32_t> frames;
        std::vector<float> strengths; // before normalising
    };
    const std::vector<Case> cases {
        {"weaker first, within the gap", {{10, 5.0}, {14, 8.0}}, {14 * 256}, {8.0f}},
        {"stronger first, within the gap", {{10, 8.0}, {14, 5.0}}, {10 * 256}, {8.0f}},
        {"equal, within the gap: the earlier stays", {{10, 5.0}, {13, 5.0}}, {10 * 256}, {5.0f}},
        {"one frame beyond the gap", {{10, 5.0}, {15, 8.0}}, {10 * 256, 15 * 256}, {5.0f, 8.0f}},
        {"a replacement moves the gap along", {{10, 5.0}, {13, 6.0}, {16, 7.0}}, {16 * 256}, {7.0f}},
        {"a plateau peaks on its first frame", {{20, 3.0}, {21, 3.0}}, {20 * 256}, {3.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> flux(200, 0.0);
        for (auto [i, v] : c.peaks)
            flux[i] = v;
        lib::OnsetMap map;
        lib::detail::pickOnsetPeaks(flux, 48000.0, map);
        EXPECT_EQ(map.onsetFrames, c.frames);
        EXPECT_EQ(map.strengths, c.strengths);
    }
}

TEST(OnsetPeaks, StrengthIsTheRiseOverTheUpperMedian)
{
    struct Case {
        std::vector<double> flux;
        std::vector<std::int32_t> frames;
        std::vector<float> strengths;
    };
    // Six frames, all within one median window: the upper median is the fourth smallest.
    const std::vector<Case> cases {
        {{0.0, 2.5, 0.0, 2.0, 2.2, 2.2}, {256}, {static_cast<float>(2.5 - 1.1 * 2.2)}},
        {{0.0, 2.5, 0.0, 2.0, 2.3, 2.3}, {}, {}}, // 1.1 x 2.3 is above 2.5
        {{0.0, 1.0, 0.0}, {256}, {1.0f}},
        {{5.0, 1.0, 0.0, 0.0, 9.0}, {}, {}}, // the first and last frames are never peaks
    };
    for (const auto& c : cases) {
        lib::OnsetMap map;
        lib::detail::pickOnsetPeaks(c.flux, 48000.0, map);
        EXPECT_EQ(map.onsetFrames, c.frames);
        ASSERT_EQ(map.strengths.size(), c.strengths.size());
        for (std::size_t i = 0; i < c.strengths.size(); ++i)
            EXPECT_FLOAT_EQ(map.strengths[i], c.strengths[i]);
    }
}

// The median reach and the gap follow the sample rate; a rate that is not a number falls back
// to the smallest reach instead of an undefined conversion.
TEST(OnsetPeaks, GapFollowsTheSampleRate)
{
    std::vector<double> flux(400, 0.0);
    flux[100] = 5.0;
    flux[108] = 8.0; // 8 frames on: beyond the gap at 48 kHz (4), within it at 96 kHz (9)
    for (auto [rate, count] : {std::pair {48000.0, 2u}, std::pair {96000.0, 1u},
             std::pair {std::numeric_limits<double>::quiet_NaN(), 2u}, std::pair {0.0, 2u}}) {
        lib::OnsetMap map;
        lib::detail::pickOnsetPeaks(flux, rate, map);
        EXPECT_EQ(map.onsetFrames.size(), count) << rate;
    }
}

// The main window caches maps per player and moves them into place.
static_assert(std::is_nothrow_move_assignable_v<lib::OnsetMap>);
