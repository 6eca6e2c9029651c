// The pitched grid, drum lanes and kit lanes: steps, holds, stacks, chord tokens, accents,
// the well-formed rule and what a malformed token costs; kit lanes by name; and the writers,
// whose text reads back to the same starts, lengths and velocities.
#include "jorv/harmony/PitchedGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::library {
namespace {

// The count in written is the caller's word and is not checked against the text. A wrong count
// gives a part that is not 16 steps long, which then fails the well-formed rule for the wrong
// reason.
std::string steps(std::string text, int written, int total = 16)
{
    for (int i = written; i < total; ++i)
        text += " .";
    return text;
}

TEST(PitchedGrid, StepsHoldsAndBars)
{
    // Sixteen tokens of a quarter beat each, with notes on the even steps: the second note is on
    // step 2, so it starts at 0.5.
    const std::string bar = "0 . 7 . 12 . 7 . 0 . 7 . 12 . 7 .";
    const RawPart one = parsePitchedGrid(bar, true);
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.bars, 1);
    ASSERT_EQ(one.notes.size(), 8u);
    for (const RawNote& n : one.notes)
        EXPECT_EQ(n.length, 0.25);
    EXPECT_EQ(one.notes[1].start, 0.5);
    const RawPart two = parsePitchedGrid(bar + " | " + bar, true);
    EXPECT_TRUE(two.ok);
    EXPECT_EQ(two.bars, 2);
    EXPECT_EQ(two.notes.size(), 16u);

    // The 0 sounds for its own step and three holds, 4 x 0.25 = 1.0. The 7 gets one hold, and the
    // rest after it ends the note.
    const RawPart held = parsePitchedGrid(steps("0 - - - 7 - . -", 8), true);
    ASSERT_EQ(held.notes.size(), 2u);
    EXPECT_EQ(held.notes[0].length, 1.0);
    EXPECT_EQ(held.notes[1].length, 0.5) << "a hold after a rest adds nothing";
    // A hold with no note before it still takes up its step, so the 0 falls on step 1.
    EXPECT_EQ(parsePitchedGrid(steps("- 0", 2), true).notes[0].start, 0.25);
}

TEST(PitchedGrid, HoldsLengthenTheNotesOfTheStepBefore)
{
    struct Case {
        const char* text;
        std::vector<double> lengths; // of the notes, in order
    };
    // These texts are shorter than a bar, so only the lengths are checked and not ok. A hold
    // lengthens all notes of a stack: 0+4 followed by one hold gives 0.5 twice. Holds before the
    // first note lengthen nothing.
    const Case cases[] = {
        {"0+4 - 7 - -", {0.5, 0.5, 0.75}},
        {"0 - . - 7", {0.5, 0.25}},
        {"0 - zz - 7", {0.5, 0.25}}, // a dropped token ends the hold like a rest
        {"- - 0! -", {0.5}},
    };
    for (const Case& c : cases) {
        const RawPart p = parsePitchedGrid(c.text, true);
        std::vector<double> lengths;
        for (const RawNote& n : p.notes)
            lengths.push_back(n.length);
        EXPECT_EQ(lengths, c.lengths) << c.text;
    }

    // A long reply: a stack of many notes held over many steps lengthens every one of them.
    std::string stack = "0";
    for (int i = 0; i < 3000; ++i)
        stack += "+0";
    std::string text = stack + " 5";
    for (int i = 0; i < 4000; ++i)
        text += " -";
    const RawPart longer = parsePitchedGrid(text, true);
    // The first step holds 3001 notes and the 5 adds one more. All the holds come after the 5, so
    // it alone grows, to 1 + 4000 steps, and the stack keeps a single step.
    ASSERT_EQ(longer.notes.size(), 3002u);
    EXPECT_EQ(longer.notes.front().length, 0.25);
    EXPECT_EQ(longer.notes.back().length, 0.25 * 4001);
}

TEST(PitchedGrid, TokensStacksAndAccents)
{
    struct Case {
        const char* token;
        bool chords;
        std::vector<int> pitches;
        float velocity;
        bool ok;
    };
    // A chord suffix belongs to its own entry: in -12+5:M only the 5 grows into 5, 9, 12. An
    // accent covers the whole token. With chords off the suffix is dropped and the token is still
    // fine, but with chords on an unknown quality keeps the root and clears ok. Numbers may have
    // four digits, not five. A lone hold is valid, but a hold with an accent is not.
    const Case cases[] = {
        {"0:m7", true, {0, 3, 7, 10}, 0.8f, true}, {"0:m7", false, {0}, 0.8f, true}, {"0:maj7", true, {0}, 0.8f, false},
        {"0:", true, {0}, 0.8f, true}, {"0+7!", true, {0, 7}, 1.0f, true}, {"4~", true, {4}, 0.5f, true},
        {"-12+5:M", true, {-12, 5, 9, 12}, 0.8f, true}, {"9999", true, {9999}, 0.8f, true},
        {"12345", true, {}, 0, false}, {"0++7", true, {}, 0, false}, {"0+", true, {}, 0, false},
        {"x", true, {}, 0, false}, {"!", true, {}, 0, false}, {"-!", true, {}, 0, false}, {"-", true, {}, 0, true},
        {"--", true, {}, 0, false}, {"7+x", true, {}, 0, false}, // a bad entry silences the entries before it too
    };
    for (const Case& c : cases) {
        // The token under test is step 1, between a 3 and a 5, so its notes are those that start
        // at 0.25. Thirteen rests fill the bar, which leaves the token as the only possible reason
        // for ok to be false.
        const RawPart p = parsePitchedGrid(steps(std::string("3 ") + c.token + " 5", 3), c.chords);
        EXPECT_EQ(p.ok, c.ok) << c.token;
        ASSERT_GE(p.notes.size(), 2u) << c.token << ": the other steps keep their notes";
        std::vector<int> mid;
        // Comparing exactly is fine here because quarter beats have exact binary values. A
        // rejected token gives no notes at this start, so the velocity of 0 in its row is not
        // compared.
        for (const RawNote& n : p.notes)
            if (n.start == 0.25) {
                mid.push_back(n.pitch);
                EXPECT_FLOAT_EQ(n.velocity, c.velocity) << c.token;
            }
        EXPECT_EQ(mid, c.pitches) << c.token;
    }
}

TEST(PitchedGrid, WellFormedLengths)
{
    struct Case {
        int steps;
        int bars;
        bool ok;
    };
    // Bars are rounded up, so 17 steps count as 2, but ok needs whole bars numbering 1, 2, 4 or 8,
    // or no steps at all. The bar count is reported as found, even 3 or 9, and no notes are cut.
    const Case cases[] = {{15, 1, false}, {16, 1, true}, {17, 2, false}, {32, 2, true}, {48, 3, false}, {64, 4, true},
        {128, 8, true}, {144, 9, false}, {0, 0, true}};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.steps; ++i)
            text += i % 16 == 0 && i > 0 ? " | 0" : " 0";
        const RawPart p = parsePitchedGrid(text, true);
        EXPECT_EQ(p.bars, c.bars) << c.steps;
        EXPECT_EQ(p.ok, c.ok) << c.steps;
        EXPECT_EQ(p.notes.size(), static_cast<std::size_t>(c.steps));
    }
    // Without spaces the text is one token that cannot be read. It still counts as one step, which
    // rounds up to one bar without notes.
    const RawPart glued = parsePitchedGrid("0...7...", true);
    EXPECT_FALSE(glued.ok);
    EXPECT_TRUE(glued.notes.empty());
    EXPECT_EQ(glued.bars, 1);
    EXPECT_TRUE(parsePitchedGrid("", true).ok);
    EXPECT_TRUE(parsePitchedGrid(" | |\n", true).ok);
    EXPECT_EQ(parsePitchedGrid(" | |\n", true).bars, 0);
}

TEST(PitchedGrid, DrumLanes)
{
    const RawPart four = parseDrumLane("x...x...x...x...");
    EXPECT_TRUE(four.ok);
    EXPECT_EQ(four.bars, 1);
    ASSERT_EQ(four.notes.size(), 4u);
    for (const RawNote& n : four.notes) {
        EXPECT_FLOAT_EQ(n.velocity, 0.8f);
        EXPECT_EQ(n.pitch, 0);
        EXPECT_EQ(n.length, 0.25);
    }
    // Dashes and the underscore start no note but do count as steps, and they leave ok true. That
    // puts the last x on step 12, at beat 3.0.
    const RawPart marks = parseDrumLane("X.g.x---|_...x...");
    EXPECT_TRUE(marks.ok) << "the bar line is no step: 16 steps";
    ASSERT_EQ(marks.notes.size(), 4u);
    EXPECT_FLOAT_EQ(marks.notes[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ(marks.notes[1].velocity, 0.4f);
    EXPECT_EQ(marks.notes[1].start, 0.5);
    EXPECT_EQ(marks.notes[3].start, 3.0);
    const RawPart odd = parseDrumLane("x...o...x...x...");
    EXPECT_FALSE(odd.ok);
    EXPECT_EQ(odd.notes.size(), 3u) << "another letter is a rest step";
    EXPECT_EQ(odd.bars, 1);
    // Unlike an empty pitched grid, a drum lane with no steps is not ok.
    EXPECT_FALSE(parseDrumLane("").ok);
    EXPECT_FALSE(parseDrumLane(" | ").ok);
    EXPECT_EQ(parseDrumLane(std::string(32, 'x')).bars, 2);
}

TEST(PitchedGrid, KitLanesByName)
{
    // Names are matched without regard to case or outer spaces. Rim plays on the same pad as
    // snare, so pad 1 gets 2 + 1 notes. The rim lane has more than 32 steps and rounds up to three
    // bars, and the kit takes the length of its longest lane.
    const KitLanes kit = readKitLanes({{"kick", "x...x...x...x..."}, {"Snare ", "....x.......x..."}, {"shaker", "xxxx"},
        {"rim", "..x.|...............|................"}, {"kick", "x..............."}});
    EXPECT_EQ(kit.pads[0].size(), 5u) << "a pad named twice collects both lanes";
    EXPECT_EQ(kit.pads[1].size(), 3u);
    EXPECT_EQ(kit.unknownLanes, (std::vector<std::string> {"shaker"}));
    EXPECT_EQ(kit.bars, 3);
    EXPECT_FALSE(kit.ok) << "the three-bar lane is not well-formed";
    const KitLanes good = readKitLanes({{"kick", "x..............."}, {"chat", "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x."}});
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.bars, 2);
    const KitLanes none = readKitLanes({});
    EXPECT_EQ(none.bars, 0);
    EXPECT_TRUE(none.ok);
}

TEST(PitchedGrid, Writers)
{
    // Pitches are written relative to the root offset: tonic 9 counts as -3, so 9 becomes 12, and
    // tonic 2 gives 7. With no key the pitch stays 9. Zero bars are written as one.
    const std::vector<Note> a = {{0, 1, 9, 0.8f}};
    EXPECT_EQ(formatPitchedGrid(a, 1, 9), "12 - - - . . . . . . . . . . . .");
    EXPECT_EQ(formatPitchedGrid(a, 1, 2).substr(0, 2), "7 ");
    EXPECT_EQ(formatPitchedGrid(a, 1, -1).substr(0, 2), "9 ");
    EXPECT_EQ(formatPitchedGrid(a, 0, -1).size(), formatPitchedGrid(a, 1, -1).size());
    // Onsets within a millionth of a beat share a step; a note before the start is not written.
    const std::vector<Note> stack
        = {{1, 0.5, 0, 1.0f}, {0.9999995, 0.25, 4, 0.5f}, {2, 0.25, 7, 0.5f}, {-1, 0.5, 3, 1}};
    // The stack is written lowest first and takes the accent of its louder note and the length of
    // its longer one, 0.5, hence one hold. The note at -1 ends at -0.5, before the grid starts.
    EXPECT_EQ(formatPitchedGrid(stack, 1, 0), ". . . . 0+4! - . . 7~ . . . . . . .");
    // This note ends at beat 7, past the end of the bar, so every step is a hold.
    EXPECT_EQ(formatPitchedGrid({{-1, 8, 3, 1}}, 1, 0), "- - - - - - - - - - - - - - - -") << "but it may sound on";

    EXPECT_EQ(formatDrumLane({{0, 0.25, 0, 1.0f}, {1, 0.25, 0, 0.5f}}, 2), "X...g...........|................");
    // When two hits share a step the louder one picks the letter, so 0.7 gives x. A negative
    // velocity on its own still writes a hit, the quietest letter.
    EXPECT_EQ(formatDrumLane({{0, 0.25, 0, 0.7f}, {0, 0.25, 0, -1.0f}}, 1).front(), 'x');
    EXPECT_EQ(formatDrumLane({{0, 0.25, 0, -1.0f}}, 1).front(), 'g');
    EXPECT_EQ(formatDrumLane({}, 1000).size(), static_cast<std::size_t>(32 * 16 + 31)) << "at most 32 bars";

    // Lanes follow the order of the pads, not of the notes. Pads without notes get no line, and
    // pitch 9 is no pad, so its note is left out.
    EXPECT_EQ(formatKitLanes({{0.5, 0.25, 3, 0.8f}, {0, 0.25, 0, 0.8f}, {0, 0.25, 9, 1.0f}}, 1),
        "kick: x...............\nchat: ..x.............");
    EXPECT_EQ(formatKitLanes({}, 1), "");

    // Written and read back: the same starts, lengths and velocities (1.0, 0.8, 0.5).
    const std::vector<Note> part = {{0, 0.5, 0, 1.0f}, {0, 0.5, 7, 0.9f}, {1, 1, 5, 0.8f}, {2.25, 0.25, -3, 0.3f}};
    // The starts and lengths are whole steps, so they can be compared exactly after the trip
    // through text. Velocities only survive as three levels: 0.9 shares a token with 1.0 and comes
    // back as 1.0, and 0.3 comes back as 0.5.
    const RawPart back = parsePitchedGrid(formatPitchedGrid(part, 1, 0), true);
    ASSERT_EQ(back.notes.size(), 4u);
    EXPECT_TRUE(back.ok);
    const float velocities[] = {1.0f, 1.0f, 0.8f, 0.5f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.notes[i].start, part[i].start);
        EXPECT_EQ(back.notes[i].length, part[i].len);
        EXPECT_EQ(back.notes[i].pitch, part[i].semi);
        EXPECT_FLOAT_EQ(back.notes[i].velocity, velocities[i]);
    }
}

} // namespace
} // namespace jorv::library
