/*
 * Builds synthetic songs whose tempo, lead-in, key and sections are known, analyses them and
 * compares the record with what was built in. The first tests read a grid from the audio alone,
 * then come inputs that must yield no grid and runs that are cancelled. The last test feeds an
 * earlier record back through analyzeOnGrid with a grid given by the caller. Records are also
 * compared as encoded text, which covers every encoded field at once.
 */
#include "SongFixtures.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/track/SongAnalysis.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace jorv::track;

namespace {

// The frame count comes from the left channel. The rate narrows to float, which holds 22050
// exactly, so expectNoGrid can still compare it for equality.
jorv::SampleData sampleOf(const test::Song& song)
{
    jorv::SampleData s;
    s.left = song.left;
    s.right = song.right;
    s.sampleRate = static_cast<float>(song.sampleRate);
    s.frames = static_cast<std::int32_t>(song.left.size());
    return s;
}

// Only the length and rate set: what an early return leaves.
void expectNoGrid(const TrackAnalysis& a, double seconds, double rate)
{
    EXPECT_NEAR(a.seconds, seconds, 1e-9);
    // Exact, because the rate must come back as it was given, even 0 or -5; the length is then
    // expected to be 0.
    EXPECT_EQ(a.sampleRate, rate);
    EXPECT_EQ(a.bpm, 0.0);
    EXPECT_EQ(a.key.tonic, -1);
    EXPECT_TRUE(a.bars.empty() && a.parts.empty() && a.cues.empty());
    EXPECT_EQ(a.v, 2);
}

std::vector<int> partStarts(const TrackAnalysis& a)
{
    std::vector<int> s;
    for (const Part& p : a.parts)
        s.push_back(p.startBar);
    return s;
}

test::SongSpec arrangement(double bpm, int rate)
{
    test::SongSpec spec;
    spec.bpm = bpm;
    spec.sampleRate = rate;
    spec.leadSec = 1.3;
    // Lengths are in bars, 56 in all, so the sections start at bars 0, 8, 24 and 40. The two lifts
    // share a style, which lets a test ask for equal part labels.
    spec.sections
        = {{8, test::Style::breakdown}, {16, test::Style::lift}, {16, test::Style::groove}, {16, test::Style::lift}};
    return spec;
}

} // namespace

TEST(SongAnalysis, ReadsTempoDownbeatKeyPartsAndCuesOfASong)
{
    struct Case {
        double bpm;
        int rate;
        int tonic;
        bool minor;
    };
    for (const Case c : {Case {92, 22050, 2, false}, Case {128, 44100, 9, true}, Case {174, 22050, 7, false}}) {
        test::SongSpec spec = arrangement(c.bpm, c.rate);
        spec.tonic = c.tonic;
        spec.minor = c.minor;
        const test::Song song = test::makeSong(spec);
        const TrackAnalysis a = analyzeTrack(song.left, song.right, song.sampleRate, nullptr);
        SCOPED_TRACE(c.bpm);
        EXPECT_EQ(a.v, 2);
        EXPECT_DOUBLE_EQ(a.sampleRate, c.rate);
        EXPECT_NEAR(a.seconds, static_cast<double>(song.left.size()) / c.rate, 1e-9);
        EXPECT_DOUBLE_EQ(a.bpm, c.bpm);
        EXPECT_TRUE(a.bpmSnapped);
        // Tight enough to catch a downbeat placed on the wrong beat: even at 174 bpm a beat lasts
        // about 0.345 s.
        EXPECT_NEAR(a.firstDownbeatSec, spec.leadSec, 0.02);
        EXPECT_NEAR(a.musicStartSec, spec.leadSec, 0.03);
        EXPECT_EQ(a.phraseBar, 0);
        EXPECT_GT(a.downbeatConfidence, 0.2);
        EXPECT_GT(a.tempoConfidence, 0.5);
        EXPECT_EQ(a.key.tonic, c.tonic);
        EXPECT_EQ(a.key.minor, c.minor);

        // A bar before the first downbeat holds the lead-in; readings run to the song's end.
        EXPECT_EQ(a.firstBar, -1);
        // The 56 section bars plus bar -1. It must stop the test on failure, since front() and
        // back() below need a bar to exist.
        ASSERT_GE(a.bars.size(), 57u);
        // Bar -1 may start before the recording: at 128 bpm a bar lasts 1.875 s, so it starts at
        // 1.3 - 1.875 = -0.575 s.
        EXPECT_NEAR(a.bars.front().startSec, spec.leadSec - song.barSec, 0.02);
        EXPECT_LT(a.bars.back().startSec, a.seconds);
        EXPECT_GE(a.bars.back().startSec + song.barSec, a.seconds);

        EXPECT_EQ(partStarts(a), (std::vector<int> {0, 8, 24, 40}));
        // The check above does not end the test when it fails, so the size is tested again before
        // the parts are indexed.
        if (a.parts.size() == 4) {
            EXPECT_EQ(a.parts[1].label, a.parts[3].label) << "both lifts sound alike";
            EXPECT_NE(a.parts[0].label, a.parts[1].label);
            EXPECT_NE(a.parts[2].label, a.parts[1].label);
        }
        std::vector<int> cueBars;
        for (const HotCue& cue : a.cues) {
            cueBars.push_back(cue.bar);
            // Four beats of 60 / bpm seconds make 240 / bpm per bar; at 128 bpm the cue on bar 8
            // lies 15 s after the first downbeat.
            EXPECT_NEAR(cue.sec, a.firstDownbeatSec + cue.bar * 240.0 / a.bpm, 1e-9);
        }
        // Each part start needs a cue, but cues on other bars are allowed too.
        for (const int bar : {0, 8, 24, 40})
            EXPECT_NE(std::find(cueBars.begin(), cueBars.end(), bar), cueBars.end()) << bar;

        const auto back = decodeTrack(encodeTrack(a));
        ASSERT_TRUE(back);
        // Encoding the decoded record again must change nothing, so a record can be stored and
        // loaded repeatedly without drifting.
        EXPECT_EQ(encodeTrack(*back), encodeTrack(a));
        EXPECT_EQ(back->key.tonic, a.key.tonic);
        EXPECT_EQ(back->key.minor, a.key.minor);
        EXPECT_NEAR(back->key.confidence, a.key.confidence, 1e-6);
    }
}

TEST(SongAnalysis, FirstBarGoesBackToTheMusicStart)
{
    // Ten seconds of chords alone, then drums: the rhythm settles five bars after the
    // music starts, and bar 0 moves back there.
    test::SongSpec spec;
    spec.bpm = 120;
    spec.sampleRate = 22050;
    spec.leadSec = 0.5;
    spec.sections = {{5, test::Style::pads}, {24, test::Style::groove}};
    const test::Song song = test::makeSong(spec);
    const TrackAnalysis a = analyzeTrack(song.left, song.right, song.sampleRate, nullptr);
    EXPECT_DOUBLE_EQ(a.bpm, 120.0);
    EXPECT_NEAR(a.musicStartSec, 0.5, 0.03);
    EXPECT_NEAR(a.firstDownbeatSec, 0.5, 0.02);
    // A bar lasts 2 s here, so the drums enter at 0.5 + 5 * 2 = 10.5 s. Bar 0 moves to the music
    // start, but the phrase stays counted from the drums' entry.
    EXPECT_EQ(a.phraseBar, 5);
    EXPECT_EQ(a.firstBar, -1);
}

TEST(SongAnalysis, ShortSilentOrPulselessSongsGetNoGrid)
{
    const std::vector<float> tone = jorv::test::sine(220.0, 9.9, 22050).channels[0];
    expectNoGrid(analyzeTrack(tone, tone, 22050.0, nullptr), 9.9, 22050.0);
    expectNoGrid(analyzeTrack(tone, tone, 0.0, nullptr), 0.0, 0.0);
    expectNoGrid(analyzeTrack(tone, tone, -5.0, nullptr), 0.0, -5.0);
    expectNoGrid(analyzeTrack({}, {}, 44100.0, nullptr), 0.0, 44100.0);

    const std::vector<float> silence(22050 * 30, 0.0f);
    expectNoGrid(analyzeTrack(silence, {}, 22050.0, nullptr), 30.0, 22050.0);
    const std::vector<float> noise = jorv::test::noise(60.0, 3, 22050, 0.3f, 1).channels[0];
    // A right channel of ten samples must not shorten the song: the expected 60 s follow the left
    // channel.
    expectNoGrid(analyzeTrack(noise, std::vector<float>(10, 0.0f), 22050.0, nullptr), 60.0, 22050.0);
}

TEST(SongAnalysis, CancellationNeverReturnsAFullRecord)
{
    test::SongSpec spec = arrangement(128, 22050);
    const test::Song song = test::makeSong(spec);
    const double seconds = static_cast<double>(song.left.size()) / song.sampleRate;

    // Already set before the call, yet the length and rate must still be filled in.
    std::atomic<bool> cancel {true};
    expectNoGrid(analyzeTrack(song.left, song.right, song.sampleRate, &cancel), seconds, song.sampleRate);
    const jorv::SampleData sample = sampleOf(song);
    expectNoGrid(analyzeOnGrid(sample, TrackAnalysis {}, 128.0, 1.3, &cancel), seconds, song.sampleRate);

    // Set from another thread while the analysis runs.
    std::atomic<bool> later {false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        later.store(true);
    });
    const TrackAnalysis a = analyzeTrack(song.left, song.right, song.sampleRate, &later);
    setter.join();
    // Unlike expectNoGrid this leaves the tempo unchecked: a cancel that arrives midway may find
    // it already measured.
    EXPECT_EQ(a.key.tonic, -1);
    EXPECT_TRUE(a.bars.empty() && a.parts.empty() && a.cues.empty());
}

TEST(SongAnalysis, RedoesBarsAndPartsOnACorrectedGrid)
{
    test::SongSpec spec = arrangement(128, 22050);
    const test::Song song = test::makeSong(spec);
    const jorv::SampleData sample = sampleOf(song);
    const TrackAnalysis old = analyzeTrack(sample, nullptr);
    ASSERT_DOUBLE_EQ(old.bpm, 128.0);
    const double bar = 240.0 / 128.0;

    // The same grid given through a later bar line: the bars, parts and cues come back.
    // (Times may differ in the last bit, so the records are compared as their texts.)
    const TrackAnalysis same = analyzeOnGrid(sample, old, 128.0, old.firstDownbeatSec + 3 * bar, nullptr);
    // The downbeat passed in lies 3 * 1.875 = 5.625 s late, so the analysis has to step back by
    // whole bars to reach the old bar 0.
    EXPECT_NEAR(same.firstDownbeatSec, old.firstDownbeatSec, 1e-9);
    EXPECT_EQ(encodeTrack(same), encodeTrack(old));
    // Two records without parts could also match as text; this rules that out.
    EXPECT_FALSE(same.parts.empty());

    // Another tempo is never snapped; an old key is kept as it was.
    TrackAnalysis keyed = old;
    keyed.key = {4, false, 0.125f};
    // Set explicitly so that the false expected below shows the flag being cleared, not merely
    // left alone.
    keyed.bpmSnapped = true;
    const TrackAnalysis slower = analyzeOnGrid(sample, keyed, 127.0, 1.0, nullptr);
    EXPECT_EQ(slower.bpm, 127.0);
    EXPECT_FALSE(slower.bpmSnapped);
    EXPECT_EQ(slower.key, keyed.key);
    EXPECT_FALSE(slower.bars.empty());

    // Without an old grid the bar lines go exactly through the given downbeat.
    TrackAnalysis none;
    // A leftover phrase bar in a record without a tempo must not survive; the result is expected
    // to start at 0.
    none.phraseBar = 7;
    const TrackAnalysis fresh = analyzeOnGrid(sample, none, 128.0, 2.345, nullptr);
    EXPECT_EQ(fresh.firstDownbeatSec, 2.345);
    EXPECT_EQ(fresh.phraseBar, 0);
    EXPECT_EQ(fresh.bpmFitted, 128.0);
    EXPECT_EQ(fresh.key.tonic, spec.tonic) << "a record without a key gets one measured";
    // One bar before 2.345 s starts at 0.47 s, still inside the song, so a second one, starting at
    // -1.405 s, is needed to cover the beginning.
    EXPECT_EQ(fresh.firstBar, -2);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double seconds = static_cast<double>(song.left.size()) / song.sampleRate;
    // One value of each pair is unusable. The old record is complete, so the empty result also
    // shows that its key, bars and cues are not passed through.
    for (const auto& [bpm, downbeat] : {std::pair {nan, 1.0}, std::pair {0.0, 1.0}, std::pair {-120.0, 1.0},
             std::pair {inf, 1.0}, std::pair {128.0, nan}, std::pair {128.0, inf}})
        expectNoGrid(analyzeOnGrid(sample, old, bpm, downbeat, nullptr), seconds, song.sampleRate);
    jorv::SampleData tooShort = sample;
    // Only the left channel is cut, while the frame count keeps its old value; the expected 9.9 s
    // therefore come from the left channel's real size.
    tooShort.left.resize(static_cast<std::size_t>(9.9 * song.sampleRate));
    expectNoGrid(analyzeOnGrid(tooShort, old, 128.0, 1.0, nullptr), 9.9, song.sampleRate);
}
