// The degree grid text: every piece form and its limits, accents, holds, stacks with and
// without stacking, plain pitches and chords read as the degree notes they are over the
// chord track, the clean flag for everything that is lost, the bound on very long replies
// and on octave marks, and the writer, which reads back to the same notes.
#include "jorv/harmony/DegreeGrid.h"

#include <gtest/gtest.h>

#include <string>

namespace jorv::harmony {
namespace {

// Checks the text form of a degree part in both directions, parsing and writing. Sixteen steps
// make a bar of 4 beats, so one step lasts 0.25 beats, and the usual input is read for the melody
// role over a single C major bar in C. Tokens under test are filled up with rests to a whole bar,
// because a partial bar clears the clean flag by itself and would hide what the token did. The
// writer is checked by its exact text and by parsing its output again.
ChordTrack cMajorBar()
{
    ChordTrack t;
    t.length = 4;
    t.spans = {{0, 4, 0, "M", -1}};
    t.key.tonic = 0;
    t.key.minor = 0;
    return t;
}

// The caller states how many steps the text already holds; nothing is counted here. A stack such
// as "@1+@3" is one step, and a wrong count would leave a part that is not whole bars and so not
// clean.
std::string padded(std::string text, int tokens, int steps = 16)
{
    for (int i = tokens; i < steps; ++i)
        text += " .";
    return text;
}

std::string repeated(const char* token, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? " " : "") + std::string(token);
    return s;
}

// The default allows stacks, so a test about single notes has to pass false.
DegreePart read(const std::string& text, bool stack = true)
{
    return parseDegreeGrid(text, cMajorBar(), Role::melody, stack);
}

TEST(DegreeGrid, StepsHoldsAndRests)
{
    // Step 4 is beat 1, where @5 starts. The two rests end it after one step, so the later holds
    // have no open note to lengthen.
    const DegreePart p = read(padded("@1 - - - @5 . . - -", 9));
    EXPECT_TRUE(p.clean);
    EXPECT_EQ(p.length, 4);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].kind, DegreeKind::degree);
    EXPECT_EQ(p.notes[0].value, 1);
    EXPECT_EQ(p.notes[0].start, 0);
    EXPECT_EQ(p.notes[0].length, 1);
    EXPECT_EQ(p.notes[1].value, 5);
    EXPECT_EQ(p.notes[1].start, 1);
    EXPECT_EQ(p.notes[1].length, 0.25) << "a hold after a rest holds nothing";
    EXPECT_FLOAT_EQ(p.notes[0].velocity, 0.8f);
    EXPECT_TRUE(p.notes[0].written);

    // Bar lines and line ends only separate.
    EXPECT_EQ(read("@1 - | - -\r\n" + repeated(".", 12)).notes[0].length, 1.0);
    // A hold after a dropped token holds nothing either.
    const DegreePart dropped = read(padded("@1 @0 -", 3));
    // If the hold reached back over the dropped @0, the first note would last 0.5.
    EXPECT_EQ(dropped.notes[0].length, 0.25);
    EXPECT_FALSE(dropped.clean);
}

TEST(DegreeGrid, PieceForms)
{
    struct Case {
        const char* token;
        DegreeKind kind;
        int value, octave;
    };
    // Degrees above 7 are folded into 1 to 7 plus an octave, and marks add to that: @10 is degree
    // 3 one octave up, and its comma brings the octave back to 0. Fixed pitches and chord tones
    // are not folded, so #8 keeps value 8. The octave stops at 10 either way, also when part of it
    // comes from the number, as in @8.
    const Case cases[] = {
        {"@1", DegreeKind::degree, 1, 0},
        {"@7", DegreeKind::degree, 7, 0},
        {"@8", DegreeKind::degree, 1, 1},
        {"@1'", DegreeKind::degree, 1, 1},
        {"@10,", DegreeKind::degree, 3, 0},
        {"@14", DegreeKind::degree, 7, 1},
        {"@0003", DegreeKind::degree, 3, 0},
        {"@B", DegreeKind::bass, 1, 0},
        {"@B,,", DegreeKind::bass, 1, -2},
        {"@>", DegreeKind::approachBelow, 1, 0},
        {"@<'", DegreeKind::approachAbove, 1, 1},
        {"@", DegreeKind::hand, 1, 0},
        {"@',", DegreeKind::hand, 1, 0},
        {"@c", DegreeKind::colour, 1, 0},
        {"@p'", DegreeKind::passing, 1, 1},
        {"=7", DegreeKind::fixed, 7, 0},
        {"=-5,", DegreeKind::fixed, -5, -1},
        {"=-999", DegreeKind::fixed, -999, 0},
        {"#1", DegreeKind::chordTone, 1, 0},
        {"#8''", DegreeKind::chordTone, 8, 2},
        {"@1''''''''''''''''", DegreeKind::degree, 1, 10}, // octave marks saturate
        {"@8''''''''''''", DegreeKind::degree, 1, 10},
        {"=1,,,,,,,,,,,,,,", DegreeKind::fixed, 1, -10},
    };
    for (const Case& c : cases) {
        const DegreePart p = read(padded(c.token, 1));
        // A fatal check, since the lines below index the first note.
        ASSERT_EQ(p.notes.size(), 1u) << c.token;
        EXPECT_TRUE(p.clean) << c.token;
        EXPECT_EQ(p.notes[0].kind, c.kind) << c.token;
        EXPECT_EQ(p.notes[0].value, c.value) << c.token;
        EXPECT_EQ(p.notes[0].octave, c.octave) << c.token;
        EXPECT_EQ(p.notes[0].accidental, 0) << c.token;
    }
}

TEST(DegreeGrid, BadTokensAreDroppedAlone)
{
    // The list holds numbers just outside each range (@15, #9), signs without a number, trailing
    // characters, marks with no note, and stacks with an empty piece. One bad piece costs the
    // whole token: @1++@3 leaves neither note.
    const char* bad[] = {"@15", "@0", "@-3", "@b", "@x", "@1x", "@12345", "=", "#", "#0", "#9", "=12345", "=-", "=5x",
        "--", "..", "!", "~", "-!", "+@1", "@1++@3", "@1+", "x", "12345", "0'", "0.5", "@B'x"};
    for (const char* token : bad) {
        // The bad token sits between two good ones to show that it still takes up its step: @3 is
        // the third step and must start at 0.5, not move forward to 0.25.
        const DegreePart p = read(padded(std::string("@1 ") + token + " @3", 3));
        EXPECT_FALSE(p.clean) << token;
        ASSERT_EQ(p.notes.size(), 2u) << token << ": the other steps keep their notes";
        EXPECT_EQ(p.notes[1].start, 0.5) << token;
    }
}

TEST(DegreeGrid, StacksAndAccents)
{
    // The accent is written once, after the last piece, and applies to the whole stack. Unmarked
    // notes get 0.8, "!" gives 1.0 and "~" gives 0.5.
    const DegreePart stacked = read(padded("@1+@3+@5!", 1));
    ASSERT_EQ(stacked.notes.size(), 3u);
    for (const DegreeNote& n : stacked.notes) {
        EXPECT_EQ(n.start, 0);
        EXPECT_FLOAT_EQ(n.velocity, 1.0f);
    }
    // With stacking off, the pieces after the first are not even checked, which is why @1++@3 is
    // clean here although it is a bad token with stacking on.
    const DegreePart single = read(padded("@1+@3+@5!", 1), false);
    ASSERT_EQ(single.notes.size(), 1u);
    EXPECT_EQ(single.notes[0].value, 1);
    EXPECT_TRUE(single.clean) << "ignored stack pieces lose nothing";
    EXPECT_TRUE(read(padded("@1++@3", 1), false).clean) << "only the first piece is read";
    EXPECT_FALSE(read(padded("+@1", 1), false).clean) << "a leading + is always bad";
    EXPECT_FLOAT_EQ(read(padded("@1~", 1)).notes[0].velocity, 0.5f);

    // Written pieces come first, then the played pitches, each in piece order.
    const DegreePart mixed = read(padded("7+@B+0", 1));
    // The bass piece moves to the front although it is written second. The played pitches 7 and 0
    // follow in their own order as degrees 5 and 1 of C.
    ASSERT_EQ(mixed.notes.size(), 3u);
    EXPECT_EQ(mixed.notes[0].kind, DegreeKind::bass);
    EXPECT_EQ(mixed.notes[1].value, 5);
    EXPECT_EQ(mixed.notes[2].value, 1);
}

TEST(DegreeGrid, PlainPitchesAreReadAgainstTheChord)
{
    // M7 over 0 gives the pitches 0, 4, 7 and 11, which over C are the degrees 1, 3, 5 and 7.
    const DegreePart chord = read(padded("0:M7", 1));
    ASSERT_EQ(chord.notes.size(), 4u);
    const int degrees[] = {1, 3, 5, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chord.notes[static_cast<std::size_t>(i)].kind, DegreeKind::degree);
        EXPECT_EQ(chord.notes[static_cast<std::size_t>(i)].value, degrees[i]);
        EXPECT_FALSE(chord.notes[static_cast<std::size_t>(i)].written) << "read from a pitch";
    }
    EXPECT_TRUE(chord.clean);
    EXPECT_EQ(read(padded("0:M7", 1), false).notes.size(), 1u);

    // An unknown quality costs the clean flag but not the note.
    const DegreePart unknown = read(padded("0:xyz", 1));
    ASSERT_EQ(unknown.notes.size(), 1u);
    EXPECT_FALSE(unknown.clean);
    EXPECT_TRUE(read(padded("0:", 1)).clean) << "an empty quality is no quality";

    // "=" pitches stay fixed, plain ones become degrees.
    EXPECT_EQ(read(padded("=4", 1)).notes[0].kind, DegreeKind::fixed);
    EXPECT_EQ(read(padded("4", 1)).notes[0].kind, DegreeKind::degree);

    // Plain pitches are measured from the key's tonic placed nearest C (G: -5).
    ChordTrack g = cMajorBar();
    // Tonic 7 lies nearer to C as -5, so plain 0 means -5, the G root, and plain 4 means -1, the B
    // that is its third. In the bass role the root comes back as the bass kind rather than as
    // degree 1.
    g.key.tonic = 7;
    g.spans[0].root = 7;
    const DegreePart inG = parseDegreeGrid(padded("0 - 4", 3), g, Role::bass, true);
    ASSERT_EQ(inG.notes.size(), 2u);
    EXPECT_EQ(inG.notes[0].kind, DegreeKind::bass);
    EXPECT_EQ(inG.notes[0].length, 0.5) << "holds lengthen played pitches before they are read";
    EXPECT_EQ(inG.notes[1].value, 3);
}

TEST(DegreeGrid, LengthsAndTheCleanFlag)
{
    struct Case {
        int tokens;
        double length;
        bool clean;
    };
    // The length is rounded up to whole bars: 17 steps take two bars, 15 take one, and both lose
    // the flag. Whole bars are not enough to be clean, as 3, 9 and 32 bars show; of these lengths
    // only 1, 2, 4 and 8 bars pass. Steps past 512 are dropped, which caps the length at 128
    // beats.
    const Case cases[] = {
        {16, 4, true},
        {32, 8, true},
        {64, 16, true},
        {128, 32, true},
        {17, 8, false},
        {48, 12, false},
        {144, 36, false},
        {15, 4, false},
        {512, 128, false},
        {600, 128, false},
        {20000, 128, false},
    };
    for (const Case& c : cases) {
        const DegreePart p = read(repeated("@1", c.tokens));
        EXPECT_EQ(p.length, c.length) << c.tokens;
        EXPECT_EQ(p.clean, c.clean) << c.tokens;
        EXPECT_EQ(p.notes.size(), static_cast<std::size_t>(std::min(c.tokens, 512))) << c.tokens;
    }
    const DegreePart empty = read("");
    EXPECT_TRUE(empty.notes.empty());
    EXPECT_EQ(empty.length, 0);
    EXPECT_TRUE(empty.clean);
    // Separators alone make no step, so not even one bar is opened.
    EXPECT_EQ(read(" | \n|").length, 0);
}

TEST(DegreeGrid, Writing)
{
    struct Case {
        const char* token;
        const char* written;
    };
    // The writer picks one spelling for each note: one octave up becomes a number from 8 to 14,
    // and further octaves stay as marks. A fixed pitch takes its octave into the number, -5 - 12 =
    // -17. Where that leaves the range it is clamped: 9999 + 12 is written as 9999, and -999 - 12
    // as -999.
    const Case cases[] = {
        {"@8", "@8"},
        {"@1'", "@8"},
        {"@1''", "@1''"},
        {"@3,", "@3,"},
        {"=-5,", "=-17"},
        {"=9999'", "=9999"}, // written numbers saturate at what a piece can hold, as marks do
        {"=-999,", "=-999"},
        {"@B'", "@B'"},
        {"@", "@"},
        {"@c,,", "@c,,"},
        {"#4'", "#4'"},
        {"@1+@3+@5!", "@1+@3+@5!"},
        {"@2~", "@2~"},
    };
    for (const Case& c : cases) {
        const std::string text = formatDegreeGrid(read(padded(c.token, 1)));
        EXPECT_EQ(text.substr(0, text.find(' ')), c.written) << c.token;
    }

    DegreePart eight;
    eight.length = 8;
    // The second note starts at step 14 and lasts four steps, so its last two holds fall after the
    // bar line. Its pitch is 2 + 12 = 14, and 0.95 is loud enough to be written as "!".
    eight.notes = {{0, 1, 0.95f, DegreeKind::degree, 1, 0, 0, true}, {3.5, 1, 0.8f, DegreeKind::fixed, 2, 1, 0, true}};
    const std::string text = formatDegreeGrid(eight);
    EXPECT_EQ(text, "@1! - - - . . . . . . . . . . =14 - | - - . . . . . . . . . . . . . .");

    // Written and read again: same kinds, starts, lengths and accents.
    const std::string grid = padded("@1 - @3~ @5+@B! . #2 - - =-5 @c @p @> @< @ @10 @3''", 16);
    // The fixed pitch carries no octave mark here, because folding it would make the two parts
    // unequal.
    const DegreePart once = read(grid);
    const DegreePart twice = read(formatDegreeGrid(once));
    EXPECT_EQ(twice, once) << formatDegreeGrid(once);
    // A fixed pitch comes back with its octave folded into its value.
    const DegreeNote folded = read(formatDegreeGrid(read(padded("=-5,", 1)))).notes[0];
    EXPECT_EQ(folded.value, -17);
    EXPECT_EQ(folded.octave, 0);

    // A part of length 0 is still written as one bar of rests, so the text does not read back as
    // an empty part.
    EXPECT_EQ(formatDegreeGrid(DegreePart {}), ". . . . . . . . . . . . . . . .");
    DegreePart huge;
    // Without the cap this length would ask for 4e12 steps.
    huge.length = 1e12;
    const std::string long_ = formatDegreeGrid(huge);
    EXPECT_EQ(std::count(long_.begin(), long_.end(), '.'), 512) << "a written grid is at most as long as a read one";
}

} // namespace
} // namespace jorv::harmony
