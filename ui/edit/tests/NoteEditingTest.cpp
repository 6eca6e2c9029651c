// The edit window's note editing on plain lists and a player: undo depth and what ends a
// quantize run, duplicates that fit the edit limit (or leave no undo step), resizes held to
// half a grid step, nudges onto the grid, the grid's ring of steps, the loop's length and
// start in whole beats within their bounds, growing and halving a loop, the automatic length,
// and patterns that find the ring full: only the newest waits, the loop values reach the
// player only with their pattern, and a change made for one player still reaches it after
// the window moved on to another.
#include "ui/edit/NoteEditing.h"

#include <gtest/gtest.h>

namespace jorv::ui::noteeditingtest {

Note n(double start, double len, int semi = 0)
{
    return {start, len, semi, 0.8f};
}

struct Editing {
    PlayerState player;
    NoteEditing e;
    int partCalls = 0;
    Editing(std::vector<Note> notes = {}, int seqHundredths = 100)
    {
        player.seqLengthBarsX100.set(seqHundredths);
        e.player = &player;
        e.notes = std::move(notes);
        e.onPartNotes = [this](const std::vector<Note>&) { ++partCalls; };
        e.syncLength(false);
    }
    // Empties the player's pattern ring; returns the newest pattern it held.
    PlayerState::PatternPtr drain()
    {
        PlayerState::PatternPtr newest, p;
        while (player.patterns.pop(p))
            newest = p;
        return newest;
    }
};

TEST(NoteEditing, UndoDepthAndQuantizeRuns)
{
    Editing t({n(0.1, 0.5), n(1.3, 0.5)});
    t.e.undo(); // an empty stack: nothing
    EXPECT_EQ(t.e.notes.size(), 2u);
    for (int k = 0; k < 65; ++k) {
        t.e.pushUndo();
        t.e.notes[0].semi = k + 1;
    }
    ASSERT_EQ(t.e.undoStack.size(), 64u);
    EXPECT_EQ(t.e.undoStack.front()[0].semi, 1); // the first version went
    t.e.selection = {0};
    t.e.undo();
    EXPECT_EQ(t.e.notes[0].semi, 64);
    EXPECT_TRUE(t.e.selection.empty());
    EXPECT_EQ(t.e.focusIndex, -1);

    // Strength applies to the starts from before the first drag: 0.1 -> 0.05 -> 0.
    t.e.selection = {0};
    t.e.beginQuantize();
    t.e.quantizeFader = 0.5f;
    t.e.applyQuantize(0.5f);
    EXPECT_DOUBLE_EQ(t.e.notes[0].start, 0.05);
    EXPECT_DOUBLE_EQ(t.e.notes[1].start, 1.3); // not selected
    t.e.beginQuantize(); // a second drag keeps the first base
    t.e.applyQuantize(1.0f);
    EXPECT_DOUBLE_EQ(t.e.notes[0].start, 0.0);
    // Any edit ends the run and zeroes the fader.
    t.e.pushUndo();
    EXPECT_TRUE(t.e.quantizeBase.empty());
    EXPECT_EQ(t.e.quantizeFader, 0.0f);
    t.e.applyQuantize(1.0f);
    t.e.undo();
    EXPECT_DOUBLE_EQ(t.e.notes[0].start, 0.0);
}

TEST(NoteEditing, DuplicatesResizesAndNudges)
{
    // Edit limit 8 (a loop of 2 bars with a length set would allow 32; no length set: 2 x loop).
    struct Dup {
        std::vector<Note> notes;
        bool copied;
        double firstCopyStart;
    };
    for (const Dup& c : {Dup {{n(0.0, 1.0), n(1.0, 1.0)}, true, 2.0}, Dup {{n(4.0, 1.0), n(6.0, 1.0)}, true, 5.0},
             Dup {{n(6.0, 2.0)}, false, 0.0}}) {
        Editing t(c.notes, 0);
        t.e.loopBeats = 4.0;
        ASSERT_DOUBLE_EQ(t.e.editLimitBeats(), 8.0);
        t.e.selectAll();
        t.e.duplicateSelected();
        EXPECT_EQ(t.e.notes.size(), c.copied ? 2 * c.notes.size() : c.notes.size());
        EXPECT_EQ(t.e.undoStack.size(), c.copied ? 1u : 0u);
        if (c.copied) {
            EXPECT_DOUBLE_EQ(t.e.notes[c.notes.size()].start, c.firstCopyStart);
            EXPECT_EQ(*t.e.selection.begin(), static_cast<int>(c.notes.size()));
            EXPECT_EQ(t.e.focusIndex, static_cast<int>(c.notes.size()));
        }
    }

    Editing r({n(0.0, 0.25)});
    r.e.selection = {0};
    r.e.resizeSelected(-1.0);
    EXPECT_DOUBLE_EQ(r.e.notes[0].len, 0.125);

    // Nudging onto the grid: the focus note lands on the next line, the rest keep their offsets.
    Editing g({n(0.1, 0.25, 0), n(0.6, 0.25, 1)});
    g.e.selection = {0, 1};
    g.e.focusIndex = 0;
    g.e.nudgeByGrid(1, false);
    EXPECT_DOUBLE_EQ(g.e.notes[0].start, 0.25);
    EXPECT_DOUBLE_EQ(g.e.notes[1].start, 0.75);
    g.e.toggleSnap();
    g.e.nudgeByGrid(-1, true); // without snap a whole bar back, held at beat 0
    EXPECT_DOUBLE_EQ(g.e.notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ(g.e.notes[1].start, 0.5);

    // Moving below the lowest semitone is refused; in time it still moves.
    Editing m({n(1.0, 1.0, -36)});
    m.e.selection = {0};
    EXPECT_FALSE(m.e.moveSelection(0.0, -1));
    EXPECT_TRUE(m.e.moveSelection(1.0, -1));
    EXPECT_EQ(m.e.notes[0].semi, -36);
    EXPECT_DOUBLE_EQ(m.e.notes[0].start, 2.0);
}

TEST(NoteEditing, GridRingAndAutomaticLengths)
{
    NoteEditing e;
    e.gridBeats = 0.2; // not a listed step
    std::vector<double> seen;
    for (int k = 0; k < 6; ++k) {
        e.cycleDivision();
        seen.push_back(e.gridBeats);
    }
    EXPECT_EQ(seen, (std::vector<double> {0.5, 0.25, 1.0 / 3.0, 0.125, 1.0, 0.5}));
    EXPECT_STREQ(kDivNames[static_cast<std::size_t>(NoteEditing::divisionIndex(1.0 / 3.0))], "1/8T");

    struct Auto {
        double end;
        double length;
    };
    EXPECT_DOUBLE_EQ(NoteEditing::autoLength({}), 4.0);
    for (const Auto& c : {Auto {4.0, 4.0}, Auto {4.0000000001, 4.0}, Auto {4.1, 8.0}, Auto {33.0, 64.0},
             Auto {65.0, 128.0}, Auto {500.0, 128.0}})
        EXPECT_DOUBLE_EQ(NoteEditing::autoLength({n(0.0, c.end)}), c.length) << c.end;
}

TEST(NoteEditing, LoopLengthStartGrowAndHalve)
{
    struct Set {
        double start, length;
        int seq, startH;
    };
    for (const Set& c : {Set {0.0, 0.4, 25, 0}, Set {0.0, 200.0, 3200, 0}, Set {2.4, 8.0, 200, 50},
             Set {-3.0, 4.0, 100, 0}, Set {99.0, 4.0, 100, 300}}) {
        Editing t({}, 100);
        t.e.setLoop(c.start, c.length);
        EXPECT_EQ(t.e.seqHundredths, c.seq) << c.start << " " << c.length;
        EXPECT_EQ(t.e.startHundredths, c.startH) << c.start << " " << c.length;
        EXPECT_DOUBLE_EQ(t.e.loopBeats, c.seq / 100.0 * 4.0);
        // The player's own fields change with the pattern that carries them.
        EXPECT_EQ(t.player.seqLengthBarsX100.get(), c.seq);
        EXPECT_EQ(t.player.loopStartBarsX100.get(), c.startH);
    }

    // Growing 4 -> 8 beats copies the first loop once; beat 4 already holds semitone 0.
    Editing grow({n(0.0, 1.0, 0), n(2.0, 1.0, 3), n(4.0, 1.0, 0)});
    grow.e.scaleLoop(2.0);
    EXPECT_DOUBLE_EQ(grow.e.loopBeats, 8.0);
    ASSERT_EQ(grow.e.notes.size(), 4u);
    EXPECT_DOUBLE_EQ(grow.e.notes[3].start, 6.0);
    EXPECT_EQ(grow.e.notes[3].semi, 3);

    Editing halve({n(3.0, 3.0), n(5.0, 1.0)}, 200);
    halve.e.scaleLoop(0.5);
    EXPECT_DOUBLE_EQ(halve.e.loopBeats, 4.0);
    EXPECT_DOUBLE_EQ(halve.e.notes[0].len, 1.0); // cut at beat 4
    EXPECT_DOUBLE_EQ(halve.e.notes[1].start, 5.0); // kept as it was
    EXPECT_DOUBLE_EQ(halve.e.notes[1].len, 1.0);
}

TEST(NoteEditing, FullRingKeepsTheNewestAndItsLoopPerPlayer)
{
    Editing t({n(0.0, 1.0)});
    PlayerState::PatternPtr filler = std::make_shared<Pattern>();
    while (t.player.patterns.push(PlayerState::PatternPtr(filler))) { }
    t.e.setLoop(0.0, 8.0);
    t.e.notes.push_back(n(1.0, 1.0));
    t.e.publish();
    t.e.notes.push_back(n(2.0, 1.0));
    t.e.publish();
    ASSERT_NE(t.e.pending->part, nullptr);
    EXPECT_EQ(t.e.pending->part->notes.size(), 3u); // only the newest waits
    EXPECT_EQ(t.player.seqLengthBarsX100.get(), 100); // the loop waits with it
    EXPECT_EQ(t.partCalls, 3);

    // The window moves on to another player; the owner's record of the first still flushes.
    std::array<PendingPatterns, 2> owner;
    owner[0] = t.e.ownPending;
    PlayerState other;
    t.e.player = &other;
    t.e.pending = &owner[1];
    owner[0].flush(t.player); // still full: nothing moves
    EXPECT_EQ(t.player.seqLengthBarsX100.get(), 100);
    t.drain();
    owner[0].flush(t.player);
    EXPECT_TRUE(owner[0].empty());
    EXPECT_EQ(t.player.seqLengthBarsX100.get(), 200);
    PlayerState::PatternPtr got;
    ASSERT_TRUE(t.player.patterns.pop(got));
    EXPECT_EQ(got->notes.size(), 3u);
    EXPECT_DOUBLE_EQ(got->lengthBeats, 8.0);

    // Fills go to their own ring, four beats long.
    t.e.publishList({n(0.0, 0.5)}, true);
    PlayerState::PatternPtr fill;
    ASSERT_TRUE(other.fills.pop(fill));
    EXPECT_DOUBLE_EQ(fill->lengthBeats, 4.0);
}

} // namespace jorv::ui::noteeditingtest
