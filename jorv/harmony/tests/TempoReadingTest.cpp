// The tempo reading (the name's tempo, else the row's, and the bars it makes of the loop's
// length, with the 2 % rule and the whole-loop counts) and the notes-alone key: weights for
// every candidate that sum to one and go to the key the notes, their bass and their chords
// spell, the share the name's key gets of them, and the beat grid it lays the notes on.
#include "jorv/harmony/TempoReading.h"
#include "jorv/harmony/KeyAnswers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

using namespace jorv::harmony;

namespace {

// All notes share the same last two values, so the notes of a test differ only in start, length
// and pitch.
CalcNote note(double start, double length, int pitch)
{
    return {start, length, pitch, 0.8, 0};
}

double sum(const std::vector<double>& w)
{
    return std::accumulate(w.begin(), w.end(), 0.0);
}

// The result is used as an index into cands(). front() needs a non-empty list, which is why the
// tests assert 72 weights before they call this.
std::size_t best(const std::vector<double>& w)
{
    return rankDesc(w).front();
}

// Two bars at 120 BPM: an A minor arpeggio over an A bass, then E minor over E, then A again.
std::vector<CalcNote> aMinorLine()
{
    std::vector<CalcNote> n;
    const int tones[] = {57, 60, 64, 60, 55, 59, 64, 59, 57, 60, 64, 69};
    // Twelve notes of a third of a second fill the 4.0 s exactly. The E minor group begins at i =
    // 4, which is 1.333 s, and the return to A at i = 8, which is 2.667 s, so the arpeggio changes
    // chord together with the bass notes added below.
    for (int i = 0; i < 12; ++i)
        n.push_back(note(i * (4.0 / 12.0), 4.0 / 12.0, tones[i]));
    n.push_back(note(0.0, 1.3, 45));
    n.push_back(note(1.33, 1.3, 40));
    n.push_back(note(2.67, 1.33, 45));
    return n;
}

} // namespace

TEST(TempoReading, BarsOfTheLoopsLength)
{
    struct Case {
        double seconds;
        double bpm;
        double barsExact;
        int bars;
        bool lengthOk;
        std::optional<bool> whole;
    };
    // With four beats to a bar, barsExact is seconds * bpm / 240. 4.1 s at 120 gives 2.05, which
    // rounds to 2 but is 2.5 % off, so lengthOk is false; 3.975 is about 0.6 % short of 4 and
    // passes. The exact half 2.5 goes down to 2, and 0.15 shows that a very short loop still gets
    // one bar.
    const Case cases[] = {
        {4.0, 120, 2.0, 2, true, true},
        {4.1, 120, 2.05, 2, false, true},
        {7.95, 120, 3.975, 4, true, true},
        {5.0, 120, 2.5, 2, false, true},
        {40.0, 120, 20.0, 20, true, false},
        {128.0, 120, 64.0, 64, true, false},
        {0.3, 120, 0.15, 1, false, true},
    };
    for (const Case& c : cases) {
        const MapTempo t = calc::tempoOf(c.seconds, c.bpm, "filename", nullptr, false);
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(t.bpm, c.bpm);
        EXPECT_EQ(t.from, "filename");
        EXPECT_DOUBLE_EQ(t.barsExact, c.barsExact);
        EXPECT_EQ(t.bars, c.bars);
        EXPECT_EQ(t.beats, 4 * c.bars);
        EXPECT_EQ(t.lengthOk, c.lengthOk);
        // whole must hold a value here, be it true or false; an empty optional would equal
        // neither.
        EXPECT_EQ(t.whole, c.whole);
        EXPECT_FALSE(t.barsInMeter);
    }
}

TEST(TempoReading, WhereTheTempoComesFrom)
{
    const FiledBpm folder {95.0, "folder"};
    const FiledBpm unnamed {95.0, ""};
    // A tempo of 0 counts as no tempo, so this row's source must not appear in the result.
    const FiledBpm none {0.0, "user"};
    EXPECT_EQ(calc::tempoOf(8.0, 0, "", &folder, false).from, "tags:folder");
    EXPECT_EQ(calc::tempoOf(8.0, 0, "", &folder, false).bpm, 95.0);
    EXPECT_EQ(calc::tempoOf(8.0, 0, "", &unnamed, false).from, "tags:?");
    EXPECT_EQ(calc::tempoOf(8.0, 120, "folder", &folder, false).from, "folder") << "the name wins";

    const MapTempo nothing = calc::tempoOf(8.0, 0, "", &none, false);
    EXPECT_EQ(nothing.from, "none");
    EXPECT_EQ(nothing.bars, 0);
    // This checks that whole is empty, not that it holds false: without bars there is no count to
    // judge.
    EXPECT_FALSE(nothing.whole);
    EXPECT_EQ(calc::tempoOf(8.0, 0, "", nullptr, false).from, "none");

    // The last argument marks a one-shot. Tempo and source are kept, but no bars are counted,
    // although 8.0 s at 128 BPM would make about 4.27 of them.
    const MapTempo oneShot = calc::tempoOf(8.0, 128, "filename", nullptr, true);
    EXPECT_EQ(oneShot.bpm, 128.0);
    EXPECT_EQ(oneShot.from, "filename");
    EXPECT_EQ(oneShot.bars, 0);
    EXPECT_EQ(oneShot.beats, 0);
    EXPECT_FALSE(oneShot.whole);
}

TEST(TempoReading, NotesAloneWeighTheKeyTheNotesSpell)
{
    const MapTempo tempo = calc::tempoOf(4.0, 120, "filename", nullptr, false);
    const Alone a = notesAlone(aMinorLine(), 4.0, tempo, false, false);
    EXPECT_EQ(a.beats, 8);
    ASSERT_TRUE(a.view);
    EXPECT_EQ(a.view->beats, 8.0);
    ASSERT_EQ(a.weights.size(), 72u);
    EXPECT_NEAR(sum(a.weights), 1.0, 1e-9);
    EXPECT_EQ(cands()[best(a.weights)].tonic, 9);
    EXPECT_EQ(cands()[best(a.weights)].mode, 1) << "A minor";

    const Alone poly = notesAlone(aMinorLine(), 4.0, tempo, true, false);
    EXPECT_NEAR(sum(poly.weights), 1.0, 1e-9);
    EXPECT_NE(poly.weights, a.weights) << "the chords per beat count for the roots";

    const Alone oneShot = notesAlone(aMinorLine(), 4.0, tempo, false, true);
    EXPECT_EQ(oneShot.beats, 0);
    EXPECT_FALSE(oneShot.view);
    EXPECT_EQ(oneShot.weights.size(), 72u) << "a one-shot is still weighed";

    EXPECT_TRUE(notesAlone({}, 4.0, tempo, false, false).weights.empty());
    // A note without length adds no weight, so a list of only such notes is answered like an empty
    // one.
    EXPECT_TRUE(notesAlone({note(1.0, 0.0, 60)}, 4.0, tempo, false, false).weights.empty());
}

TEST(TempoReading, OnePitchClassGoesToItsOwnKeys)
{
    // 57 and 69 are an octave apart and share pitch class 9 (57 % 12). Only the tonic is checked
    // below, since one pitch class does not tell major from minor.
    const Alone a = notesAlone({note(0.0, 2.0, 57), note(2.0, 2.0, 69)}, 4.0, MapTempo {}, false, false);
    EXPECT_EQ(a.beats, 0) << "no tempo, no grid";
    ASSERT_EQ(a.weights.size(), 72u);
    EXPECT_NEAR(sum(a.weights), 1.0, 1e-9);
    EXPECT_EQ(cands()[best(a.weights)].tonic, 9);
}

TEST(TempoReading, TheGridFollowsTheTempoWhenTheLengthIsOff)
{
    // 4.1 s at 120 BPM is not within 2 % of two bars: the grid is laid at the tempo.
    const MapTempo tempo = calc::tempoOf(4.1, 120, "filename", nullptr, false);
    const Alone a = notesAlone(aMinorLine(), 4.1, tempo, true, false);
    EXPECT_EQ(a.beats, 8);
    ASSERT_TRUE(a.view);
    EXPECT_EQ(a.view->beats, 8.0);
    // The view spreads the 4.1 s over 8 beats, so the second note, at 0.333 s, lands on beat 0.650
    // and not on the 0.667 that 120 BPM alone would give. Index 1 relies on the view keeping the
    // input order: sorted by start, the bass note at 0.0 would come before it.
    EXPECT_NEAR(a.view->notes[1].start, (4.0 / 12.0) * 8.0 / 4.1, 1e-12);
}

TEST(TempoReading, TheNamesShare)
{
    const MapTempo tempo = calc::tempoOf(4.0, 120, "filename", nullptr, false);
    const Alone a = notesAlone(aMinorLine(), 4.0, tempo, false, false);
    const double minor = nameShare(a.weights, NameKey {9, "minor", "filename"});
    const double major = nameShare(a.weights, NameKey {9, "major", "filename"});
    const double any = nameShare(a.weights, NameKey {9, "", "filename"});
    EXPECT_GT(minor, 0.5);
    EXPECT_NEAR(minor + major, any, 1e-12) << "no scale word sums both families";
    EXPECT_LT(nameShare(a.weights, NameKey {6, "minor", "filename"}), 0.1);
    EXPECT_EQ(nameShare({}, NameKey {9, "minor", "filename"}), 0.0);

    // notesGiveName takes seconds and BPM and does the tempo and weight steps itself, so it has to
    // agree with the share reached step by step above.
    EXPECT_NEAR(*calc::notesGiveName(aMinorLine(), 4.0, 120, false, NameKey {9, "minor", ""}), minor, 1e-12);
    // A tonic of -1 is no key, and the answer is an empty optional. Missing notes below are
    // answered the same way, whereas nameShare returns 0.0 for an empty weight list.
    EXPECT_FALSE(calc::notesGiveName(aMinorLine(), 4.0, 120, false, NameKey {-1, "minor", ""}));
    EXPECT_FALSE(calc::notesGiveName({}, 4.0, 120, false, NameKey {9, "minor", ""}));
}
