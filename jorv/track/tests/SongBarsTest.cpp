/*
 * Checks how a song is cut into bars with levels, hit rates and pitch content, and how its key is
 * read from audio. The bar tests fill silent features by hand or measure silent audio, then hand
 * them with a downbeat and a bar length to readBars, which returns the bars and writes the number
 * of the first one through its last argument. The key tests render songs whose key is known and
 * compare songKey's answer with it. Input with nothing to read must give an empty list, zero
 * frames or a tonic of -1.
 */
#include "SongFixtures.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace jorv::track;
using namespace jorv::track::detail;

TEST(SongBars, CutsTheSongIntoBarsFromTheDownbeat)
{
    Features f = test::emptyFeatures(10.0);
    f.onsetFrames = {20, 100}; // 0.2 s and 1.0 s: both in the bar that starts at -0.5 s
    f.lowFrames = {140, 160}; // 1.4 s (bar -1) and 1.6 s (bar 0)
    f.highFrames = {980}; // 9.8 s, in the last bar, a quarter of which lies inside the song
    for (std::size_t s = 0; s < f.bassEnergy.size(); ++s) {
        f.bassEnergy[s] = 1e-3f; // -30 dB
        f.chroma[s][4] = 3.0f;
        f.chroma[s][11] = 1.0f;
    }
    for (float& l : f.loudness)
        l = 0.1f;
    // A value the cut cannot produce here, so the check below shows that readBars wrote the
    // number.
    int firstBar = 99;
    // Bars of 2 s laid through 1.5 s start at -0.5, 1.5 and so on up to 9.5 s: six bars, the first
    // numbered -1 because it lies before the downbeat.
    const std::vector<BarReading> bars = readBars(f, 1.5, 2.0, firstBar);
    EXPECT_EQ(firstBar, -1);
    ASSERT_EQ(bars.size(), 6u);
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_DOUBLE_EQ(bars[i].startSec, -0.5 + 2.0 * static_cast<double>(i));
    // Rates are hits per whole bar, scaled by the share of the bar inside the song: 1.5 of 2 s
    // here, so two onsets read as 2 / 0.75.
    EXPECT_NEAR(bars[0].onsetRate, 2.0 / 0.75, 1e-5);
    EXPECT_NEAR(bars[0].lowRate, 1.0 / 0.75, 1e-5);
    EXPECT_NEAR(bars[1].lowRate, 1.0, 1e-6);
    EXPECT_EQ(bars[1].onsetRate, 0.0f);
    EXPECT_NEAR(bars[5].highRate, 4.0, 1e-5);
    for (const BarReading& b : bars) {
        EXPECT_NEAR(b.bassDb, -30.0f, 1e-3f);
        EXPECT_EQ(b.midDb, -120.0f);
        EXPECT_EQ(b.highDb, -120.0f);
        // Mean power 0.1 is -10 dB, and the loudness offset of -0.691 comes on top.
        EXPECT_NEAR(b.lufs, -10.691f, 1e-3f);
        // Chroma is scaled to sum to 1, so 3 and 1 become 0.75 and 0.25.
        EXPECT_NEAR(b.chroma[4], 0.75f, 1e-6f);
        EXPECT_NEAR(b.chroma[11], 0.25f, 1e-6f);
    }

    // The song ends 80 ms into its last bar: too little of it to count onsets.
    Features shortEnd = test::emptyFeatures(9.58);
    // At 9.52 s the onset is inside the last bar, so the zero expected below comes from the bar's
    // small share, 0.04, and not from a lack of hits.
    shortEnd.onsetFrames = {952};
    const std::vector<BarReading> cut = readBars(shortEnd, 1.5, 2.0, firstBar);
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_EQ(cut.back().onsetRate, 0.0f);

    EXPECT_TRUE(readBars(f, 1.5, 0.0, firstBar).empty());
    EXPECT_TRUE(readBars(f, 1.5, 240.0 / 1e300, firstBar).empty()) << "an absurd tempo reads no bars";
    EXPECT_TRUE(readBars(f, 1e300, 2.0, firstBar).empty()) << "a downbeat absurdly far away reads no bars";
    // The rejected calls must reset the number, not leave the -1 of the first cut.
    EXPECT_EQ(firstBar, 0);
    EXPECT_TRUE(readBars(f, std::nan(""), 2.0, firstBar).empty());
}

TEST(SongBars, SilenceReadsAsTheFloorWithoutChromaOrKey)
{
    const std::vector<float> silence(22050 * 12, 0.0f);
    const Features f = measure(silence, silence, 22050.0, nullptr);
    int firstBar = 0;
    const std::vector<BarReading> bars = readBars(f, 0.0, 2.0, firstBar);
    ASSERT_EQ(bars.size(), 6u);
    for (const BarReading& b : bars) {
        EXPECT_EQ(b.bassDb, -120.0f);
        EXPECT_EQ(b.midDb, -120.0f);
        EXPECT_EQ(b.highDb, -120.0f);
        EXPECT_EQ(b.lufs, -120.0f);
        // This also fails on NaN, which dividing by a zero chroma sum would give.
        EXPECT_EQ(std::accumulate(b.chroma.begin(), b.chroma.end(), 0.0f), 0.0f);
    }
    EXPECT_EQ(songKey(silence, silence, 22050.0, nullptr).tonic, -1);
    EXPECT_EQ(keyFromBars(bars).tonic, -1);
}

TEST(SongKeyFromAudio, FindsTheKeyOfChordsAndBass)
{
    struct Case {
        int tonic;
        bool minor;
        test::Style style;
        int rate;
    };
    // Breakdown and lift open on the fourth degree, so taking the first chord as the key would
    // fail there.
    for (const Case c : {Case {9, true, test::Style::breakdown, 44100}, Case {2, false, test::Style::groove, 22050},
             Case {6, true, test::Style::lift, 48000}, Case {0, false, test::Style::breakdown, 96000}}) {
        test::SongSpec spec;
        spec.bpm = 120;
        spec.tonic = c.tonic;
        spec.minor = c.minor;
        spec.sampleRate = c.rate;
        spec.sections = {{8, c.style}};
        const test::Song song = test::makeSong(spec);
        const SongKey key = songKey(song.left, song.right, song.sampleRate, nullptr);
        EXPECT_EQ(key.tonic, c.tonic) << c.tonic << (c.minor ? "m" : "") << " at " << c.rate;
        EXPECT_EQ(key.minor, c.minor) << c.tonic << (c.minor ? "m" : "") << " at " << c.rate;
        EXPECT_GT(key.confidence, 0.0f);
    }
}

TEST(SongKeyFromAudio, NothingToReadGivesNoFrames)
{
    test::SongSpec spec;
    spec.sections = {{4, test::Style::breakdown}};
    const test::Song song = test::makeSong(spec);
    std::atomic<bool> cancel {true};
    const KeySpec keySpec;
    EXPECT_EQ(keyChroma(song.left, song.right, song.sampleRate, keySpec, &cancel).frames, 0);
    EXPECT_EQ(keyChroma(song.left, song.right, 0.0, keySpec, nullptr).frames, 0);
    EXPECT_EQ(keyChroma({}, {}, 44100.0, keySpec, nullptr).frames, 0);
    EXPECT_EQ(keyChroma({0.5f, -0.5f, 0.5f}, {}, 44100.0, keySpec, nullptr).frames, 0) << "shorter than one step";
    KeySpec narrow = keySpec;
    narrow.highHz = 55.0; // bins 18 to 21 at 2.69 Hz per bin
    EXPECT_EQ(keyChroma(song.left, song.right, song.sampleRate, narrow, nullptr).frames, 0) << "too few bins";
    // The same song does give frames, even from one channel, so the zeros above come from the bad
    // arguments.
    EXPECT_GT(keyChroma(song.left, {}, song.sampleRate, keySpec, nullptr).frames, 0);
    EXPECT_EQ(songKey(song.left, song.right, song.sampleRate, &cancel).tonic, -1);
}
