// Key and chords heard in a window of a hearing: stated keys taken over, heard keys among
// the scales holding the most notes (with the worked examples' confidences and the tie
// rules), chords per beat by the best path (changes, silent beats, basses, windows of whole
// beats), and how clearly the notes bear out a chord track.
#include "jorv/harmony/Heard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jorv::harmony;

namespace {

// A hearing in seconds holding each pitch for one second at once.
Hearing heldTogether(std::initializer_list<int> pitches)
{
    // The beats flag stays false, so times are seconds. Equal lengths and velocities give each
    // listed pitch the same weight, and a pitch class counts for more only when it is listed
    // again.
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    h.length = 1.0;
    for (const int p : pitches)
        h.notes.push_back({0.0, 1.0, p, 0.8f});
    return h;
}

// A played part in beats: each chord's pitches held over its beats.
struct Held {
    // Start and length are in beats. Entries may overlap, which the bass tests use to put a low
    // note under part of a held chord.
    double start;
    double length;
    std::vector<int> pitches;
};

Hearing inBeats(const std::vector<Held>& chords, double length)
{
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    h.beats = true;
    h.length = length;
    for (const Held& c : chords)
        for (const int p : c.pitches)
            h.notes.push_back({c.start, c.length, p, 0.8f});
    return h;
}

// Source 1 marks a stated key. The chord tests pass it in and expect to find it unchanged on the
// track.
const KeyEstimate kCMajor {0, 0, 1.0f, 1};

} // namespace

TEST(HeardKey, HearsTheKeyAmongTheFullestScales)
{
    struct Case {
        const char* what;
        Hearing hearing;
        int tonic;
        int minor;
        float confidence;
    };
    // C, E and G lie in the scales of C, F and G major alike, so counting notes can't settle the
    // key and the confidence stays low. The last case lists C, G and E twice, because the seven
    // notes alone would suit A minor as well as C major. Its confidence of -1 means that only the
    // range is checked.
    const Case cases[] = {
        {"C E G: E minor beats C major", heldTogether({60, 64, 67}), 4, 1, 0.34f},
        {"A C E", heldTogether({57, 60, 64}), 9, 1, 0.72f},
        {"a lone C", heldTogether({60}), 0, 1, 0.40f},
        {"all twelve alike: lowest tonic, major first", heldTogether({60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}),
            0, 0, 0.3f},
        {"C major scale", heldTogether({60, 62, 64, 65, 67, 69, 71, 60, 67, 64}), 0, 0, -1.0f},
    };
    for (const Case& c : cases) {
        const KeyEstimate key = keyOf(c.hearing, Region {}, KeyEstimate {});
        EXPECT_EQ(key.tonic, c.tonic) << c.what;
        EXPECT_EQ(key.minor, c.minor) << c.what;
        EXPECT_EQ(key.source, 3) << c.what;
        if (c.confidence >= 0.0f)
            EXPECT_NEAR(key.confidence, c.confidence, 0.01) << c.what;
        EXPECT_GE(key.confidence, 0.1f);
        EXPECT_LE(key.confidence, 0.8f);
    }
}

TEST(HeardKey, StatedKeysAreTakenOverAndEmptyWindowsHaveNoKey)
{
    const Hearing ceg = heldTogether({60, 64, 67});
    Region up11;
    up11.transpose = 11;
    for (const int source : {1, 2}) {
        // The tonic moves with the transposition and wraps: 2 + 11 = 13, which is 1. C is not in D
        // major, yet the sounding notes don't overrule a stated key, and its confidence stays as
        // given.
        const KeyEstimate stated = keyOf(ceg, up11, {2, 0, 0.5f, source});
        EXPECT_EQ(stated, (KeyEstimate {1, 0, 0.5f, source})) << "taken over, only moved";
    }
    for (const int source : {0, 3}) {
        // Sources 0 and 3 don't count as stated, so the hint is dropped and the notes decide: E is
        // 4, and 4 + 11 = 15 wraps to 3.
        const KeyEstimate heardKey = keyOf(ceg, up11, {2, 0, 0.5f, source});
        EXPECT_EQ(heardKey.tonic, 3) << "heard, transposed: E minor up 11 is D# minor";
        EXPECT_EQ(heardKey.source, 3);
    }
    EXPECT_EQ(keyOf(ceg, Region {}, {-1, 0, 0.5f, 1}).source, 3) << "a stated hint needs a tonic";

    EXPECT_EQ(keyOf(Hearing {}, Region {}, KeyEstimate {}), KeyEstimate {});
    Region late;
    // The start is a fraction of the hearing. With the length raised to 4 seconds the window opens
    // at 2, after the note has ended at 1; at the original length of 1 second the note would still
    // sound in it.
    late.from = 0.5;
    Hearing early = heldTogether({60});
    early.length = 4.0;
    EXPECT_EQ(keyOf(early, late, KeyEstimate {}), KeyEstimate {}) << "no notes in the window";
}

TEST(HeardChords, ReadsOneChordPerBeatAlongTheBestPath)
{
    // Both chords have their root lowest, so the bass is expected as -1, and four beats with the
    // same chord join into one span.
    const Hearing twoChords = inBeats({{0, 4, {48, 64, 67, 72}}, {4, 4, {43, 59, 62, 67}}}, 8);
    const ChordTrack t = heard(twoChords, Region {}, kCMajor);
    EXPECT_EQ(t.length, 8.0);
    EXPECT_EQ(t.key, kCMajor);
    const std::vector<ChordSpan> expected {{0, 4, 0, "M", -1}, {4, 4, 7, "M", -1}};
    EXPECT_EQ(t.spans, expected);

    // An inversion: E in the bass under C, E, G.
    const ChordTrack inverted = heard(inBeats({{0, 4, {40, 60, 64, 67}}}, 4), Region {}, kCMajor);
    ASSERT_EQ(inverted.spans.size(), 1u);
    // The lowest pitch, 40, is E, so the bass is class 4 while the root stays C.
    EXPECT_EQ(inverted.spans[0], (ChordSpan {0, 4, 0, "M", 4}));

    // A minor seventh and a power chord.
    const ChordTrack colours = heard(inBeats({{0, 4, {45, 57, 60, 64, 67}}, {4, 4, {40, 47, 52}}}, 8), Region {}, {});
    ASSERT_EQ(colours.spans.size(), 2u);
    EXPECT_EQ(colours.spans[0].root, 9);
    EXPECT_EQ(colours.spans[0].quality, "m7");
    EXPECT_EQ(colours.spans[1].root, 4);
    // E and B without a third can't be called major or minor, so the quality is the bare fifth.
    EXPECT_EQ(colours.spans[1].quality, "5");
    // Chords are read without a key too, and the unset key is handed on as it came.
    EXPECT_EQ(colours.key, KeyEstimate {});
}

TEST(HeardChords, SilentBeatsBecomeNoChord)
{
    const Hearing gap = inBeats({{0, 4, {48, 64, 67}}, {5, 3, {48, 64, 67}}}, 8);
    // The same chord on both sides of the silent beat stays two spans; joining them would hide the
    // gap.
    const std::vector<ChordSpan> expected {{0, 4, 0, "M", -1}, {4, 1, -1, "", -1}, {5, 3, 0, "M", -1}};
    EXPECT_EQ(heard(gap, Region {}, kCMajor).spans, expected);

    Region secondHalf;
    secondHalf.from = 0.5;
    const ChordTrack silent = heard(inBeats({{0, 4, {48, 64, 67}}}, 8), secondHalf, kCMajor);
    ASSERT_EQ(silent.spans.size(), 1u);
    // Times count from the start of the window, so the silent second half begins at 0 and not at
    // beat 4.
    EXPECT_EQ(silent.spans[0], (ChordSpan {0, 4, -1, "", -1}));
    EXPECT_EQ(silent.length, 4.0);
}

TEST(HeardChords, BassNeedsHalfTheBeats)
{
    // C major over four beats, a bass E under the first beats, and a bass G under a beat.
    const Hearing oneBeat = inBeats({{0, 4, {55, 60, 64}}, {0, 1, {40}}}, 4);
    // The lowest notes per beat are E, G, G, G. G has three of four beats, and since it is not the
    // root it is written as the bass.
    EXPECT_EQ(heard(oneBeat, Region {}, kCMajor).spans.at(0).bass, 7) << "G sounds lowest on three beats";
    const Hearing twoBeats = inBeats({{0, 4, {60, 64, 67}}, {0, 2, {40}}}, 4);
    EXPECT_EQ(heard(twoBeats, Region {}, kCMajor).spans.at(0).bass, -1) << "E and C tie: C, the root";
    const Hearing threeBeats = inBeats({{0, 4, {60, 64, 67}}, {0, 3, {40}}}, 4);
    EXPECT_EQ(heard(threeBeats, Region {}, kCMajor).spans.at(0).bass, 4);
    const Hearing scattered = inBeats({{0, 4, {60, 64, 67}}, {0, 1, {40}}, {1, 1, {43}}, {2, 1, {47}}}, 4);
    // E, G, B and C are each lowest on one beat, and half of four beats would be two.
    EXPECT_EQ(heard(scattered, Region {}, kCMajor).spans.at(0).bass, -1) << "no class sounds lowest on half the beats";

    struct Case {
        std::vector<std::int32_t> lowest;
        int first;
        int end;
        int bass;
    };
    // The list holds the lowest pitch of each beat, -1 for silence, and the range stops before
    // end. Silent beats still count in the total: one E in four beats is too little, two are
    // enough. In the fifth case the 47 lies before the range and has no say.
    const Case cases[] = {
        {{40, 40, -1, -1}, 0, 4, 4},
        {{40, -1, -1, -1}, 0, 4, -1},
        {{40, 43, 43, 52}, 0, 4, 4}, // E twice (40 and 52) against G twice: the lower class wins
        {{-1, -1}, 0, 2, -1},
        {{47, 40, 40}, 1, 3, 4},
        {{}, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::majorityBass(c.lowest, c.first, c.end), c.bass);
}

TEST(HeardChords, WindowsOfWholeBeatsOnly)
{
    const Hearing c = inBeats({{0, 8, {48, 64, 67}}}, 8);
    Region almostFour;
    // A hair under four beats still counts as four, so a rounding error in the window doesn't cost
    // a beat.
    almostFour.beats = 3.9999995;
    const ChordTrack four = heard(c, almostFour, kCMajor);
    ASSERT_EQ(four.spans.size(), 1u);
    EXPECT_DOUBLE_EQ(four.length, 3.9999995);
    EXPECT_DOUBLE_EQ(four.spans[0].length, 3.9999995) << "the last span reaches the window's end";

    Region short_;
    short_.beats = 0.9;
    // The stated key is dropped as well: the result equals a default track, not an empty one in C.
    EXPECT_EQ(heard(c, short_, kCMajor), ChordTrack {}) << "under one beat: nothing, default key";

    Hearing notTonal = c;
    notTonal.tonal = false;
    EXPECT_EQ(heard(notTonal, Region {}, kCMajor), ChordTrack {});

    // Heard audio in seconds needs a tempo: two seconds at 120 are four beats.
    Hearing audio = c;
    audio.beats = false;
    audio.length = 2.0;
    // The notes are cut to 2 seconds so that they end with the shortened hearing.
    for (NoteEvent& n : audio.notes)
        n.length = 2.0;
    EXPECT_EQ(heard(audio, Region {}, kCMajor), ChordTrack {});
    Region beatsOnly;
    beatsOnly.beats = 4;
    EXPECT_EQ(heard(audio, beatsOnly, kCMajor), ChordTrack {}) << "a length in beats is no tempo";
    Region at120;
    at120.bpm = 120;
    const ChordTrack timed = heard(audio, at120, kCMajor);
    // 2 seconds × 120 / 60 = 4 beats.
    EXPECT_EQ(timed.length, 4.0);
    ASSERT_EQ(timed.spans.size(), 1u);
    EXPECT_EQ(timed.spans[0].root, 0);
}

TEST(HeardChords, ConfidenceOfATrack)
{
    const Hearing c = inBeats({{0, 4, {48, 64, 67}}, {4, 4, {43, 59, 62}}}, 8);
    const ChordTrack right = heard(c, Region {}, kCMajor);
    EXPECT_FLOAT_EQ(chordConfidence(c, Region {}, right), 1.0f);

    ChordTrack wrong = right;
    wrong.spans[0].root = 9;
    wrong.spans[0].quality = "m";
    // A minor shares C and E with the chord that sounds, but those four beats still give nothing.
    // The G major half counts in full, so 4 of 8 beats leave 0.5.
    EXPECT_NEAR(chordConfidence(c, Region {}, wrong), 0.5f, 1e-6) << "the A minor half bears nothing out";

    ChordTrack unknownWord = right;
    unknownWord.spans[1].quality = "xyz"; // scored as the root alone
    EXPECT_LT(chordConfidence(c, Region {}, unknownWord), 1.0f);

    ChordTrack noChord;
    noChord.length = 8;
    // A track without any chord claims nothing that the notes could bear out, so it gets 0 rather
    // than full marks.
    noChord.spans = {{0, 8, -1, "", -1}};
    EXPECT_EQ(chordConfidence(c, Region {}, noChord), 0.0f);
    EXPECT_EQ(chordConfidence(c, Region {}, ChordTrack {}), 0.0f);

    Hearing notTonal = c;
    notTonal.tonal = false;
    EXPECT_EQ(chordConfidence(notTonal, Region {}, right), 0.0f);

    ChordTrack beyond = right; // spans past the window's beats are passed over
    // The window ends at beat 8, where this F chord starts. If it counted towards the total, the
    // result would fall below 1.
    beyond.spans.push_back({8, 4, 5, "M", -1});
    EXPECT_FLOAT_EQ(chordConfidence(c, Region {}, beyond), 1.0f);
}
