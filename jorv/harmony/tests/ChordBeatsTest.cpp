// Chords per beat: notes laid on the beat grid (by a beat count, by whole bars at a tempo or
// in seconds, clipped to the loop), the chord of every beat with its low note and sounding
// notes, silence as "no chord", the smoothing that lets a chord change cheaply on the bar
// line and dearly on the off-beats, and calibrated confidences.
#include "jorv/harmony/ChordBeats.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jorv::harmony;

namespace {

CalcNote note(double start, double length, int pitch, double amp = 1.0)
{
    return {start, length, pitch, amp, 0};
}

// A view in beats of whole-beat triads, one list of pitches a beat, each note `length` long.
View beatsOf(const std::vector<std::vector<int>>& chords, double length = 1.0)
{
    View v;
    v.beats = static_cast<double>(chords.size());
    for (std::size_t b = 0; b < chords.size(); ++b)
        for (int p : chords[b])
            v.notes.push_back({static_cast<double>(b), static_cast<double>(b) + length, p, 1.0});
    return v;
}

} // namespace

TEST(ChordBeats, ViewsOnBeatsBarsOrSeconds)
{
    const std::vector<CalcNote> notes
        = {note(0.0, 1.0, 60), note(3.5, 1.0, 64), note(-0.5, 1.0, 67), note(5.0, 1.0, 72)};
    const View byBeats = view(notes, 4.0, 8.0, 0.0);
    EXPECT_EQ(byBeats.beats, 8.0);
    ASSERT_EQ(byBeats.notes.size(), 3u) << "a note wholly past the span is dropped";
    EXPECT_EQ(byBeats.notes[0], (BN {0.0, 2.0, 60, 1.0}));
    EXPECT_EQ(byBeats.notes[1], (BN {7.0, 8.0, 64, 1.0})) << "cut at the span's end";
    EXPECT_EQ(byBeats.notes[2], (BN {0.0, 1.0, 67, 1.0})) << "cut at the start";

    EXPECT_EQ(view({note(0, 1, 60)}, 7.9, 0.0, 120.0).beats, 16.0) << "15.8 beats in whole bars of four";
    EXPECT_EQ(view({note(0, 1, 60)}, 1.0, 0.0, 60.0).beats, 4.0) << "at least a bar";
    const View seconds = view({note(0.5, 1.0, 60)}, 2.5, 0.0, 0.0);
    EXPECT_EQ(seconds.beats, 2.5);
    EXPECT_EQ(seconds.notes[0], (BN {0.5, 1.5, 60, 1.0}));
    const View fromNotes = view({note(0.5, 1.0, 60), note(1.0, 2.0, 62)}, 0.0, 6.0, 0.0);
    EXPECT_EQ(fromNotes.notes[1], (BN {2.0, 6.0, 62, 1.0})) << "the span is the latest end, 3 s";
    EXPECT_TRUE(view({}, 0.0, 4.0, 0.0).notes.empty());
    EXPECT_EQ(view({}, 0.0, 4.0, 0.0).beats, 0.0);
}

TEST(ChordBeats, OneChordPerBeat)
{
    EXPECT_TRUE(chordBeats(beatsOf({{60, 64, 67}}), 0).empty());
    EXPECT_TRUE(chordBeats(beatsOf({{60, 64, 67}}), -3).empty());

    const std::vector<BeatChord> silent = chordBeats(View {}, 3);
    ASSERT_EQ(silent.size(), 3u);
    for (const BeatChord& c : silent) {
        EXPECT_EQ(c.root, -1);
        EXPECT_TRUE(c.q.empty());
        EXPECT_EQ(c.low, -1);
        EXPECT_TRUE(c.notes.empty());
        EXPECT_EQ(c.p, 0.0);
    }

    // A minor, F, C and G, a bar each.
    std::vector<std::vector<int>> bars;
    const std::vector<int> chords[4] = {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62}};
    for (const auto& c : chords)
        for (int b = 0; b < 4; ++b)
            bars.push_back(c);
    const std::vector<BeatChord> got = chordBeats(beatsOf(bars), 16);
    ASSERT_EQ(got.size(), 16u);
    const int roots[4] = {9, 5, 0, 7};
    const char* qualities[4] = {"m", "M", "M", "M"};
    for (std::size_t j = 0; j < 16; ++j) {
        EXPECT_EQ(got[j].root, roots[j / 4]) << j;
        EXPECT_EQ(got[j].q, qualities[j / 4]) << j;
        EXPECT_EQ(got[j].bass, chords[j / 4][0] % 12);
        EXPECT_EQ(got[j].low, chords[j / 4][0]);
        EXPECT_EQ(got[j].notes, chords[j / 4]);
        EXPECT_GT(got[j].p, 0.0);
        EXPECT_LT(got[j].p, 1.0);
        EXPECT_GE(got[j].rootP, got[j].p) << "the root is at least as sure as the chord";
    }
}

TEST(ChordBeats, AQuarterBeatMakesALowNote)
{
    View v;
    v.beats = 2;
    v.notes = {{0.0, 1.0, 60, 1.0}, {0.0, 1.0, 64, 1.0}, {0.0, 1.0, 67, 1.0}, {0.8, 2.0, 36, 1.0}};
    const std::vector<BeatChord> c = chordBeats(v, 2);
    EXPECT_EQ(c[0].low, 60) << "0.2 beat of the C2 is not enough";
    EXPECT_EQ(c[0].notes, (std::vector<int> {60, 64, 67}));
    EXPECT_EQ(c[1].low, 36);
    EXPECT_EQ(c[1].notes, (std::vector<int> {36}));
    EXPECT_EQ(sounding(v.notes, 0), (std::vector<int> {60, 64, 67}));
    EXPECT_EQ(
        sounding({{0.0, 1.0, 62, 1.0}, {0.5, 0.75, 62, 1.0}, {0.0, 0.3, 50, 1.0}}, 0), (std::vector<int> {50, 62}))
        << "ascending, no repeats";
}

TEST(ChordBeats, ChangesComeCheapOnTheBarLine)
{
    // C major held, then a short A minor on the last beat (no low note): A minor outscores
    // C major there by a third, which pays for a change on a bar's first or third beat
    // (0.1, 0.22) but not on its second or fourth (0.45).
    struct Case {
        int last; // the beat of the A minor
        int root; // what that beat is read as
    };
    const Case cases[] = {{2, 9}, {3, 0}, {4, 9}, {5, 0}, {6, 9}, {7, 0}};
    for (const Case& c : cases) {
        std::vector<std::vector<int>> chords(static_cast<std::size_t>(c.last), {60, 64, 67});
        View v = beatsOf(chords);
        for (int p : {57, 60, 64})
            v.notes.push_back({static_cast<double>(c.last) + 0.1, static_cast<double>(c.last) + 0.3, p, 1.0});
        const std::vector<BeatChord> got = chordBeats(v, c.last + 1);
        EXPECT_EQ(got.back().root, c.root) << "A minor on beat " << c.last;
        EXPECT_EQ(got.back().low, -1);
        EXPECT_EQ(got.front().root, 0);
    }
}

TEST(ChordBeats, SilenceBetweenChordsIsNoChord)
{
    View v = beatsOf({{60, 64, 67}, {}, {}, {}, {57, 60, 64}});
    const std::vector<BeatChord> got = chordBeats(v, 5);
    EXPECT_EQ(got[0].root, 0);
    EXPECT_EQ(got[2].root, -1);
    EXPECT_EQ(got[2].bass, -1);
    EXPECT_EQ(got[2].rootP, 0.0);
    EXPECT_EQ(got[4].root, 9);
}
