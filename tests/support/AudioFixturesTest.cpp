/*
 * Checks that generated audio has the pitch, level and hit positions asked for, that WAV files
 * give back what was written, and that temporary folders vanish. Pitch and peak are measured from
 * the samples, independently of the generators' formulas. The click test pins the beat grid to
 * plain numbers, and the drum test then relies on beatFrame for its positions. Tests that write
 * files do so in a TempDir of their own, which is removed even when an ASSERT returns early.
 */
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace jorv::test;

namespace {

// Frequency from positive-going zero crossings.
double measuredHz(const std::vector<float>& x, int sampleRate)
{
    int first = -1, last = -1, count = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    // `count` crossings enclose count - 1 whole periods, so partial periods at either end do not
    // matter. Fewer than two crossings give 0, which also avoids dividing by zero.
    return count < 2 ? 0.0 : (count - 1) * static_cast<double>(sampleRate) / (last - first);
}

float peakIn(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::abs(x[i]));
    return p;
}

} // namespace

TEST(AudioFixtures, SineHasItsFrequencyLengthAndLevel)
{
    const Audio a = sine(440.0, 1.0, 44100, 0.25f, 2);
    ASSERT_EQ(a.numChannels(), 2);
    EXPECT_EQ(a.frames(), 44100u);
    EXPECT_NEAR(measuredHz(a.channels[0], 44100), 440.0, 0.5);
    // Samples seldom fall right on a crest. With about 100 frames per period the peak reads at
    // most some 0.00012 low, well within the tolerance.
    EXPECT_NEAR(peakIn(a.channels[0], 0, a.frames()), 0.25f, 1e-3f);
    EXPECT_EQ(a.channels[0], a.channels[1]);
}

TEST(AudioFixtures, ClicksStandOnTheBeatGrid)
{
    const Clicks c = clicks(120.0, 8, 48000);
    ASSERT_EQ(c.frames.size(), 8u);
    for (std::size_t b = 0; b < c.frames.size(); ++b) {
        // 60 / 120 * 48000 = 24000 frames per beat.
        EXPECT_EQ(c.frames[b], b * 24000u);
        EXPECT_EQ(c.audio.channels[0][c.frames[b]], 1.0f);
    }
    // Nothing between the clicks.
    EXPECT_EQ(peakIn(c.audio.channels[0], 1, 24000), 0.0f);
}

TEST(AudioFixtures, DrumLoopHitsLandOnTheirBeats)
{
    const DrumLoop d = drumLoop(128.0, 2, 48000);
    EXPECT_EQ(d.audio.frames(), beatFrame(8.0, 128.0, 48000));
    // The sizes are asserted first because the lines below index into these lists.
    ASSERT_EQ(d.kicks.size(), 4u);
    ASSERT_EQ(d.snares.size(), 4u);
    ASSERT_EQ(d.hats.size(), 16u);
    EXPECT_EQ(d.kicks[1], beatFrame(2.0, 128.0, 48000));
    EXPECT_EQ(d.snares[0], beatFrame(1.0, 128.0, 48000));
    // Each hit starts in silence or decay and jumps at its frame: the tail just
    // before a snare is far quieter than the snare itself.
    for (std::size_t s : d.snares)
        EXPECT_GT(peakIn(d.audio.channels[0], s, s + 200), 2.0f * peakIn(d.audio.channels[0], s - 200, s));
    // Seeds make loops repeatable and distinct.
    EXPECT_EQ(drumLoop(128.0, 2, 48000, 7).audio.channels, drumLoop(128.0, 2, 48000, 7).audio.channels);
    // Different seeds change the noise of the snares and hats, which is enough to tell the loops
    // apart.
    EXPECT_NE(drumLoop(128.0, 2, 48000, 7).audio.channels, drumLoop(128.0, 2, 48000, 8).audio.channels);
}

TEST(AudioFixtures, WavRoundTripsInEveryEncoding)
{
    TempDir dir;
    // A peak of 0.9 stays clear of the clamp, and the channels differ, so swapped channels would
    // show.
    const Audio source = noise(0.1, 3, 44100, 0.9f, 2);
    // Rounding to an integer costs up to half a step; a full step leaves room for float error.
    // Float samples must come back exactly.
    const struct { WavEncoding encoding; float tolerance; } cases[] = {
        {WavEncoding::float32, 0.0f},
        {WavEncoding::pcm24, 1.0f / 8388607.0f},
        {WavEncoding::pcm16, 1.0f / 32767.0f},
    };
    for (const auto& c : cases) {
        // Each pass reuses the name, relying on writeWav to replace the longer file before it.
        const auto file = dir / "noise.wav";
        ASSERT_TRUE(writeWav(file, source, c.encoding));
        const Audio back = readWav(file);
        ASSERT_EQ(back.numChannels(), 2);
        ASSERT_EQ(back.frames(), source.frames());
        EXPECT_EQ(back.sampleRate, 44100);
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < source.frames(); ++i)
                ASSERT_NEAR(back.channels[ch][i], source.channels[ch][i], c.tolerance);
    }
}

TEST(AudioFixtures, BrokenWavReadsAsEmpty)
{
    TempDir dir;
    const auto file = dir / "broken.wav";
    ASSERT_TRUE(writeWav(file, sine(100.0, 0.1), WavEncoding::pcm16));
    // At 30 bytes the RIFF and WAVE tags survive, but the format chunk's body starts at byte 20
    // and claims 16 bytes, so it would end at 36 and readWav stops there.
    std::filesystem::resize_file(file, 30); // header cut short
    EXPECT_EQ(readWav(file).numChannels(), 0);
    EXPECT_EQ(readWav(dir / "missing.wav").numChannels(), 0);
}

TEST(AudioFixtures, TempDirIsRemovedWithItsFiles)
{
    std::filesystem::path kept;
    {
        TempDir dir;
        // Copied out because the path must outlive `dir`.
        kept = dir.path();
        // The temporary stream closes at the end of the statement, so the folder holds a finished
        // file when it is removed.
        std::ofstream(dir / "a.txt") << "x";
        EXPECT_TRUE(std::filesystem::is_directory(kept));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
