#include "SongFixtures.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jorv::track;
using namespace jorv::track::detail;

namespace {

void spike(std::vector<float>& curve, double sec, double hop, float height)
{
    curve[static_cast<std::size_t>(std::lround(sec / hop))] = height;
}

float dbPower(double db)
{
    return static_cast<float>(std::pow(10.0, db / 10.0));
}

} // namespace

TEST(SongMusicSpan, ThresholdFollowsTheLoudPartButNeverFallsBelowMinus70)
{
    struct Case {
        double loudDb, quietDb, edgeDb; // edge blocks lie just inside the threshold
    };
    for (const Case c : {Case {-10.0, -55.0, -49.0}, Case {-35.0, -72.0, -69.0}}) {
        Features f = test::emptyFeatures(2.0);
        for (float& p : f.power)
            p = dbPower(c.loudDb);
        for (std::size_t b = 0; b < 10; ++b) {
            f.power[b] = dbPower(c.quietDb);
            f.power[f.power.size() - 1 - b] = dbPower(c.quietDb);
        }
        f.power[7] = dbPower(c.edgeDb);
        f.power[f.power.size() - 5] = dbPower(c.edgeDb);
        double start = -1.0, end = -1.0;
        musicSpan(f, start, end);
        EXPECT_NEAR(start, 0.07, 1e-9) << c.loudDb;
        EXPECT_NEAR(end, (static_cast<double>(f.power.size()) - 4.0) * 0.01, 1e-9) << c.loudDb;
    }
    Features silent = test::emptyFeatures(2.0);
    double start = -1.0, end = -1.0;
    musicSpan(silent, start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 2.0);
    silent.power.clear();
    musicSpan(silent, start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 2.0);
}

TEST(SongDownbeat, FewBeatsGiveTheFirstBeatWithNoConfidence)
{
    Grid grid;
    grid.bpm = 120.0; // P = 0.5
    struct Case {
        double offset, first;
    };
    for (const Case c : {Case {0.45, -0.05}, Case {0.43, 0.43}, Case {0.2, 0.2}}) {
        grid.beatOffset = c.offset;
        const Downbeat d = findDownbeat(test::emptyFeatures(3.0), grid);
        EXPECT_NEAR(d.firstDownbeatSec, c.first, 1e-12) << c.offset;
        EXPECT_EQ(d.confidence, 0.0);
    }
}

TEST(SongDownbeat, WithoutEvidenceNoPhaseWinsAndConfidenceIsZero)
{
    // No clean beat anywhere is not a steady rhythm from the first beat: no phase gets a
    // bonus for it, so nothing is claimed.
    Grid grid;
    grid.bpm = 120.0;
    grid.beatOffset = 0.3; // no beat within 60 ms of the music start at 0
    const Downbeat d = findDownbeat(test::emptyFeatures(20.0), grid);
    EXPECT_NEAR(d.firstDownbeatSec, 0.3, 1e-12);
    EXPECT_EQ(d.confidence, 0.0);
    EXPECT_EQ(d.musicStartSec, 0.0);
}

TEST(SongDownbeat, WithoutASteadyRhythmTheDownbeatIsTheBarLineBeforeTheMusic)
{
    // Low-band hits on one beat of four from 9.3 s (beat 18) on, with nothing struck
    // cleanly: the downbeat is looked for from the beat before the music, never bars earlier
    // in the silence. With the hits on beat 18 the music starts on a downbeat; on beat 17's
    // phase it starts one beat into a bar; on beat 19's it starts a beat before the bar line
    // (the pipeline then puts bar 0 one bar earlier, at 7.8 s).
    struct Case {
        int phase;
        double downbeat;
    };
    for (const Case c : {Case {2, 9.3}, Case {1, 8.8}, Case {3, 9.8}}) {
        Features f = test::emptyFeatures(30.0);
        Grid grid;
        grid.bpm = 120.0;
        grid.beatOffset = 0.3;
        for (std::size_t b = 0; b < f.power.size(); ++b)
            f.power[b] = static_cast<double>(b) * f.loudHop >= 9.3 ? 0.1f : 0.0f;
        for (int k = 18; 0.3 + k * 0.5 < 29.5; ++k)
            if (k % 4 == c.phase)
                spike(f.low, 0.3 + k * 0.5, f.hop, 1.0f);
        const Downbeat d = findDownbeat(f, grid);
        EXPECT_NEAR(d.musicStartSec, 9.3, 0.011);
        EXPECT_NEAR(d.firstDownbeatSec, c.downbeat, 1e-9) << c.phase;
    }
}

TEST(SongDownbeat, SwungEighthsMakeASteadyRhythm)
{
    // Struck beats with their off-beat eighths swung to 0.62 of the beat, from beat 9 on:
    // the steady start is found there as it would be with straight eighths.
    for (const double swing : {0.5, 0.62, 0.67}) {
        Features f = test::emptyFeatures(30.0);
        Grid grid;
        grid.bpm = 100.0;
        grid.beatOffset = 0.3;
        const double p = 0.6;
        for (int k = 9; 0.3 + k * p < 29.0; ++k) {
            spike(f.onset, 0.3 + k * p, f.hop, 1.0f);
            spike(f.onset, 0.3 + (k + swing) * p, f.hop, 0.6f);
            if (k % 4 == 2)
                spike(f.low, 0.3 + k * p, f.hop, 1.0f);
        }
        const Downbeat d = findDownbeat(f, grid);
        EXPECT_NEAR(d.firstDownbeatSec, 0.3 + 10 * p, 1e-9) << swing;
    }
}

TEST(SongDownbeat, NeverBeforeTheBeatAheadOfTheSteadyStart)
{
    // Struck beats from beat 9 on make the steady start 9; low-band hits on one beat of
    // four decide the phase.
    struct Case {
        int lowPhase, beat;
    };
    for (const Case c : {Case {0, 8}, Case {3, 11}, Case {2, 10}}) {
        Features f = test::emptyFeatures(30.0);
        Grid grid;
        grid.bpm = 120.0;
        grid.beatOffset = 0.3;
        for (int k = 0; 0.3 + k * 0.5 < 29.5; ++k) {
            const double t = 0.3 + k * 0.5;
            if (k >= 9)
                spike(f.onset, t, f.hop, 1.0f);
            if (k % 4 == c.lowPhase)
                spike(f.low, t, f.hop, 1.0f);
        }
        const Downbeat d = findDownbeat(f, grid);
        EXPECT_NEAR(d.firstDownbeatSec, 0.3 + c.beat * 0.5, 1e-9) << c.lowPhase;
        EXPECT_GT(d.confidence, 0.0);
    }
}

TEST(SongDownbeat, SnareOnTwoAndFourAndHarmonyChangesPointAtTheDownbeat)
{
    Features f = test::emptyFeatures(40.0);
    Grid grid;
    grid.bpm = 120.0;
    grid.beatOffset = 0.2;
    for (int k = 0; 0.2 + k * 0.5 < 39.5; ++k) {
        const double t = 0.2 + k * 0.5;
        spike(f.onset, t, f.hop, 1.0f);
        if (k % 4 == 2 || k % 4 == 0)
            spike(f.snare, t, f.hop, 1.0f); // snare on beats 2 and 4 of bars that start at k % 4 == 3
        // A new pitch class every bar, starting on beats k % 4 == 3.
        const int chord = (k + 1) / 4;
        for (double s = t; s < t + 0.5; s += f.chromaHop)
            f.chroma[static_cast<std::size_t>(std::ceil(s / f.chromaHop))][static_cast<std::size_t>((chord * 5) % 12)]
                = 1.0f;
    }
    for (float& p : f.power)
        p = 0.1f;
    const Downbeat d = findDownbeat(f, grid);
    EXPECT_NEAR(d.firstDownbeatSec, 0.2 + 3 * 0.5, 1e-9);
    EXPECT_GT(d.confidence, 0.3);
}
