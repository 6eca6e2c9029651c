#include "SongFixtures.h"
#include "jorv/track/SongAnalysisDetail.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>

using namespace jorv::track;
using namespace jorv::track::detail;

namespace {

// A curve of `frames` zeros with value 1 at every frame whose phase in `periodSec` lies
// within `width` frames of each listed phase.
std::vector<float> pulses(
    std::size_t frames, double frameSec, double periodSec, std::vector<double> phases, std::vector<float> heights)
{
    std::vector<float> curve(frames, 0.0f);
    for (std::size_t k = 0; k < phases.size(); ++k)
        for (double t = phases[k] * periodSec; t < static_cast<double>(frames) * frameSec; t += periodSec)
            curve[static_cast<std::size_t>(std::lround(t / frameSec)) % frames] = heights[k];
    return curve;
}

double circularDistance(double a, double b, double period)
{
    const double d = std::fmod(std::abs(a - b), period);
    return std::min(d, period - d);
}

} // namespace

TEST(SongFold, StackAndHalfwayRatioReadThePulses)
{
    const double frameSec = 0.0025, period = 0.5; // 200 bins, every pulse on a whole frame
    const std::vector<float> one = pulses(10000, frameSec, period, {0.3}, {1.0f});
    const Stacked s = stack(one, frameSec, period);
    EXPECT_NEAR(s.phase, 0.3, 0.02);
    EXPECT_GT(s.ratio, 5.0);
    EXPECT_LT(halfwayRatio(one, frameSec, period), 0.05);

    const std::vector<float> two = pulses(10000, frameSec, period, {0.1, 0.6}, {1.0f, 1.0f});
    EXPECT_GT(halfwayRatio(two, frameSec, period), 0.9);
    const std::vector<float> uneven = pulses(10000, frameSec, period, {0.1, 0.6}, {1.0f, 0.5f});
    EXPECT_NEAR(halfwayRatio(uneven, frameSec, period), 0.5, 0.1);

    const std::vector<double> folded = fold({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.0, 4.0, 4);
    EXPECT_EQ(folded, (std::vector<double> {5, 4, 5, 6}));
    EXPECT_EQ(fold({1, 2}, 1.0, 8.0, 4), (std::vector<double> {1.5, 0, 0, 0})) << "a bin without frames holds 0";
    EXPECT_EQ(stack(std::vector<float>(500, 0.0f), frameSec, period).ratio, 0.0);
}

TEST(SongFold, PolishFindsTheTempoNearASeed)
{
    const double frameSec = 128.0 / 44100.0;
    const double bpm = 123.4;
    const std::vector<float> curve = pulses(30000, frameSec, 60.0 / bpm, {0.0}, {1.0f});
    double score = 0.0, spread = 0.0;
    const double found = polishBpm(curve, frameSec, {123.0}, score, &spread);
    EXPECT_NEAR(found, bpm, 0.01);
    EXPECT_GT(score, 1.15 * spread);
    EXPECT_GT(score, 1.45);
}

TEST(SongTempoRules, OctaveDecision)
{
    struct Case {
        double base, best, second, bestOctave, halfway, bpm, margin;
        double lockBase = 0.0, lockDouble = 0.0, lockQuadruple = 0.0; // the kick's lock to two beats
    };
    const Case cases[] = {
        {60, 0.3, 0.2, 120, 0.0, 120, 0.0}, // 0.3 < 2 x 0.2: the fallback decides
        {60, 0.3, 0.1, 120, 0.0, 120, 0.2}, {60, 0.3, 0.02, 60, 0.0, 60, 0.24},
        {60, 0.3, 0.02, 60, 0.9, 60, 0.24}, // a clear backbeat is not doubled by a kick half a beat away
        {46, 0.05, 0.0, 92, 0.5, 92, -0.01}, // weak but alone: a slow song's blurred backbeat decides
        {72, 0.028, 0.0, 72, 0.71, 72, -0.032}, // 72 BPM with sixteenth hats, not 144
        {46, 0.05, 0.02, 92, 0.5, 92, -0.3}, // weak and not clear of the runner-up: the fallback decides
        {72, 0.012, 0.0, 72, 0.0, 144, 0.0}, // too weak to decide
        {42, 0.0, 0.0, 0, 0.0, 168, 0.0}, {48, 0.0, 0.0, 0, 0.85, 192, 0.05}, {48, 0.0, 0.0, 0, 0.5, 96, -0.3},
        // The kick repeats on two beats of 74 and not of 148: off-beat kicks and bass notes.
        {74, 0.0, 0.0, 0, 0.66, 74, 0.0, 0.56, 0.16},
        // ... but at twice the lock of the double it is no pattern of the slower tempo.
        {74, 0.0, 0.0, 0, 0.66, 148, 0.0, 0.56, 0.3},
        {74, 0.0, 0.0, 0, 0.66, 148, 0.0, 0.35, 0.0}, // too loose a lock to say anything
        {52, 0.0, 0.0, 0, 0.0, 52 * 2, 0.0, 0.6, 0.1}, // below 55 BPM the lock does not keep the base
        {44, 0.0, 0.0, 0, 0.0, 88, 0.0, 0.0, 0.62, 0.15}, // a swung 88 held where 176 was the fallback
    };
    for (const Case& c : cases) {
        const OctaveChoice o = decideOctave(
            c.base, c.best, c.second, c.bestOctave, [&](double) { return c.halfway; },
            [&](double bpm) {
                const double k = bpm / c.base;
                return k < 1.5 ? c.lockBase : (k < 3.0 ? c.lockDouble : c.lockQuadruple);
            });
        EXPECT_DOUBLE_EQ(o.bpm, c.bpm) << c.base << " " << c.best << " " << c.second;
        EXPECT_NEAR(o.margin, c.margin, 1e-12) << c.base << " " << c.best << " " << c.second;
    }
}

TEST(SongTempoRules, OctaveCertaintyIsLowWhenHalfOrDoubleFitsAsWell)
{
    struct Case {
        const char* what;
        double bb, bbDouble, bbHalf; // backbeat scores at the tempo, its double and its half
        double kickHalf, kickHalfAtHalf; // the kick's halfway ratio there and at the half
        double lock, lockHalf; // the kick's lock to two beats there and at the half (0 at the double)
        bool doubleHalves; // the double's beats come in uneven pairs
        double low, high;
    };
    const Case cases[] = {
        {"a clear backbeat only here", 0.2, 0.0, 0.0, 0.1, 0.1, 0.0, 0.0, false, 0.99, 1.0},
        {"the double has the same backbeat", 0.2, 0.2, 0.0, 0.9, 0.1, 0.0, 0.0, false, 0.0, 0.25},
        {"no backbeat, kicks on every half beat", 0.0, 0.0, 0.0, 0.9, 0.0, 0.0, 0.0, false, 0.0, 0.25},
        {"no backbeat, four to the floor", 0.0, 0.0, 0.0, 0.0, 0.85, 0.0, 0.0, false, 0.64, 0.66},
        {"no cue at all, in the usual range", 0.0, 0.0, 0.0, 0.5, 0.5, 0.0, 0.0, false, 0.64, 0.66},
        {"the kick's pattern repeats on two beats of the half only", 0.0, 0.0, 0.0, 0.3, 0.0, 0.1, 0.6, false, 0.0,
            0.4},
        {"the double's beats are uneven pairs", 0.0, 0.0, 0.0, 0.9, 0.9, 0.0, 0.0, true, 0.64, 0.66},
    };
    for (const Case& c : cases) {
        const double bpm = 100.0;
        OctaveCues cues;
        cues.backbeat = [&](double b) { return b == bpm ? c.bb : (b > bpm ? c.bbDouble : c.bbHalf); };
        cues.kickHalfway = [&](double b) { return b == bpm ? c.kickHalf : c.kickHalfAtHalf; };
        cues.kickLock = [&](double b) { return b == bpm ? c.lock : (b < bpm ? c.lockHalf : 0.0); };
        cues.halves = [&](double b) { return b > bpm && c.doubleHalves ? 1.0 : 0.0; };
        const double certainty = octaveCertainty(bpm, cues);
        EXPECT_GE(certainty, c.low) << c.what;
        EXPECT_LE(certainty, c.high) << c.what;
    }
}

TEST(SongTempoRules, SnapsOnlyWhenTheGridStaysWithinTenMilliseconds)
{
    struct Case {
        double fitted, beats, bpm;
        bool snapped;
    };
    for (const Case& c : {Case {127.96, 200, 127.96, false}, Case {127.96, 20, 128, true}, Case {99.52, 50, 99.5, true},
             Case {120.0, 1000, 120, true}, Case {99.75, 400, 99.75, false}}) {
        double bpm = 0.0;
        bool snapped = false;
        snapTempo(c.fitted, c.beats * 60.0 / c.fitted, bpm, snapped);
        EXPECT_DOUBLE_EQ(bpm, c.bpm) << c.fitted << " over " << c.beats;
        EXPECT_EQ(snapped, c.snapped) << c.fitted << " over " << c.beats;
    }
}

TEST(SongGrid, FindsTempoOctaveAndBeatPhase)
{
    for (const double bpm : {70.0, 92.0, 128.0, 174.0}) {
        test::SongSpec spec;
        spec.bpm = bpm;
        spec.sampleRate = 22050;
        spec.leadSec = 1.3;
        spec.sections = {{12, test::Style::groove}, {8, test::Style::lift}};
        const test::Song song = test::makeSong(spec);
        const Features f = measure(song.left, song.right, song.sampleRate, nullptr);
        const Grid g = findGrid(f);
        EXPECT_DOUBLE_EQ(g.bpm, bpm);
        EXPECT_TRUE(g.snapped) << bpm;
        EXPECT_NEAR(g.bpmFitted, bpm, 0.05);
        EXPECT_GT(g.tempoConfidence, 0.5) << bpm;
        EXPECT_GT(g.octaveMargin, 0.0) << "the backbeat decided the octave at " << bpm;
        EXPECT_GE(g.beatOffset, 0.0);
        EXPECT_LT(g.beatOffset, 60.0 / bpm);
        EXPECT_LT(circularDistance(g.beatOffset, spec.leadSec, 60.0 / bpm), 0.015) << bpm;
    }
}

// The tempo search is the longest stretch of a song's analysis between the measuring and the
// key: a raised flag ends it between its candidates, with no grid, so a pass asked to stop
// does not finish the search first.
TEST(SongGrid, ARaisedFlagEndsTheSearchWithNoGrid)
{
    test::SongSpec spec;
    spec.bpm = 128.0;
    spec.sampleRate = 22050;
    spec.leadSec = 1.3;
    spec.sections = {{12, test::Style::groove}, {8, test::Style::lift}};
    const test::Song song = test::makeSong(spec);
    const Features f = measure(song.left, song.right, song.sampleRate, nullptr);
    std::atomic<bool> flag {false};
    EXPECT_DOUBLE_EQ(findGrid(f, &flag).bpm, 128.0);
    flag.store(true);
    const Grid stopped = findGrid(f, &flag);
    EXPECT_EQ(stopped.bpm, 0.0);
    EXPECT_EQ(stopped.tempoConfidence, 0.0);
}

TEST(SongGrid, NoPulseNoGrid)
{
    const double rate = 22050;
    // A minute: over much shorter noise the folds' random peaks can pass for a pulse.
    std::vector<float> noise = jorv::test::noise(60.0, 3, static_cast<int>(rate), 0.3f, 1).channels[0];
    std::vector<float> silence(static_cast<std::size_t>(30 * rate), 0.0f);
    test::SongSpec shortSong;
    shortSong.bpm = 120;
    shortSong.sampleRate = 22050;
    shortSong.sections = {{5, test::Style::groove}}; // 10 s: too little envelope
    test::Song tooShort = test::makeSong(shortSong);
    for (const auto* audio : {&noise, &silence, &tooShort.left}) {
        const Features f = measure(*audio, {}, rate, nullptr);
        EXPECT_EQ(findGrid(f).bpm, 0.0);
    }
    EXPECT_EQ(findGrid(Features {}).bpm, 0.0);
}
