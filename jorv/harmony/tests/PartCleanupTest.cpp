// Raw grid notes become a player's part: legal lengths, strumming of stacks, the register a
// pitched part is seated in around the key's root, the one-note-per-onset rule of a chords
// strip, the drum and kit rules (pitch 0 or the pad, doubles merged), the note limits, and the
// chord names the progression reader takes, major marks kept major.
#include "jorv/harmony/PartCleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jorv::library {
namespace {

// Keeps the list order, so comparing its result checks the order of the notes as well as their
// pitches.
std::vector<int> pitchesOf(const std::vector<Note>& notes)
{
    std::vector<int> p;
    for (const Note& n : notes)
        p.push_back(n.semi);
    return p;
}

TEST(PartCleanup, LegalBars)
{
    // A bar count goes down to the nearest of 1, 2, 4 and 8, not to the closest one: 7 gives 4
    // although 8 is nearer. Anything below 1 gives 1 and anything above 8 gives 8, out to both
    // ends of int.
    const std::pair<int, int> cases[] = {{-4, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {7, 4}, {8, 8},
        {16, 8}, {INT32_MAX, 8}, {INT32_MIN, 1}};
    for (const auto& [bars, legal] : cases)
        EXPECT_EQ(legalBars(bars), legal) << bars;
}

TEST(PartCleanup, StrummingUnfoldsAStackLowestFirst)
{
    // Written as 7, 0, 4 so that the result shows the sort by pitch. Note k starts k x 0.035 late
    // and loses the same amount of length, so all three still end at beat 1: 0.07 + 0.93 = 1.
    std::vector<RawNote> notes = {{0, 1, 7, 0.8f}, {0, 1, 0, 0.8f}, {0, 1, 4, 0.8f}};
    strumChords(notes, 0.035);
    ASSERT_EQ(notes.size(), 3u);
    const double starts[] = {0, 0.035, 0.07};
    const double lengths[] = {1, 0.965, 0.93};
    const int pitches[] = {0, 4, 7};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(notes[k].start, starts[k], 1e-12);
        EXPECT_NEAR(notes[k].length, lengths[k], 1e-12);
        EXPECT_EQ(notes[k].pitch, pitches[k]);
    }

    // A long step never shortens a note below a thirty-second.
    std::vector<RawNote> shortNotes = {{0, 0.1, 0, 1}, {0, 0.1, 3, 1}};
    // Taking 0.5 off a length of 0.1 would leave -0.4, so the lower limit has to step in.
    strumChords(shortNotes, 0.5);
    EXPECT_DOUBLE_EQ(shortNotes[1].length, kShortestNote);

    // A step of 0 (or one note) leaves the list exactly as it was, unsorted.
    const std::vector<RawNote> unsorted = {{1, 1, 5, 1}, {0, 1, 7, 1}, {0, 1, 0, 1}};
    // The strum works in place, so the test needs a copy to compare with the original. A negative
    // step must act like 0 and not pull notes earlier.
    std::vector<RawNote> same = unsorted;
    strumChords(same, 0.0);
    EXPECT_EQ(same, unsorted);
    strumChords(same, -1.0);
    EXPECT_EQ(same, unsorted);
}

TEST(PartCleanup, StacksAreOnsetsWithinASixtyFourth)
{
    struct Case {
        double gap;
        bool stack;
    };
    // The cases put the limit at 0.015 or more and below 0.02; 1/64 = 0.015625 lies in that range.
    const Case cases[] = {{0.0, true}, {0.01, true}, {0.015, true}, {0.02, false}, {0.5, false}};
    for (const Case& c : cases) {
        std::vector<RawNote> raw = {{0, 1, 4, 1}, {c.gap, 1, 0, 1}};
        // With a gap of 0.01 the lower note, pitch 0, starts at 0.01, yet the note at index 1 must
        // start at 0.1 and not 0.11: the step is not added to the lower note's start. Without a
        // stack, index 1 still starts at the gap.
        strumChords(raw, 0.1);
        // Strummed: the lower pitch keeps its place, the upper starts one step later.
        EXPECT_EQ(std::abs(raw[1].start - (c.stack ? 0.1 : c.gap)) < 1e-12, true) << c.gap;
        const std::vector<Note> notes = {{5, 1, 4, 1}, {3, 1, 1, 1}, {5 + c.gap, 1, 0, 1}};
        EXPECT_EQ(hasSimultaneousNotes(notes), c.stack) << c.gap << ": any pair counts, not only neighbours";
    }
    EXPECT_FALSE(hasSimultaneousNotes({}));
    EXPECT_FALSE(hasSimultaneousNotes({{0, 1, 0, 1}}));
}

TEST(PartCleanup, StrumNotesSortsPlayerNotesAfterwards)
{
    // The stack on beat 0 comes after the note on beat 2, and its upper note is written first.
    // Strumming gives 0 and 0.035, the lone note stays on 2, and the final order is by start.
    std::vector<Note> notes = {{2, 1, 0, 1}, {0, 1, 7, 1}, {0, 1, 0, 1}};
    strumNotes(notes, 0.035);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].start, 0.0);
    EXPECT_EQ(notes[0].semi, 0);
    EXPECT_NEAR(notes[1].start, 0.035, 1e-12);
    EXPECT_EQ(notes[1].semi, 7);
    EXPECT_EQ(notes[2].start, 2.0);

    std::vector<Note> unsorted = {{2, 1, 0, 1}, {0, 1, 7, 1}};
    strumNotes(unsorted, 0.0); // nothing strums, but the notes are still sorted
    EXPECT_EQ(unsorted[0].start, 0.0);
}

TEST(PartCleanup, OctaveShiftMovesTheLowerMedianIntoTheFirstOctave)
{
    struct Case {
        std::vector<int> pitches;
        int shift;
    };
    // The shift is a multiple of 12 that brings the lower median into 0 to 11. For 24, 28, 31 the
    // median is 28, and 28 - 24 = 4. For 0 and 12, in either order, the lower median is 0, so
    // nothing moves; the upper one would have given -12. The extreme pitches stop at 100,000
    // octaves.
    const Case cases[] = {
        {{}, 0},
        {{24, 28, 31}, -24},
        {{-5}, 12},
        {{0, 12}, 0},
        {{12, 0}, 0},
        {{36, 43}, -36},
        {{INT32_MIN}, 1'200'000}, // bounded, and no overflow on the way
        {{INT32_MAX}, -1'200'000},
    };
    for (const Case& c : cases) {
        std::vector<RawNote> notes;
        for (int p : c.pitches)
            notes.push_back({0, 1, p, 1});
        EXPECT_EQ(partOctaveShift(notes), c.shift) << ::testing::PrintToString(c.pitches);
    }
}

TEST(PartCleanup, SeatingMovesByWholeOctavesIntoTheWindow)
{
    struct Case {
        int pitch, base, seated;
    };
    // The window runs from base - 12 to base + 23, and a pitch outside it moves only as many
    // octaves as it takes to get in. Around 0, -13 rises once to -1, and 36 falls twice to 12
    // because 24 is still outside. Around -3 the window is -15 to 20, so 20 stays and 21 becomes
    // 9. In the last case the answer, INT32_MAX - 2, fits an int, but the upper edge of the window
    // does not.
    const Case cases[] = {
        {-20, 0, -8},
        {-12, 0, -12},
        {-13, 0, -1},
        {24, 0, 12},
        {35, 0, 23},
        {36, 0, 12},
        {23, 0, 23},
        {0, 0, 0},
        {-3, -3, -3},
        {20, -3, 20},
        {21, -3, 9},
        {-16, -3, -4},
        {INT32_MIN, 0, -8},
        {INT32_MAX, 0, 19},
        {5, INT32_MAX, INT32_MAX - 1 - ((INT32_MAX - 1 - 5) % 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seatInWindow(c.pitch, c.base), c.seated) << c.pitch << " around " << c.base;
}

TEST(PartCleanup, PitchedPartsSitAroundTheKeysRoot)
{
    struct Case {
        std::vector<int> written;
        int instrument;
        int tonic;
        std::vector<int> played;
    };
    // First the whole part shifts by octaves, then the root offset is added, then each note is
    // seated by itself. 36 and 43 become 0 and 7, and tonic 9 counts as -3, giving -3 and 4. For
    // -30 and 10 the shift is +36, giving 6 and 46; only the 46 is outside the window and drops to
    // 22. A tonic of 12 is out of range and reads as no key.
    const Case cases[] = {
        {{36, 43}, 11, 9, {-3, 4}},
        {{36, 43}, 11, 2, {2, 9}},
        {{-30, 10}, 11, 0, {6, 22}},
        {{36, 43}, 11, -1, {0, 7}}, // no key: root offset 0
        {{36, 43}, 11, 12, {0, 7}},
        {{5, 7}, 0, 4, {0, 0}}, // drums play pitch 0
        {{5, 7}, 9, 4, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<RawNote> notes;
        // One beat apart, the notes stay in written order after sorting, so the played pitches
        // line up with the table.
        for (std::size_t i = 0; i < c.written.size(); ++i)
            notes.push_back({static_cast<double>(i), 0.5, c.written[i], 0.8f});
        EXPECT_EQ(pitchesOf(sanitisePart(notes, c.instrument, 1, c.tonic)), c.played)
            << "instrument " << c.instrument << " tonic " << c.tonic;
    }
}

TEST(PartCleanup, AChordsStripKeepsTheLowestNoteOfEachOnset)
{
    // At beat 0, pitch 4 comes first and is replaced by pitch 0. The 7 at 0.01 still belongs to
    // that onset and is higher, so it is dropped. The 9 on beat 2 is alone and stays.
    const std::vector<RawNote> stack = {{0, 1, 4, 0.8f}, {0, 1, 0, 0.5f}, {0.01, 1, 7, 1.0f}, {2, 1, 9, 0.8f}};
    const std::vector<Note> chords = sanitisePart(stack, 13, 1, 0);
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0].semi, 0);
    EXPECT_FLOAT_EQ(chords[0].vel, 0.5f) << "the replacing note brings all its fields";
    // The same stack under instrument 12 keeps all its notes, so the rule depends on the
    // instrument and not on the stack.
    const std::vector<Note> keys = sanitisePart(stack, 12, 1, 0);
    EXPECT_EQ(keys.size(), 4u);
}

TEST(PartCleanup, NotesAreBoundedToThePart)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RawNote note;
        bool kept;
        double length;
        float velocity;
    };
    // One bar holds starts from 0 up to, but not including, 4. A bad start drops the note, while a
    // bad length or velocity is repaired. NaN compares false with any limit, so a plain clamp
    // would let it through; as a length it becomes 0.25, while infinity becomes the full 4 beats.
    const Case cases[] = {
        {{0, 1, 0, 0.8f}, true, 1, 0.8f},
        {{4, 1, 0, 0.8f}, false, 0, 0},
        {{-0.1, 1, 0, 0.8f}, false, 0, 0},
        {{nan, 1, 0, 0.8f}, false, 0, 0},
        {{3.99, 6, 0, 0.8f}, true, 4, 0.8f}, // only the length is bounded, not the end
        {{1, 0, 0, 0.8f}, true, kShortestNote, 0.8f},
        {{1, -2, 0, 0.8f}, true, kShortestNote, 0.8f},
        {{1, nan, 0, 0.8f}, true, 0.25, 0.8f},
        {{1, inf, 0, 0.8f}, true, 4, 0.8f},
        {{1, 1, 0, 1.5f}, true, 1, 1.0f},
        {{1, 1, 0, -0.5f}, true, 1, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<Note> out = sanitisePart({c.note}, 0, 1, -1);
        // This must be an ASSERT: with an empty result the checks below would read out[0] past the
        // end.
        ASSERT_EQ(out.size(), c.kept ? 1u : 0u) << c.note.start << " " << c.note.length;
        if (c.kept) {
            EXPECT_DOUBLE_EQ(out[0].len, c.length) << c.note.length;
            EXPECT_FLOAT_EQ(out[0].vel, c.velocity);
        }
    }

    // Written latest first, from 29.9 down to 0, all inside 8 bars. The 256th note starts at (299
    // - 255) x 0.1 = 4.4; sorting before the cut would have kept the note at 0 instead.
    std::vector<RawNote> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({(299 - i) * 0.1, 0.1, 0, 0.8f});
    const std::vector<Note> cut = sanitisePart(many, 0, 8, -1);
    ASSERT_EQ(cut.size(), 256u);
    EXPECT_TRUE(std::is_sorted(cut.begin(), cut.end(), [](const Note& a, const Note& b) { return a.start < b.start; }));
    EXPECT_NEAR(cut.front().start, 4.4, 1e-9) << "the first 256 in written order are kept, then sorted";
}

TEST(PartCleanup, KitPartsMergeDoublesAndOrderByTimeThenPad)
{
    // Six notes go in and four come out: the two on pad 0 at beat 0 merge, and the one at beat 4
    // lies past the single bar. The pitch 3 written on pad 1 is ignored, since the pad's index
    // becomes the pitch.
    std::array<std::vector<RawNote>, 8> pads;
    pads[0] = {{0, 0.25, 0, 0.4f}, {0, 0.25, 0, 1.0f}, {1, 0.25, 0, 0.8f}};
    pads[1] = {{0, 0.25, 3, 0.8f}};
    pads[3] = {{0.5, 0.25, 0, 0.8f}, {4, 0.25, 0, 0.8f}};
    const std::vector<Note> kit = sanitiseKitPart(pads, 1);
    ASSERT_EQ(kit.size(), 4u);
    EXPECT_EQ(kit[0].semi, 0);
    EXPECT_FLOAT_EQ(kit[0].vel, 1.0f) << "doubles keep the louder velocity";
    EXPECT_EQ(kit[1].semi, 1) << "kick before snare at the same time";
    EXPECT_EQ(kit[2].semi, 3);
    EXPECT_EQ(kit[3].semi, 0);
    EXPECT_EQ(kit[3].start, 1.0);

    // 800 notes, the latest at 29.7 and so within 8 bars, with no two on one pad together. Only
    // the kit's own limit can reduce them to 512.
    std::array<std::vector<RawNote>, 8> full;
    for (auto& pad : full)
        for (int i = 0; i < 100; ++i)
            pad.push_back({i * 0.3, 0.1, 0, 0.8f});
    EXPECT_EQ(sanitiseKitPart(full, 8).size(), 512u);
}

TEST(PartCleanup, ChordNamesAreSpelledForTheProgressionReader)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> spelled;
    };
    // Lower-casing a whole name would turn the major CM7 into the minor Cm7, so the case of the M
    // has to be read before the spelling is tidied. Spaces and tabs around a name are cut, and the
    // root is capitalised: "bb" is B flat. A name that cannot be read is left out without ending
    // the list, as the blank entries before G# show. The last case stops at eight chords.
    const Case cases[] = {
        {{" am7", "F#maj7", "bb", "C/E", "H7", "Cm7add11"}, {"Am7", "F#M7", "Bb"}},
        {{"CM7", "CM", "Cm", "Cm7", "CMaj9", "CMAJ", "DMsus", "Em7\t"},
            {"CM7", "CM", "Cm", "Cm7", "CM9", "CM", "Dmsus", "Em7"}},
        {{"", "  ", "G#", "gb", "Ab6", "c"}, {"G#", "Gb", "Ab6", "C"}},
        {{"C-7", "C7♭9", "Xm"}, {}},
        {{"C", "D", "E", "F", "G", "A", "B", "C7", "D7", "E7"}, {"C", "D", "E", "F", "G", "A", "B", "C7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalProgression(c.names), c.spelled) << ::testing::PrintToString(c.names);
}

} // namespace
} // namespace jorv::library
