/*
 * Synthetic sounds with known answers are run through measure(), and the curves of the resulting
 * record are checked for size, value and agreement with each other; standOut() is checked alone on
 * small curves. The tones come from one local generator, so every expected frequency, level and
 * length can be computed by hand. The tests share no state and can run in any order.
 */
#include "jorv/track/SongAnalysisDetail.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace jorv::track::detail;

namespace {

bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

std::vector<float> tone(double hz, double seconds, double rate, float amplitude)
{
    // The cast cuts off any fraction of a sample, so a length computed as samples / rate can come
    // out one short; the size test asserts its 4095 samples for that reason.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return out;
}

} // namespace

TEST(SongStandOut, RemovesTheLocalMean)
{
    // A constant curve must give exact zeros at its ends too, so the mean there has to be taken
    // over the frames that exist. Dividing by the full window would leave a rest at both edges.
    EXPECT_EQ(standOut(std::vector<float>(50, 3.0f), 0.01, 0.1), std::vector<float>(50, 0.0f));

    std::vector<float> spike(200, 0.0f);
    spike[100] = 1.0f;
    // 0.1 s over 2.9 ms frames is a half-width of 34 frames: the mean at the spike is 1/69.
    const std::vector<float> out = standOut(spike, 0.1 / 34.0, 0.1);
    EXPECT_NEAR(out[100], 1.0f - 1.0f / 69.0f, 1e-6f);
    // Frames within 34 of the spike have a local mean of 1/69 and would come out at -1/69, so the
    // expected 0 shows that negative results are clamped.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i != 100)
            EXPECT_EQ(out[i], 0.0f) << i;

    EXPECT_TRUE(standOut({}, 0.01, 0.1).empty());
    EXPECT_EQ(standOut({1.0f, 0.0f}, 0.0, 0.1).size(), 2u) << "a zero frame time still gives a curve";
}

TEST(SongMeasure, CurveSizesFollowTheFrameGrids)
{
    const double rate = 44100.0;
    // The length is one sample short of 4096, where all three grids would gain a frame. Each curve
    // holds floor(samples / hop) + 1 values: 31 + 1 for the onset grid, 7 + 1 for loudness and 1 +
    // 1 for chroma.
    const std::vector<float> left = tone(440.0, 4095.0 / rate, rate, 0.5f);
    ASSERT_EQ(left.size(), 4095u);
    const Features f = measure(left, left, rate, nullptr);
    EXPECT_DOUBLE_EQ(f.hop, 128.0 / rate);
    EXPECT_DOUBLE_EQ(f.chromaHop, 2048.0 / rate);
    EXPECT_DOUBLE_EQ(f.loudHop, 512.0 / rate);
    EXPECT_DOUBLE_EQ(f.seconds, 4095.0 / rate);
    EXPECT_EQ(f.onset.size(), 4095u / 128u + 1u);
    for (const auto* curve : {&f.low, &f.mid, &f.high, &f.onsetLowMid, &f.kick, &f.snare})
        EXPECT_EQ(curve->size(), f.onset.size());
    EXPECT_EQ(f.chroma.size(), 2u);
    EXPECT_EQ(f.bassEnergy.size(), 2u);
    EXPECT_EQ(f.highEnergy.size(), 2u);
    EXPECT_EQ(f.loudness.size(), 8u);
    EXPECT_EQ(f.power.size(), 8u);
}

TEST(SongMeasure, NothingToMeasureOrCancelledGivesTheEmptyRecord)
{
    const std::vector<float> audio = tone(440.0, 1.0, 44100.0, 0.5f);
    std::atomic<bool> cancel {true};
    for (const Features& f : {measure(audio, audio, 44100.0, &cancel), measure(audio, audio, 0.0, nullptr),
             measure(audio, audio, -1.0, nullptr), measure({}, {}, 44100.0, nullptr)}) {
        // A hop of 0 marks the empty record, so code that divides by the hop has to test for it
        // first.
        EXPECT_EQ(f.hop, 0.0);
        EXPECT_EQ(f.seconds, 0.0);
        EXPECT_TRUE(f.onset.empty() && f.chroma.empty() && f.loudness.empty());
    }
}

TEST(SongMeasure, SilentBandsStayZeroAndEveryCurveFinite)
{
    // A 1 kHz tone has no flux below 120 Hz or above 5 kHz after its start.
    std::vector<float> audio = tone(1000.0, 2.0, 44100.0, 0.5f);
    // One bad sample must stay local: a recursive filter that takes in a NaN keeps it in its state
    // and would spoil every later value.
    audio[1000] = std::numeric_limits<float>::quiet_NaN();
    const Features f = measure(audio, {}, 44100.0, nullptr);
    for (const auto* curve : {&f.low, &f.mid, &f.high, &f.onset, &f.kick, &f.snare, &f.loudness, &f.power,
             &f.bassEnergy, &f.midEnergy, &f.highEnergy})
        EXPECT_TRUE(allFinite(*curve));
    const Features silent = measure(std::vector<float>(88200, 0.0f), {}, 44100.0, nullptr);
    // Silence is still measured. It gives a valid hop and curves of zeros, unlike the empty record
    // for missing audio.
    EXPECT_GT(silent.hop, 0.0);
    for (const auto* curve : {&silent.low, &silent.mid, &silent.high, &silent.onset})
        EXPECT_TRUE(std::all_of(curve->begin(), curve->end(), [](float x) { return x == 0.0f; }));
}

TEST(SongMeasure, LoudnessIsKWeightedAndAShorterRightChannelIsIgnored)
{
    const double rate = 48000.0;
    const std::vector<float> left = tone(997.0, 2.0, rate, 1.0f);
    // A full-scale 997 Hz tone on both channels reads about 0 LUFS.
    const Features both = measure(left, left, rate, nullptr);
    // At 48 kHz, 2 s give 188 loudness frames of about 10.7 ms. The first 20 are skipped while the
    // filter settles, and the last because the signal runs out there, which leaves 167 to average.
    const double mean = std::accumulate(both.loudness.begin() + 20, both.loudness.end() - 1, 0.0)
        / static_cast<double>(both.loudness.size() - 21);
    // Each channel of a full-scale sine has a mean square of 0.5, so the two add up to 1, or 0 dB.
    // The K filter's gain near 1 kHz is about 0.691 dB, which the constant takes off again.
    EXPECT_NEAR(10.0 * std::log10(mean) - 0.691, 0.0, 0.1);

    // One missing sample is enough for the whole right channel to be dropped; it is not padded.
    std::vector<float> right(left.size() - 1, 0.25f);
    const Features shortRight = measure(left, right, rate, nullptr);
    const Features alone = measure(left, {}, rate, nullptr);
    EXPECT_EQ(shortRight.loudness, both.loudness) << "the left output counts twice";
    EXPECT_EQ(shortRight.loudness, alone.loudness);
    EXPECT_EQ(shortRight.power, alone.power) << "the mix is the left channel alone";
    EXPECT_EQ(shortRight.chroma, alone.chroma);
}

TEST(SongMeasure, ChromaCoversPitchesFrom55HzTo5kHzOnly)
{
    const double rate = 44100.0;
    struct Case {
        double hz;
        int pitchClass; // -1: no chroma expected
        int band; // 0 bass, 1 middle, 2 high
    };
    for (const Case c :
        {Case {440.0, 9, 1}, Case {130.81, 0, 0}, Case {2793.8, 5, 1}, Case {30.0, -1, 0}, Case {9000.0, -1, 2}}) {
        const Features f = measure(tone(c.hz, 1.0, rate, 0.5f), {}, rate, nullptr);
        // Frame 10 starts at about 0.46 s, well inside the 1 s tone, so its start and end do not
        // blur the spectrum.
        const std::size_t frame = 10;
        const auto& chroma = f.chroma[frame];
        const double sum = std::accumulate(chroma.begin(), chroma.end(), 0.0);
        const double bands[3] = {f.bassEnergy[frame], f.midEnergy[frame], f.highEnergy[frame]};
        EXPECT_EQ(std::max_element(bands, bands + 3) - bands, c.band) << c.hz;
        if (c.pitchClass < 0) {
            // Some energy leaks into the chroma even from a tone outside its range, so the limit
            // is relative to the tone's own band rather than zero.
            EXPECT_LT(sum, 0.05 * std::sqrt(bands[c.band] * 3145728.0)) << c.hz;
        } else {
            EXPECT_EQ(std::max_element(chroma.begin(), chroma.end()) - chroma.begin(), c.pitchClass) << c.hz;
            // Being the largest is not enough: an even spread would give each pitch class about 8
            // % of the sum, so the right one must hold over 40 %.
            EXPECT_GT(chroma[static_cast<std::size_t>(c.pitchClass)], 0.4 * sum) << c.hz;
        }
    }
}

TEST(SongMeasure, PicksOnsetFramesAtTheClicks)
{
    const auto clicks = jorv::test::clicks(120.0, 8, 44100, 0.8f, 1);
    const Features f = measure(clicks.audio.channels[0], {}, 44100.0, nullptr);
    // Equal counts rule out missed and doubled onsets, and they let the loop below pair the two
    // lists by index.
    ASSERT_EQ(f.onsetFrames.size(), clicks.frames.size());
    // Onset frames are turned into samples by the hop of 128. The tolerance of 512 samples is 4
    // frames, about 11.6 ms.
    for (std::size_t i = 0; i < clicks.frames.size(); ++i)
        EXPECT_NEAR(f.onsetFrames[i] * 128.0, static_cast<double>(clicks.frames[i]), 512.0) << i;
    EXPECT_FALSE(f.highFrames.empty());
}
