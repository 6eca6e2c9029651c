// The calculator's beat views: map notes timed in beats by a right length or the BPM, moved
// chords per beat with their bars' implied flags, one chord per beat of a chord track (with
// the track's length rounded up and bounded), the looping last-chord lookup, the FIT gate of
// a map, and the 24 scale sets.
#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/ScaleSets.h"

#include <gtest/gtest.h>

#include <limits>

namespace jorv::harmony::calculator {
namespace {

// Beats last half a second. The length is marked as not right, so notes are timed by BPM until a
// test changes that. The bars' beats keep their default of no chord.
SampleMap twoBarsAt120()
{
    SampleMap map;
    map.seconds = 4.0;
    map.tempo.bpm = 120;
    map.tempo.beats = 8;
    map.tempo.lengthOk = false;
    map.bars.resize(2);
    for (MapBar& bar : map.bars)
        bar.beats.resize(4);
    map.notes = {{1.25, 0.5, 60, 0.5, 0}};
    return map;
}

TEST(CalcBeats, NotesInBeats)
{
    SampleMap map = twoBarsAt120();
    auto notes = notesInBeats(map, 2);
    ASSERT_EQ(notes.size(), 1u);
    // By BPM, 1.25 s * 120 / 60 is beat 2.5, and the end at 1.75 s is beat 3.5. The second
    // argument moves pitch 60 to 62.
    EXPECT_DOUBLE_EQ(notes[0].start, 2.5);
    EXPECT_DOUBLE_EQ(notes[0].end, 3.5);
    EXPECT_EQ(notes[0].pitch, 62);
    EXPECT_DOUBLE_EQ(notes[0].level, 0.5);

    map.tempo.lengthOk = true;
    // The changed length makes the two ways differ: 1.25 * 8 / 5 gives 2.0, where the BPM would
    // still give 2.5.
    map.seconds = 5.0; // a right length times by its beats over seconds
    EXPECT_DOUBLE_EQ(notesInBeats(map, 0)[0].start, 2.0);
    map.tempo.beats = 0; // and falls back to the BPM without a beat count
    EXPECT_DOUBLE_EQ(notesInBeats(map, 0)[0].start, 2.5);
    map.tempo.bpm = 0;
    EXPECT_TRUE(notesInBeats(map, 0).empty());
    // Testing for a BPM above zero is not enough, as an infinite one would put notes at infinite
    // beats.
    map.tempo.bpm = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(notesInBeats(map, 0).empty());
}

TEST(CalcBeats, MapChordsPerBeatAreMoved)
{
    SampleMap map = twoBarsAt120();
    map.bars[0].beats[0].root = 11;
    map.bars[0].beats[0].q = "M";
    map.bars[0].beats[0].bass = 7;
    map.bars[0].beats[0].p = 0.6;
    map.bars[1].implied = true;
    const std::vector<BeatChord> chords = chordTrack(map, 2);
    ASSERT_EQ(chords.size(), 8u);
    // Roots, basses and tones wrap within the octave: 11 + 2 becomes 1, and the bass 7 + 2 becomes
    // 9.
    EXPECT_EQ(chords[0].root, 1);
    EXPECT_EQ(chords[0].bass, 9);
    EXPECT_EQ(chords[0].quality, "M");
    EXPECT_DOUBLE_EQ(chords[0].p, 0.6);
    EXPECT_EQ(chords[0].tones, (std::vector<int> {1, 5, 8}));
    EXPECT_EQ(chords[1].root, -1);
    EXPECT_TRUE(chords[1].tones.empty());
    EXPECT_FALSE(chords[1].implied);
    EXPECT_EQ(chords[5].root, -1);
    EXPECT_TRUE(chords[5].implied) << "a beat without a chord keeps its bar's implied flag";
    // A downward move must wrap too: 11 - 13 is -2, which has to become 10, while the C++
    // remainder alone would stay negative.
    EXPECT_EQ(chordTrack(map, -13)[0].root, 10);
}

TEST(CalcBeats, TrackChordsPerBeat)
{
    ChordTrack track;
    // The second span is an explicit silence with root -1, and the last one ends at 4.5.
    track.spans = {{0, 2, 0, "M", -1}, {2, 2, -1, "", -1}, {4, 0.5, 7, "7", 11}};
    struct Case {
        double length;
        std::size_t beats;
    };
    // A half beat opens a fifth beat, but an excess as tiny as 0.0000000005 does not. Negative and
    // NaN lengths give no beats, and a huge one stops at the limit instead of asking for that many
    // entries.
    const Case cases[] = {{4.5, 5}, {4.0000000005, 4}, {0, 0}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, static_cast<std::size_t>(kMaxTrackBeats)}};
    for (const Case& c : cases) {
        track.length = c.length;
        EXPECT_EQ(perBeatOf(track).size(), c.beats) << c.length;
    }
    track.length = 5; // beat 4 is read at 4.5, in the gap after the last span
    const std::vector<BeatChord> beats = perBeatOf(track);
    ASSERT_EQ(beats.size(), 5u);
    EXPECT_EQ(beats[0].root, 0);
    EXPECT_EQ(beats[0].p, 1.0);
    EXPECT_FALSE(beats[0].implied);
    EXPECT_EQ(beats[2].root, -1);
    EXPECT_EQ(beats[2].p, 0.0);
    // A gap after a span keeps its chord, whereas the span with root -1 silences beat 2.
    EXPECT_EQ(beats[4].root, 7);
    EXPECT_EQ(beats[4].bass, 11);
    // Tones are in chord order from the root up, not sorted.
    EXPECT_EQ(beats[4].tones, (std::vector<int> {7, 11, 2, 5}));
}

TEST(CalcBeats, ChordAtLooksBackRoundTheLoop)
{
    std::vector<BeatChord> chords(4);
    chords[0].root = 0;
    chords[3].root = 7;
    struct Case {
        double beat;
        int root;
    };
    // The beat is floored, wrapped into the four-beat loop, then searched backwards. 2.7 falls on
    // beat 2 and goes back to 0, and 5 wraps to 1 and does the same. -4.5 floors to -5 and wraps
    // to 3, where cutting towards zero would give beat 0. 1e17 does not fit a 32-bit integer.
    const Case cases[] = {{2.7, 0}, {3, 7}, {-1, 7}, {5, 0}, {0, 0}, {-4.5, 7}, {1e17, 0}};
    for (const Case& c : cases) {
        const BeatChord* at = chordAt(chords, c.beat);
        ASSERT_NE(at, nullptr) << c.beat;
        EXPECT_EQ(at->root, c.root) << c.beat;
    }
    EXPECT_EQ(chordAt(chords, std::numeric_limits<double>::quiet_NaN()), nullptr);
    // The backward search has to stop after one turn when no beat has a chord, and an empty list
    // must not reach the wrap by its size.
    EXPECT_EQ(chordAt(std::vector<BeatChord>(3), 1), nullptr);
    EXPECT_EQ(chordAt({}, 1), nullptr);
}

TEST(CalcBeats, OnlyFourFourMapsWithBeatsAndNotesAreCalculable)
{
    // This map passes, and each copy below breaks one condition. It has no meter set, which counts
    // as four-four.
    SampleMap map = twoBarsAt120();
    EXPECT_EQ(beatsOf(map), 8);
    EXPECT_TRUE(calculable(map));
    SampleMap sixEight = map;
    sixEight.meter = Meter {"6/8", 6, 8};
    EXPECT_FALSE(fourFour(sixEight));
    EXPECT_FALSE(calculable(sixEight));
    SampleMap noNotes = map;
    noNotes.notes.clear();
    EXPECT_FALSE(calculable(noNotes));
    SampleMap noBeats = map;
    for (MapBar& bar : noBeats.bars)
        bar.beats.clear();
    // The tempo still says 8 beats here, so the count comes from the bars' own beats.
    EXPECT_EQ(beatsOf(noBeats), 0);
    EXPECT_FALSE(calculable(noBeats));
}

TEST(CalcBeats, ScaleSets)
{
    const std::vector<calc::ScaleSet>& sets = calc::scaleSets();
    ASSERT_EQ(sets.size(), 24u);
    // The order is part of the contract, since the checks below pick sets by index.
    const char* ids[] = {"D0", "D3", "D10", "D8", "D5", "H0", "D1", "D4", "D11", "D9", "D6", "H1", "D2", "D7", "H2",
        "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10", "H11"};
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(sets[i].id, ids[i]) << i;
    EXPECT_EQ(sets[0].pcs, (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11}));
    // Pitch classes are listed ascending, not from the tonic: D4 is the major scale on 4 but
    // starts with 1.
    EXPECT_EQ(sets[7].pcs, (std::array<int, 7> {1, 3, 4, 6, 8, 9, 11}));
    EXPECT_EQ(sets[11].pcs, (std::array<int, 7> {0, 1, 3, 4, 6, 8, 9}));
    EXPECT_EQ(sets[21].pcs, (std::array<int, 7> {0, 2, 4, 5, 8, 9, 11}));
    EXPECT_EQ(&calc::scaleSets(), &sets) << "built once";
}

} // namespace
} // namespace jorv::harmony::calculator
