// The pYIN tracker follows one line: these tests prove its frame layout (how many frames a
// signal gives, with the designed hop and offset), that a steady tone is tracked at its
// pitch with high confidence, that a glide is followed frame by frame, that silence is
// unvoiced, how each frame's thresholds vote (the 1 % vote of a trough above every
// threshold, votes outside the bins dropped), that the decoded path never leaps more than
// 25 bins between frames, and that a lowest pitch with no bins or lags gives an empty
// track instead of dividing by zero.
#include "jorv/harmony/Pyin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace jorv::harmony;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(double hz, double seconds, double amplitude = 0.5)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * 16000.0));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / 16000.0));
    return x;
}

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

int binOf(float hz, double fmin)
{
    return static_cast<int>(std::lround(60.0 * std::log2(hz / fmin)));
}

} // namespace

TEST(Pyin, FrameCountFollowsTheWindowAndTheLongestLag)
{
    struct Case {
        std::size_t samples;
        double fmin;
        std::size_t frames;
    };
    const Case cases[] = {
        {1317, 27.5, 0}, // 582 + 736 samples make the first frame
        {1318, 27.5, 1}, {1503, 27.5, 1}, {1504, 27.5, 2}, {0, 27.5, 0},
        {736 + 160, 100.0, 1}, // the longest lag is ⌈16,000 / 100⌉ = 160
        {736 + 159, 100.0, 0}, {736 + 735, 10.0, 1}, // the lag is capped at 735
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples from " << c.fmin << " Hz");
        const PitchTrack t = pyinTrack(std::vector<float>(c.samples, 0.0f), c.fmin);
        EXPECT_EQ(t.f0.size(), c.frames);
        EXPECT_EQ(t.confidence.size(), c.frames);
        EXPECT_DOUBLE_EQ(t.hop, 0.011625);
        EXPECT_DOUBLE_EQ(t.offset, 0.023);
    }
}

TEST(Pyin, ALowestPitchWithoutLagsOrBinsGivesAnEmptyTrack)
{
    const std::vector<float> signal = tone(440.0, 0.5);
    for (const double fmin : {0.0, -27.5, 1760.0, 2000.0, std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(fmin);
        const PitchTrack t = pyinTrack(signal, fmin);
        EXPECT_TRUE(t.f0.empty());
        EXPECT_TRUE(t.confidence.empty());
        EXPECT_DOUBLE_EQ(t.hop, 0.011625);
    }
    EXPECT_FALSE(pyinTrack(signal, 1759.0).f0.empty()) << "just below the upper end still tracks";
}

TEST(Pyin, ASteadyToneIsTrackedAtItsPitch)
{
    struct Case {
        double hz;
        int bin; // with 27.5 Hz
    };
    const Case cases[] = {{440.0, 240}, {110.0, 120}, {55.0, 60}, {880.0, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const PitchTrack t = pyinTrack(tone(c.hz, 1.0), 27.5);
        ASSERT_GT(t.f0.size(), 70u);
        int voicedFrames = 0;
        for (std::size_t i = 2; i + 2 < t.f0.size(); ++i) {
            if (t.f0[i] <= 0.0f)
                continue;
            ++voicedFrames;
            EXPECT_EQ(binOf(t.f0[i], 27.5), c.bin) << "frame " << i;
            EXPECT_GT(t.confidence[i], 0.9f) << "frame " << i;
        }
        EXPECT_GE(voicedFrames, static_cast<int>(t.f0.size()) - 6);
    }
}

TEST(Pyin, AGlideIsFollowedFrameByFrame)
{
    // One octave up, 220 Hz to 440 Hz, in two seconds, on an exponential curve.
    const double seconds = 2.0;
    std::vector<float> x(static_cast<std::size_t>(seconds * 16000.0));
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double hz = 220.0 * std::exp2(static_cast<double>(i) / static_cast<double>(x.size()));
        phase += 2 * kPi * hz / 16000.0;
        x[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    const PitchTrack t = pyinTrack(x, 27.5);
    ASSERT_GT(t.f0.size(), 160u);
    int checked = 0;
    for (std::size_t i = 3; i + 3 < t.f0.size(); ++i) {
        // The frame's window centre, where its pitch is read.
        const double centre = t.offset + static_cast<double>(i) * t.hop;
        const double expected = 220.0 * std::exp2(centre / seconds);
        ASSERT_GT(t.f0[i], 0.0f) << "frame " << i << " is voiced";
        EXPECT_LT(std::abs(cents(t.f0[i], expected)), 35.0) << "frame " << i;
        ++checked;
    }
    EXPECT_GT(checked, 150);
    EXPECT_LT(t.f0[5], t.f0[t.f0.size() - 5]) << "the line rises";
}

TEST(Pyin, SilenceIsUnvoiced)
{
    const PitchTrack t = pyinTrack(std::vector<float>(16000, 0.0f), 27.5);
    ASSERT_FALSE(t.f0.empty());
    for (std::size_t i = 0; i < t.f0.size(); ++i) {
        EXPECT_EQ(t.f0[i], 0.0f);
        EXPECT_EQ(t.confidence[i], 0.0f);
    }
}

TEST(Pyin, DecodedPathMovesAtMostTwentyFiveBinsAFrame)
{
    // A leap of two octaves (120 bins) between two held notes.
    std::vector<float> x = tone(110.0, 0.6);
    const std::vector<float> high = tone(440.0, 0.6);
    x.insert(x.end(), high.begin(), high.end());
    const PitchTrack t = pyinTrack(x, 27.5);
    int previous = -1;
    int biggest = 0;
    for (std::size_t i = 0; i < t.f0.size(); ++i) {
        if (t.f0[i] <= 0.0f) {
            previous = -1; // an unvoiced twin sits on the same bin grid; the voiced values tell
            continue;
        }
        const int bin = binOf(t.f0[i], 27.5);
        if (previous >= 0)
            biggest = std::max(biggest, std::abs(bin - previous));
        previous = bin;
    }
    EXPECT_LE(biggest, 25);
    EXPECT_EQ(binOf(t.f0[10], 27.5), 120);
    EXPECT_EQ(binOf(t.f0[t.f0.size() - 10], 27.5), 240);
}

TEST(PyinVotes, ThresholdsVoteForTheFirstTroughBelowThemOrOnePercentForTheDeepest)
{
    const double fmin = 27.5;
    const int bins = 361;
    // A flat curve at 1.5 with troughs: the votes land at the troughs' refined lags.
    auto curve = [](std::initializer_list<std::pair<int, double>> troughs) {
        std::vector<double> c(583, 1.5);
        c[0] = 1.0;
        for (const auto& [lag, value] : troughs)
            c[static_cast<std::size_t>(lag)] = value;
        return c;
    };
    auto binAt = [&](double lag) { return static_cast<int>(std::floor(60.0 * std::log2(16000.0 / lag / fmin) + 0.5)); };

    {
        SCOPED_TRACE("one deep trough takes every vote");
        const auto v = detail::yinVotes(curve({{100, 0.0}}), fmin, bins);
        EXPECT_NEAR(v.voiced, 1.0, 1e-12);
        EXPECT_NEAR(v.bins[static_cast<std::size_t>(binAt(100))], 1.0, 1e-12);
    }
    {
        SCOPED_TRACE("a trough above every threshold votes with 1 % of each weight");
        const auto v = detail::yinVotes(curve({{100, 1.2}}), fmin, bins);
        EXPECT_NEAR(v.voiced, 0.01, 1e-12);
        EXPECT_NEAR(v.bins[static_cast<std::size_t>(binAt(100))], 0.01, 1e-12);
    }
    {
        SCOPED_TRACE("the first trough below a threshold wins over a deeper later one");
        const auto v = detail::yinVotes(curve({{80, 0.3}, {160, 0.05}}), fmin, bins);
        // Thresholds 0.06 … 0.30 see only the lag-160 trough; 0.31 and up the lag-80 one;
        // 0.01 … 0.05 see neither and the deepest (lag 160) gets 1 %.
        EXPECT_GT(v.bins[static_cast<std::size_t>(binAt(80))], 0.0);
        EXPECT_GT(v.bins[static_cast<std::size_t>(binAt(160))], 0.0);
        EXPECT_NEAR(v.bins[static_cast<std::size_t>(binAt(80))] + v.bins[static_cast<std::size_t>(binAt(160))],
            v.voiced, 1e-12);
        EXPECT_LT(v.voiced, 1.0);
    }
    {
        SCOPED_TRACE("votes outside the bins are dropped and do not count as voiced");
        // Lag 9 is 1,778 Hz, above the top bin (1,760 Hz); lag 582 is at 27.49 Hz, bin 0.
        auto v = detail::yinVotes(curve({{9, 0.0}}), fmin, bins);
        EXPECT_EQ(v.voiced, 0.0);
        v = detail::yinVotes(curve({{581, 0.0}}), fmin, bins);
        EXPECT_NEAR(v.voiced, 1.0, 1e-12);
        EXPECT_NEAR(v.bins[0], 1.0, 1e-12);
    }
    {
        SCOPED_TRACE("no troughs, no votes");
        const auto v = detail::yinVotes(std::vector<double>(583, 1.0), fmin, bins);
        EXPECT_EQ(v.voiced, 0.0);
    }
    {
        SCOPED_TRACE("a parabola refines the lag between samples");
        std::vector<double> c = curve({{100, 0.1}});
        c[99] = 0.2;
        c[101] = 0.4; // the minimum leans towards lag 99: refined lag 99.83
        const auto v = detail::yinVotes(c, fmin, bins);
        const double refined = 100 + (0.2 - 0.4) / (2 * (0.2 - 0.2 + 0.4));
        EXPECT_NEAR(v.bins[static_cast<std::size_t>(binAt(refined))], v.voiced, 1e-12);
    }
}
