// The note-editing helpers on plain note lists: a selection moves as one block held inside
// the beats and rows it may use, deletes and duplicates (with the room the limit leaves),
// lengths resize within half a grid step and the limit, and a growing loop copies its notes
// forward only where the new loop has room and the semitone is free.
#include "services/edit/RollEdit.h"

#include <gtest/gtest.h>

namespace jorv::ui::rolledit {
namespace {

Note n(double start, double len, int semi = 0)
{
    return {start, len, semi, 0.8f};
}

TEST(RollEdit, MoveSelectionClampsTheBlock)
{
    struct Case {
        double beats;
        int rows;
        bool moved;
        double firstStart;
        int firstSemi;
    };
    const Case cases[] = {
        {1.0, 0, true, 2.0, 0},
        {-5.0, 0, true, 0.0, 0}, // stops at beat 0
        {10.0, 0, true, 5.0, 0}, // the later note (3, 1 long) stops at 8
        {0.0, 40, true, 1.0, 34}, // the higher note (2) stops at 36
        {0.0, -40, true, 1.0, -36},
        {1e-13, 0, false, 1.0, 0},
    };
    for (const Case& c : cases) {
        std::vector<Note> notes {n(1.0, 1.0, 0), n(3.0, 1.0, 2), n(5.0, 1.0, 9)};
        const bool moved = moveSelection(notes, {0, 1, 7}, c.beats, c.rows, 8.0, -36, 36);
        EXPECT_EQ(moved, c.moved) << c.beats << " " << c.rows;
        EXPECT_DOUBLE_EQ(notes[0].start, c.firstStart) << c.beats;
        EXPECT_EQ(notes[0].semi, c.firstSemi) << c.rows;
        EXPECT_EQ(notes[2], n(5.0, 1.0, 9)) << "unselected notes stay";
    }
    std::vector<Note> none {n(0.0, 1.0)};
    EXPECT_FALSE(moveSelection(none, {}, 1.0, 1, 8.0, -36, 36));
}

TEST(RollEdit, DeleteAndDuplicate)
{
    std::vector<Note> notes {n(0.0, 1.0), n(1.0, 1.0), n(2.0, 1.0)};
    std::set<int> sel {0, 2, 9};
    deleteSelected(notes, sel);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].start, 1.0);
    EXPECT_TRUE(sel.empty());

    std::vector<Note> two {n(0.0, 1.0), n(1.0, 1.0, 4)};
    std::set<int> both {0, 1};
    ASSERT_TRUE(duplicateSelected(two, both, 8.0, 4.0));
    EXPECT_DOUBLE_EQ(two[2].start, 2.0);
    EXPECT_DOUBLE_EQ(two[3].start, 3.0);
    EXPECT_EQ(both, (std::set<int> {2, 3}));

    std::vector<Note> tight {n(0.0, 1.0), n(6.0, 1.5)};
    std::set<int> last {1};
    ASSERT_TRUE(duplicateSelected(tight, last, 8.0, 4.0));
    EXPECT_DOUBLE_EQ(tight[2].start, 6.5) << "the copy moves by the room left, 0.5";

    std::vector<Note> full {n(6.0, 2.0)};
    std::set<int> f {0};
    EXPECT_FALSE(duplicateSelected(full, f, 8.0, 4.0));
    EXPECT_EQ(full.size(), 1u);
}

TEST(RollEdit, ResizeFromOrigins)
{
    std::vector<Note> notes {n(0.0, 1.0), n(7.0, 0.5)};
    resizeFrom(notes, {{0, 1.0}, {1, 0.5}, {5, 1.0}}, 2.0, 0.25, 8.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 3.0);
    EXPECT_DOUBLE_EQ(notes[1].len, 1.0) << "at most to the limit";
    resizeFrom(notes, {{0, 1.0}}, -5.0, 0.25, 8.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 0.125) << "at least half a grid step";
    std::vector<Note> late {n(7.95, 0.05)};
    resizeFrom(late, {{0, 0.05}}, 1.0, 0.25, 8.0);
    EXPECT_DOUBLE_EQ(late[0].len, 0.25) << "a grid step even past the limit";
}

TEST(RollEdit, DuplicateLoopForward)
{
    std::vector<Note> notes {n(0.0, 1.0, 1), n(2.0, 1.0, 2), n(3.5, 1.0, 3), n(4.0, 0.5, 1)};
    duplicateLoopForward(notes, 0.0, 4.0, 6.0);
    // 0 -> 4 is taken by the note of semitone 1 there; 2 -> 6 is outside the new loop;
    // 3.5 -> 7.5 too. With an 8-beat loop the two fit.
    EXPECT_EQ(notes.size(), 4u);
    duplicateLoopForward(notes, 0.0, 4.0, 8.0);
    ASSERT_EQ(notes.size(), 6u);
    EXPECT_DOUBLE_EQ(notes[4].start, 6.0);
    EXPECT_DOUBLE_EQ(notes[5].start, 7.5);
}

} // namespace
} // namespace jorv::ui::rolledit
