// Chord scales, keys and chord names: which scale each chord lives in (hinted mode, the
// key's mode orders, the slot fill when nothing fits, the no-key order), the degrees of a
// chord, the chord sounding at a time on the looping timeline and in gaps, key membership
// and pitch sets, power chords read by the band, spelling with sharps or flats, chord tracks
// from written steps and the complexity figure the harmonizer ranks by.
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace jorv::harmony;
using jorv::library::ChordStep;

namespace {

// The second field is the minor flag, 0 here and 1 in minor() below. Both helpers give the last
// two fields the same values, so keys built this way differ by tonic and mode alone.
KeyEstimate major(int tonic)
{
    return {tonic, 0, 1.0f, 1};
}

KeyEstimate minor(int tonic)
{
    return {tonic, 1, 1.0f, 1};
}

// A default-built estimate has no tonic, yet its mode flag reads as minor, as the keyPcs check
// further down shows. Code that looks at the flag without first checking the tonic would take this
// for a minor key.
const KeyEstimate kNoKey {};

// Builds the expected membership table for keyPcs. The values index the array directly and are not
// wrapped, so they have to be 0-11; the order of the list doesn't matter.
std::array<bool, 12> pcs(std::initializer_list<int> list)
{
    std::array<bool, 12> out {};
    for (const int pc : list)
        out[static_cast<std::size_t>(pc)] = true;
    return out;
}

} // namespace

// The expected scales follow an order of preference: a hinted mode if it holds the chord's tones,
// then the modes tried for the key, then the key's own scale bent to fit the chord. Without a key
// the hint is skipped and a separate order applies.
TEST(ChordScale, PicksTheScaleEachChordLivesIn)
{
    struct Case {
        const char* what;
        int root;
        const char* quality;
        KeyEstimate key;
        // Mode index counted from the key's tonic, with -1 for no hint. The cases here and in the
        // keyPcs test use 1 for Dorian, 2 for Phrygian, 3 for Lydian and 8 for Phrygian dominant.
        int hint;
        // Semitones above the chord's root, not above the key's tonic. D minor in C major
        // therefore expects 0 2 3 5 7 9 10, which is the C major scale read from D.
        std::array<int, 7> scale;
    };
    // Slot fill, traced for E major in C major: C major read from E is 0 1 3 5 7 8 10, whose third
    // is G. The chord needs G#, so the 3 becomes 4 and the other six steps stay. With the Dorian
    // hint, D minor reads C Dorian from D, 0 1 3 5 7 8 10, which holds F and A and so is accepted;
    // the Lydian hint fails because C Lydian has F# where the chord has F.
    const Case cases[] = {
        {"C major, no key", 0, "M", kNoKey, -1, {0, 2, 4, 5, 7, 9, 11}},
        {"C minor, no key: Dorian before natural minor", 0, "m", kNoKey, -1, {0, 2, 3, 5, 7, 9, 10}},
        {"no key ignores the hint", 0, "m", kNoKey, 5, {0, 2, 3, 5, 7, 9, 10}},
        {"C dim, no key: Locrian", 0, "dim", kNoKey, -1, {0, 1, 3, 5, 6, 8, 10}},
        {"C aug-like unknown word, no key: the root alone fits major", 0, "aug", kNoKey, -1, {0, 2, 4, 5, 7, 9, 11}},
        {"D minor in C major", 2, "m", major(0), -1, {0, 2, 3, 5, 7, 9, 10}},
        {"E major in A minor: harmonic minor", 4, "M", minor(9), -1, {0, 1, 4, 5, 7, 8, 10}},
        {"F# major in C major: Locrian, the last mode", 6, "M", major(0), -1, {0, 2, 4, 6, 7, 9, 11}},
        {"E major in C major: slot fill", 4, "M", major(0), -1, {0, 1, 4, 5, 7, 8, 10}},
        {"D minor in C major, Lydian hint does not fit", 2, "m", major(0), 3, {0, 2, 3, 5, 7, 9, 10}},
        {"D minor in C major, Dorian hint fits", 2, "m", major(0), 1, {0, 1, 3, 5, 7, 8, 10}},
        {"E major in E minor, no hint: E major", 4, "M", minor(4), -1, {0, 2, 4, 5, 7, 9, 11}},
        {"E major in E minor, Phrygian hint falls to Phrygian dominant", 4, "M", minor(4), 2, {0, 1, 4, 5, 7, 8, 10}},
        {"G7 in C major: Mixolydian", 7, "7", major(0), -1, {0, 2, 4, 5, 7, 9, 10}},
        {"negative root wraps", -5, "7", major(0), -1, {0, 2, 4, 5, 7, 9, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::chordScale(c.root, c.quality, c.key, c.hint), c.scale) << c.what;
}

// A sweep over 13 tonics, two modes, 12 roots, 19 quality words and three hints. It guards the
// slot fill above all: replacing a step with a chord tone must not make two degrees equal or put
// them out of order.
TEST(ChordScale, EveryScaleRisesStrictlyFromTheRoot)
{
    const char* words[] = {"M", "m", "5", "7", "M7", "m7", "m9", "9", "M9", "add9", "madd9", "sus2", "sus4", "dim", "m6",
        "6", "m7b5", "1", ""};
    // Tonic -1 runs the no-key path with both mode flags, so neither flag may upset it.
    for (int tonic = -1; tonic < 12; ++tonic)
        for (const int isMinor : {0, 1})
            for (int root = 0; root < 12; ++root)
                for (const char* q : words)
                    for (const int hint : {-1, 2, 8}) {
                        const auto s = detail::chordScale(root, q, {tonic, isMinor, 1.0f, 1}, hint);
                        EXPECT_EQ(s[0], 0);
                        // Strictly rising steps from 0 to at most 11 mean seven different degrees
                        // within one octave. The ASSERT forms end the test at the first bad scale,
                        // so one fault doesn't print thousands of failures.
                        for (std::size_t i = 1; i < 7; ++i)
                            ASSERT_GT(s[i], s[i - 1]) << root << q << " in " << tonic << "/" << isMinor;
                        ASSERT_LE(s[6], 11);
                    }
}

// The chord's quality is consulted before the scale, and the scale fills in what the chord leaves
// open. "5" has no third, so degree 3 over Dorian gives the scale's 3, while "sus4" puts its
// fourth in that place and gives 5. Degrees outside 1-7 give 0, the root.
TEST(ChordScale, DegreesTakeTheChordsOwnTonesFirst)
{
    const std::array<int, 7> ionian {0, 2, 4, 5, 7, 9, 11};
    const std::array<int, 7> dorian {0, 2, 3, 5, 7, 9, 10};
    struct Case {
        int degree;
        const char* quality;
        std::array<int, 7> scale;
        int semitones;
    };
    const Case cases[] = {
        {1, "m7", dorian, 0},
        {3, "sus4", ionian, 5},
        {3, "sus2", ionian, 2},
        {3, "m", ionian, 3}, // the chord's third beats the scale's
        {3, "M", dorian, 4},
        {3, "5", dorian, 3},
        {5, "dim", ionian, 6},
        {5, "M", ionian, 7},
        {5, "1", dorian, 7},
        {7, "M7", dorian, 11},
        {7, "m7", ionian, 10},
        {7, "M", dorian, 10},
        {2, "m", dorian, 2},
        {4, "M", ionian, 5},
        {6, "m", dorian, 9},
        {0, "M", ionian, 0},
        {8, "M", ionian, 0},
        {-3, "M", ionian, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::degreeInterval(c.degree, c.quality, c.scale), c.semitones) << c.degree << c.quality;
}

TEST(ChordScale, ColourTiers)
{
    for (const char* w : {"7", "6", "M7", "m7", "m6", "m7b5"})
        EXPECT_EQ(detail::tierOf(w), 1) << w;
    for (const char* w : {"9", "M9", "m9", "add9", "madd9"})
        EXPECT_EQ(detail::tierOf(w), 2) << w;
    // Suspensions count as plain, as do words outside the vocabulary: "maj7" is a display
    // spelling, and the quality word for that chord is "M7".
    for (const char* w : {"M", "m", "5", "sus2", "sus4", "dim", "1", "", "maj7"})
        EXPECT_EQ(detail::tierOf(w), 0) << w;
}

// Times are folded into one loop for the look-up, and the result is shifted back to the cycle
// asked about. For 21.5 on an 8-beat loop the folded time is 5.5, inside the span 4-8; the cycle
// starts at 16, so the hit is 20-24. Negative times fold the same way, -1 landing at 7 in the
// cycle that starts at -8.
TEST(ChordScale, SpanAtFollowsTheLoopAndFillsGaps)
{
    ChordTrack two;
    two.length = 8;
    two.spans = {{0, 4, 0, "M", -1}, {4, 4, 7, "M", -1}};
    ChordTrack gap;
    gap.length = 8;
    gap.spans = {{0, 2, 0, "M", -1}, {4, 2, 7, "M", -1}};
    struct Case {
        const ChordTrack* track;
        double time;
        int root;
        double start;
        double end;
    };
    // The time just short of 4 must already read as the second span, so rounding error in a
    // caller's clock can't bring back the chord that has just ended.
    const Case cases[] = {
        {&two, 0.0, 0, 0.0, 4.0},
        {&two, 4.0, 7, 4.0, 8.0}, // a boundary belongs to the later span
        {&two, 3.9999999999, 7, 4.0, 8.0},
        {&two, 9.0, 0, 8.0, 12.0}, // a later cycle
        {&two, 21.5, 7, 20.0, 24.0},
        {&two, -1.0, 7, -4.0, 0.0},
        {&gap, 3.0, 0, 0.0, 4.0}, // in a gap the end is the next span's start
        {&gap, 11.0, 0, 8.0, 12.0},
        {&gap, 7.0, 7, 4.0, 8.0}, // a gap at the loop's end ends with the loop
    };
    for (const Case& c : cases) {
        const detail::SpanHit hit = detail::spanAt(*c.track, c.time);
        // This has to be an ASSERT, since the next line dereferences the span.
        ASSERT_NE(hit.span, nullptr) << c.time;
        EXPECT_EQ(hit.span->root, c.root) << c.time;
        EXPECT_DOUBLE_EQ(hit.start, c.start) << c.time;
        EXPECT_DOUBLE_EQ(hit.end, c.end) << c.time;
    }
    const ChordTrack noLength {0.0, two.spans, {}};
    const ChordTrack noSpans {8.0, {}, {}};
    // A track without length or without spans gives a null span and one stretch from 0 to 1e18.
    // Callers must check the pointer before reading a chord from the hit.
    for (const ChordTrack* t : {&noLength, &noSpans}) {
        const detail::SpanHit hit = detail::spanAt(*t, 1.0);
        EXPECT_EQ(hit.span, nullptr);
        EXPECT_EQ(hit.start, 0.0);
        EXPECT_EQ(hit.end, 1e18);
    }
}

// A chord is in key when its tones all belong to the scale, sevenths included: G7 fits C major
// through its F, while GM7 fails on F#.
TEST(ChordScale, KeyMembershipAndKeyPitchSets)
{
    EXPECT_TRUE(detail::inKey(0, "M", major(0)));
    EXPECT_TRUE(detail::inKey(7, "7", major(0)));
    EXPECT_FALSE(detail::inKey(2, "M", major(0)));
    EXPECT_FALSE(detail::inKey(7, "M7", major(0)));
    EXPECT_TRUE(detail::inKey(10, "M", minor(2))) << "Bb in D minor";
    EXPECT_TRUE(detail::inKey(11, "dim", major(0)));
    EXPECT_TRUE(detail::inKey(1, "M", kNoKey)) << "anything is in no key";
    EXPECT_TRUE(detail::inKey(-3, "m", major(0))) << "A minor, the root wrapped";

    EXPECT_EQ(detail::keyPcs(major(0), -1), pcs({0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(detail::keyPcs(minor(9), -1), pcs({9, 11, 0, 2, 4, 5, 7}));
    EXPECT_EQ(detail::keyPcs(kNoKey, -1), pcs({0, 2, 3, 5, 7, 8, 10})) << "no tonic: C, minor by the default flag";
    EXPECT_EQ(detail::keyPcs(major(0), 3), pcs({0, 2, 4, 6, 7, 9, 11}));
    // Hint 8 on D gives the steps 0 1 4 5 7 8 10 from the tonic, so the hint replaces the key's
    // own major scale instead of adding to it.
    EXPECT_EQ(detail::keyPcs(major(2), 8), pcs({2, 3, 6, 7, 9, 10, 0}));
    EXPECT_EQ(detail::keyPcs(major(0), 9), detail::keyPcs(major(0), -1)) << "an unusable hint";
}

// A power chord gains a third only if the key holds both its root and its perfect fifth; the key's
// own third above the root then decides between "M" and "m". Eb5 in C minor has Eb and Bb in key
// and G as its third, so it becomes "M". The quality has to match "5" exactly, which is why "5 "
// passes through unchanged.
TEST(ChordScale, BandChordReadsPowerChordsInTheKey)
{
    struct Case {
        ChordSpan span;
        KeyEstimate key;
        const char* quality;
    };
    const Case cases[] = {
        {{1, 2, 7, "5", 11}, major(0), "M"}, // G5 in C major
        {{0, 4, 9, "5", -1}, major(0), "m"},
        {{0, 4, 11, "5", -1}, major(0), "5"}, // the seventh degree's fifth is diminished
        {{0, 4, 4, "5", -1}, minor(0), "5"}, // E is no degree of C minor
        {{0, 4, 2, "5", -1}, minor(0), "5"}, // D's fifth in C minor is Ab
        {{0, 4, 3, "5", -1}, minor(0), "M"},
        {{0, 4, 7, "5", -1}, minor(0), "m"},
        {{0, 4, 7, "M", -1}, major(0), "M"},
        {{0, 4, 7, "5", -1}, kNoKey, "5"},
        {{0, 4, -1, "5", -1}, major(0), "5"},
        {{0, 4, 7, "5 ", -1}, major(0), "5 "},
    };
    for (const Case& c : cases) {
        // Nothing but the quality may change. Timing, root and bass must survive, so the result
        // can stand in for the original span.
        const ChordSpan band = bandChord(c.span, c.key);
        EXPECT_EQ(band.quality, c.quality) << c.span.root << c.span.quality;
        EXPECT_EQ(band.start, c.span.start);
        EXPECT_EQ(band.length, c.span.length);
        EXPECT_EQ(band.root, c.span.root);
        EXPECT_EQ(band.bass, c.span.bass);
    }
}

// The spelling depends on tonic and mode together: pitch class 1 is Db as a major key but C# as a
// minor one, and 8 is Ab major but G# minor.
TEST(ChordNames, SpellKeysWithSharpsOrFlats)
{
    const char* majors[] = {"C major", "Db major", "D major", "Eb major", "E major", "F major", "Gb major", "G major",
        "Ab major", "A major", "Bb major", "B major"};
    const char* minors[] = {"C minor", "C# minor", "D minor", "Eb minor", "E minor", "F minor", "F# minor", "G minor",
        "G# minor", "A minor", "Bb minor", "B minor"};
    for (int t = 0; t < 12; ++t) {
        EXPECT_EQ(keyName(major(t)), majors[t]);
        EXPECT_EQ(keyName(minor(t)), minors[t]);
    }
    EXPECT_EQ(keyName(kNoKey), "");
    EXPECT_FALSE(keyUsesFlats(kNoKey));
    // With no tonic the answer is sharps whatever the mode flag says; this repeats the check above
    // with the flag set to major.
    EXPECT_FALSE(keyUsesFlats({-1, 0, 0.0f, 0}));
    EXPECT_EQ(pitchName(-2, true), "Bb");
    EXPECT_EQ(pitchName(13, false), "C#");
}

// The key picks the spelling of root and bass, and some quality words are rewritten for display:
// "M" disappears and "M7" becomes "maj7". A negative root gives N.C. even when the span carries a
// bass.
TEST(ChordNames, NamesChordsInTheirKey)
{
    struct Case {
        ChordSpan span;
        KeyEstimate key;
        const char* name;
    };
    const Case cases[] = {
        {{0, 4, 5, "M", -1}, major(5), "F"},
        {{0, 4, 7, "m7", -1}, major(5), "Gm7"},
        {{0, 4, 10, "M7", -1}, major(5), "Bbmaj7"},
        {{0, 4, 0, "7", 4}, major(5), "C7/E"},
        {{0, 4, 6, "m", 1}, major(9), "F#m/C#"},
        {{0, 4, 2, "M9", -1}, major(9), "Dmaj9"},
        {{0, 4, 4, "5", -1}, major(9), "E5"},
        {{0, 4, 1, "m", -1}, minor(10), "Dbm"},
        {{0, 4, 1, "m", -1}, minor(9), "C#m"},
        {{0, 4, 8, "M", -1}, major(4), "G#"},
        {{0, 4, 10, "sus4", -1}, kNoKey, "A#sus4"},
        {{0, 4, 0, "M", 0}, major(0), "C"}, // a bass equal to the root adds nothing
        {{0, 4, 0, "M", 12}, major(0), "C"},
        {{0, 4, -1, "M", 4}, major(0), "N.C."},
        {{0, 4, 0, "", -1}, major(0), "C"},
        {{0, 4, 0, "m7b5", -1}, major(0), "Cm7b5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chordName(c.span, c.key), c.name);
}

TEST(ChordTrackOf, BuildsTracksFromWrittenSteps)
{
    const ChordTrack empty = trackOf({}, major(0));
    EXPECT_EQ(empty.length, 0.0);
    EXPECT_TRUE(empty.spans.empty());
    EXPECT_EQ(empty.key, major(0));

    // Each step holds an offset from the tonic, a quality word, a length in beats and a bass
    // offset, or -1 for no bass. An empty word asks for the triad the key has on that degree.
    const std::vector<ChordStep> steps {
        {0, "", 4, -1},
        {7, "7", 2, 11},
        {9, "", 2, 9}, // a bass equal to the root is no bass
        {0, "m", 0, -1}, // no length: skipped
        {11, "", 2, -1},
        {10, "", 2, -1},
        {-3, "", -4, -1},
        {-7, "", 4, -1},
    };
    // In D major the step {7, "7", 2, 11} becomes root 9 and bass 13, wrapped to 1. Steps of zero
    // or negative length take no time, so the next span starts where the last kept one ended and
    // the total is 4+2+2+2+2+4 = 16.
    const ChordTrack c = trackOf(steps, major(2));
    EXPECT_EQ(c.length, 16.0);
    const std::vector<ChordSpan> expected {
        {0, 4, 2, "M", -1},
        {4, 2, 9, "7", 1},
        {6, 2, 11, "m", -1},
        {8, 2, 1, "dim", -1},
        {10, 2, 0, "M", -1}, // C is in no triad of D major: "M"
        {12, 4, 7, "M", -1},
    };
    EXPECT_EQ(c.spans, expected);

    // Without a tonic the offsets count from C, so the step at 9 keeps root 9.
    const ChordTrack noKey = trackOf(steps, kNoKey);
    EXPECT_EQ(noKey.spans[2].root, 9);
    for (const ChordSpan& s : noKey.spans)
        if (s.quality != "7")
            EXPECT_EQ(s.quality, "M") << "without a key every empty word is major";

    const ChordTrack inMinor = trackOf({{0, "", 4, -1}, {3, "", 4, -1}, {2, "", 4, -1}}, minor(9));
    EXPECT_EQ(inMinor.spans[0].quality, "m");
    EXPECT_EQ(inMinor.spans[1].quality, "M");
    EXPECT_EQ(inMinor.spans[2].quality, "dim");
}

// The expected figures add separate costs. C and Bb cost 0.25 for the second chord and 0.5 for
// half the time out of key, 0.75 in all. G7 and CM9 cost the same 0.25 plus 1.5, the mean of their
// colour tiers 1 and 2. Halving the chord lengths of C G Am F adds 0.5.
TEST(ChordTrackOf, ComplexityOfTracks)
{
    const auto track = [](std::vector<ChordStep> steps, KeyEstimate key) { return trackOf(steps, key); };
    struct Case {
        const char* what;
        ChordTrack track;
        float complexity;
    };
    const Case cases[] = {
        {"C G Am F, a bar each", track({{0, "", 4, -1}, {7, "", 4, -1}, {9, "", 4, -1}, {5, "", 4, -1}}, major(0)),
            0.75f},
        {"C G Am F, two beats each", track({{0, "", 2, -1}, {7, "", 2, -1}, {9, "", 2, -1}, {5, "", 2, -1}}, major(0)),
            1.25f},
        {"one chord", track({{0, "M", 16, -1}}, major(0)), 0.0f},
        {"C and Bb: half the time out of key", track({{0, "M", 4, -1}, {10, "M", 4, -1}}, major(0)), 0.75f},
        {"G7 and Cmaj9 colour", track({{7, "7", 4, -1}, {0, "M9", 4, -1}}, major(0)), 0.25f + 1.5f},
        {"G5 reads as G in C", track({{7, "5", 4, -1}, {0, "M", 4, -1}}, major(0)), 0.25f},
        {"B5 has no perfect fifth in C: out of key", track({{11, "5", 4, -1}}, major(0)), 1.0f},
        {"a bass makes another chord", track({{0, "M", 4, -1}, {0, "M", 4, 4}}, major(0)), 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(complexityOf(c.track), c.complexity, 1e-6) << c.what;

    // Spans without a chord cost nothing, and an empty track must give exactly 0; a division by
    // its zero length would yield NaN and fail the comparison.
    ChordTrack nc;
    nc.length = 8;
    nc.spans = {{0, 4, -1, "", -1}, {4, 4, -1, "", -1}};
    EXPECT_EQ(complexityOf(nc), 0.0f);
    EXPECT_EQ(complexityOf(ChordTrack {}), 0.0f);
}
