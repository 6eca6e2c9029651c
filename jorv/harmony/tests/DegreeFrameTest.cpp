// The degree code's frame and the reading of played notes as degree notes: where the tonic,
// roots and basses are placed, the tonic chord, the chord after a time, part lengths, and
// roleOf's rules (fixed without chords or past the chord's end, anticipation of the next
// chord, the bass role, approach notes, raised and lowered degrees, key-strict reading).
#include "jorv/harmony/DegreeFrame.h"

#include <gtest/gtest.h>

namespace jorv::harmony {
namespace {

KeyEstimate keyOf(int tonic, bool minor)
{
    KeyEstimate k;
    k.tonic = tonic;
    k.minor = minor ? 1 : 0;
    k.confidence = 1;
    k.source = 1;
    return k;
}

ChordTrack track(std::vector<ChordSpan> spans, double length, KeyEstimate key = keyOf(0, false))
{
    ChordTrack t;
    t.spans = std::move(spans);
    t.length = length;
    t.key = key;
    return t;
}

// C for a bar, then G for a bar, in C major.
ChordTrack cThenG()
{
    return track({{0, 4, 0, "M", -1}, {4, 4, 7, "M", -1}}, 8);
}

TEST(DegreeFrame, TonicPlacement)
{
    struct Case {
        int tonic;
        bool minor;
        int pc;
        int shift;
        const char* quality;
    };
    const Case cases[] = {
        {7, false, 7, -5, "M"},
        {5, false, 5, 5, "M"},
        {9, true, 9, -3, "m"},
        {-1, true, 0, 0, "M"}, // no key: C, and no minor tonic chord
        {18, false, 6, 6, "M"},
    };
    for (const Case& c : cases) {
        const ChordTrack t = track({}, 0, keyOf(c.tonic, c.minor));
        const Frame f(t, Role::melody, nullptr, nullptr);
        EXPECT_EQ(f.tonicPc, c.pc) << c.tonic;
        EXPECT_EQ(f.tonicShift, c.shift) << c.tonic;
        EXPECT_EQ(f.tonicChord, (ChordSpan {0, 4, c.pc, c.quality, -1})) << c.tonic;
        EXPECT_FALSE(f.hasChords);
        EXPECT_EQ(f.hand, -5);
        EXPECT_FALSE(f.handSet);
    }

    const ChordTrack g = track({}, 0, keyOf(7, false));
    const Frame chords(g, Role::chords, nullptr, nullptr);
    const Frame bass(g, Role::bass, nullptr, nullptr);
    EXPECT_EQ(chords.placed(7), -5);
    EXPECT_EQ(chords.placed(0), 0);
    EXPECT_EQ(chords.placed(6), 6) << "eleven above the tonic G at -5";
    EXPECT_EQ(bass.placed(6), -6) << "the bass sits at most six below the tonic";
    EXPECT_EQ(bass.bassSemi({0, 4, 2, "M", 6}), -6);
    EXPECT_EQ(bass.bassSemi({0, 4, 2, "M", -1}), -10) << "D below the tonic G";

    DegreePart withHand;
    withHand.hand = 3;
    const Frame handed(g, Role::chords, nullptr, &withHand);
    EXPECT_EQ(handed.hand, 3);
    EXPECT_TRUE(handed.handSet);
}

TEST(DegreeFrame, NextChord)
{
    const ChordTrack t = track({{0, 4, 0, "M", -1}, {4, 2, 7, "5", -1}, {6, 2, -1, "", -1}}, 8);
    const Frame f(t, Role::melody, nullptr, nullptr);
    EXPECT_EQ(f.next(1).root, 7);
    EXPECT_EQ(f.next(1).quality, "M") << "a power chord is read in the key";
    EXPECT_EQ(f.next(5), f.tonicChord) << "the next span has no chord";
    EXPECT_EQ(f.next(7).root, 0) << "the loop wraps";
    const ChordTrack empty = track({}, 8);
    EXPECT_EQ(
        Frame(empty, Role::melody, nullptr, nullptr).next(1), Frame(empty, Role::melody, nullptr, nullptr).tonicChord);
}

TEST(DegreeFrame, PartLength)
{
    struct Case {
        double length;
        std::vector<double> ends;
        double result;
    };
    const Case cases[] = {
        {0, {}, 4},
        {0, {4.0}, 4},
        {0, {4.5}, 8},
        {0, {200}, 128},
        {0, {64.0000000001}, 64},
        {0, {33}, 64},
        {6, {200}, 6},
        {-1, {9}, 16},
    };
    for (const Case& c : cases) {
        DegreePart part;
        part.length = c.length;
        for (double end : c.ends)
            part.notes.push_back({end - 1, 1, 0.8f, DegreeKind::degree, 1, 0, 0, true});
        EXPECT_EQ(partLength(part), c.result) << c.length;
    }
}

struct ReadCase {
    double start, length;
    int pitch;
    Role role;
    bool noAnticipation;
    DegreeKind kind;
    int value, octave, accidental;
};

void expectReads(const ChordTrack& t, const ReadCase& c, bool keyStrict = false, int scaleMode = -1)
{
    RenderOptions options;
    options.noAnticipation = c.noAnticipation;
    options.keyStrict = keyStrict;
    options.scaleMode = scaleMode;
    const Frame f(t, c.role, &options, nullptr);
    const DegreeNote d = roleOf(f, {c.start, c.length, c.pitch, 0.7f}, c.role);
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " at " << c.start << " for " << c.length);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.octave, c.octave);
    EXPECT_EQ(d.accidental, c.accidental);
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.length, c.length);
    EXPECT_FLOAT_EQ(d.velocity, 0.7f);
    EXPECT_FALSE(d.written);
}

TEST(DegreeFrame, ReadingPlayedNotes)
{
    const Role melody = Role::melody;
    const ReadCase cases[] = {
        {0, 1, 4, melody, false, DegreeKind::degree, 3, 0, 0},
        {0, 1, 16, melody, false, DegreeKind::degree, 3, 1, 0},
        {0, 1, -8, melody, false, DegreeKind::degree, 3, -1, 0},
        {0, 1, 0, melody, false, DegreeKind::degree, 1, 0, 0}, // the root is degree 1 ...
        {0, 1, 0, Role::bass, false, DegreeKind::bass, 1, 0, 0}, // ... and the bass in a bass part
        {4, 1, -5, Role::bass, false, DegreeKind::bass, 1, 0, 0}, // G placed below the tonic
        {4, 1, 7, Role::bass, false, DegreeKind::bass, 1, 1, 0},
        {0, 1, 2, melody, false, DegreeKind::degree, 2, 0, 0},
        // A tone of both chords' scales a quarter before the change, lasting past it: the next chord.
        {3.75, 1, 11, melody, false, DegreeKind::degree, 3, 0, 0},
        {3.75, 1, 11, melody, true, DegreeKind::fixed, 11, 0, 0},
        {3.4, 1, 11, melody, false, DegreeKind::fixed, 11, 0, 0},
        {3.75, 0.25, 11, melody, false, DegreeKind::degree, 7, 0, 0}, // ends with its chord
        // Outside C's scale: a semitone above the root, or below the next bass (G).
        {0, 1, 1, melody, false, DegreeKind::degree, 1, 0, 1},
        {0, 1, 6, melody, false, DegreeKind::approachBelow, 1, 0, 0},
        {0, 1, 18, melody, false, DegreeKind::approachBelow, 1, 1, 0},
        {0, 1, 8, melody, false, DegreeKind::approachAbove, 1, 0, 0},
        {0, 1, 3, melody, false, DegreeKind::degree, 2, 0, 1}, // raised before lowered: #2, not b3
        {0, 1, 10, melody, false, DegreeKind::degree, 6, 0, 1},
    };
    for (const ReadCase& c : cases)
        expectReads(cThenG(), c);

    // Lowered only where raising finds nothing: in C harmonic minor B flat lies between the
    // sixth (A flat) raised twice and the seventh (B) lowered.
    const ChordTrack cm = track({{0, 8, 0, "m", -1}}, 8, keyOf(0, true));
    expectReads(cm, {0, 1, 10, melody, false, DegreeKind::degree, 7, 0, -1}, false, 7);
    expectReads(cm, {0, 1, 11, melody, false, DegreeKind::degree, 7, 0, 0}, false, 7);
}

TEST(DegreeFrame, FixedWithoutAChord)
{
    // No chords: a fixed pitch from the tonic shift, whatever the key.
    expectReads(track({}, 0, keyOf(7, false)), {0, 1, 40, Role::melody, false, DegreeKind::fixed, 45, 0, 0});
    expectReads(track({}, 0, keyOf(-1, false)), {0, 1, 40, Role::melody, false, DegreeKind::fixed, 40, 0, 0});
    // A span without a chord, and a note outliving its chord.
    const ChordTrack gap = track({{0, 4, 0, "M", -1}, {4, 4, -1, "", -1}}, 8);
    expectReads(gap, {5, 1, 4, Role::melody, false, DegreeKind::fixed, 4, 0, 0});
    expectReads(cThenG(), {0, 6, 4, Role::melody, false, DegreeKind::fixed, 4, 0, 0});
    // Key-strict: a pitch neither in the key nor in the chord is kept as it is.
    expectReads(cThenG(), {0, 1, 3, Role::melody, false, DegreeKind::fixed, 3, 0, 0}, true);
    const ChordTrack c7 = track({{0, 8, 0, "7", -1}}, 8);
    expectReads(c7, {0, 1, 10, Role::melody, false, DegreeKind::degree, 7, 0, 0}, true);
}

} // namespace
} // namespace jorv::harmony
