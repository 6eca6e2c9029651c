// The note editor's gestures in its own pixels, on a 400 x 170 note area of seventeen
// 10-pixel rows and 100 pixels per beat: a click writes a snapped note on release, a band of
// more than 3 pixels writes nothing, notes are selected, moved as a block, resized, copied
// with alt and given velocities by their designed rules; hits favour the later note and a
// thin note is still 4 pixels wide to the pointer; the more-notes arrows, the key column,
// the wheel, the alt-wheel zoom and the pinch act as designed; and a double click on empty
// space, as the window system delivers it, writes and deletes the same note.
#include "ui/strips/RollModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui::roll {
namespace {

struct GestureEditor : Editor {
    using Editor::Editor;
    // Stands in for the hear-notes preference, so a test can turn it off without any stored
    // setting.
    bool hear = true;
    bool hearNotesOnGrid() const override { return hear; }
};

struct RollGestures : ::testing::Test {
    // Declared before the editor, which takes this raw pointer when it is built and is destroyed
    // first.
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>();
    GestureEditor roll {player.get()};
    std::vector<int> sounded;

    void SetUp() override
    {
        // The key column takes 34 pixels on the left, and the 170 pixels of rows begin 2 pixels
        // down.
        roll.resizedTo(34 + 400, 4 + 170);
        roll.onAudition = [this](int row, float) { sounded.push_back(row); };
        load({});
    }
    // Puts in the notes first and pins the view afterwards, so rows -8 to 8 and beats 0 to 4 show
    // whatever setNotes did to the view. x() and y() are right only for this view; a test that
    // scrolls or zooms must load again before using them.
    void load(std::vector<Note> notes)
    {
        roll.autoFit = false;
        roll.setNotes(std::move(notes));
        roll.rowCount = 17;
        roll.lowRow = -8;
        roll.lengthBeats = 4.0;
        roll.zoom = 1.0;
        roll.viewStart = 0.0;
    }
    static int x(double beat) { return 34 + static_cast<int>(beat * 100.0); }
    // The middle of a row, counted down from row 8 at the top: row 0 gives 2 + 80 + 5 = 87.
    static int y(int row) { return 2 + (8 - row) * 10 + 5; }
    static Pointer at(int px, int py, Mods mods = {}, int clicks = 1) { return {px, py, px, py, clicks, mods}; }
    // Moves only the current position; the press position, click count and modifiers stay those of
    // the press, as in a real drag.
    static Pointer dragged(const Pointer& down, int px, int py)
    {
        Pointer p = down;
        p.x = px;
        p.y = py;
        return p;
    }
    void click(int px, int py, Mods mods = {})
    {
        const Pointer p = at(px, py, mods);
        roll.mouseDown(p);
        roll.mouseUp(p);
    }
    // Sends two drag events, halfway and at the end, so rules that hold once per gesture are tried
    // against more than one event.
    void drag(int x0, int y0, int x1, int y1, Mods mods = {})
    {
        const Pointer down = at(x0, y0, mods);
        roll.mouseDown(down);
        roll.mouseDrag(dragged(down, (x0 + x1) / 2, (y0 + y1) / 2));
        roll.mouseDrag(dragged(down, x1, y1));
        roll.mouseUp(dragged(down, x1, y1));
    }
    static Note note(double start, double len, int semi = 0, float vel = 0.8f) { return {start, len, semi, vel}; }
};

TEST_F(RollGestures, AClickWritesASnappedNoteOnRelease)
{
    // Beat 1.3 is pixel 164; the quarter-beat grid takes the note back to 1.25, and it is one grid
    // step long.
    click(x(1.3), y(0));
    ASSERT_EQ(roll.notes.size(), 1u);
    EXPECT_EQ(roll.notes[0], note(1.25, 0.25, 0, 0.8f));
    EXPECT_EQ(roll.selection, std::set<int> {0});
    EXPECT_EQ(roll.leadIndex, 0);
    EXPECT_EQ(player->patterns.size(), 1u) << "the note went to the engine";
    // The new note covers pixels 159 to 184, so pixel 164 now hits it.
    click(x(1.3), y(0));
    EXPECT_EQ(roll.notes.size(), 1u) << "the second click grabs the note instead";
}

TEST_F(RollGestures, ABandOfMoreThanThreePixelsWritesNothing)
{
    drag(x(1.0), y(2), x(1.0) + 3, y(2));
    EXPECT_EQ(roll.notes.size(), 1u) << "3 pixels still count as a click";
    load({});
    drag(x(1.0), y(2), x(1.0) + 4, y(2));
    EXPECT_TRUE(roll.notes.empty());
}

TEST_F(RollGestures, SelectionMovesAsABlock)
{
    load({note(0.0, 0.5), note(1.0, 0.5), note(2.0, 0.5)});
    roll.selectAll();
    // Grabs the middle note and pulls it 100 pixels, so all three selected notes move one beat.
    drag(x(1.2), y(0), x(2.2), y(0));
    EXPECT_DOUBLE_EQ(roll.notes[0].start, 1.0);
    EXPECT_DOUBLE_EQ(roll.notes[1].start, 2.0);
    EXPECT_DOUBLE_EQ(roll.notes[2].start, 3.0);
    EXPECT_EQ(roll.undoStack.size(), 1u) << "one snapshot for the whole gesture";

    roll.selection = {2};
    click(x(1.2), y(0)); // the note now at 1
    EXPECT_EQ(roll.selection, std::set<int> {0}) << "an unselected note is selected alone";

    load({note(1.0, 0.5), note(2.0, 0.5)});
    roll.selectAll();
    // The pull is 2.2 beats to the left, but the first note has only 1 beat of room, so both move
    // by 1 and keep their distance.
    drag(x(2.2), y(0), x(0.0), y(0));
    EXPECT_DOUBLE_EQ(roll.notes[0].start, 0.0) << "the block stops when its earliest note reaches 0";
    EXPECT_DOUBLE_EQ(roll.notes[1].start, 1.0);
}

TEST_F(RollGestures, ShiftClickOnTheLeadRemovesIt)
{
    load({note(0.0, 0.5), note(1.0, 0.5), note(2.0, 0.5)});
    roll.selectAll();
    roll.leadIndex = 1;
    // The flags are positional: shift is the first, control the third and alt the fourth. The lead
    // passes to a note that is still selected.
    click(x(1.2), y(0), {true, false, false, false, false});
    EXPECT_EQ(roll.selection, (std::set<int> {0, 2}));
    EXPECT_EQ(roll.leadIndex, 0);
}

TEST_F(RollGestures, ResizeGrabsNearTheRightEdge)
{
    load({note(1.0, 0.2)}); // 134 ... 154
    // The resize zone reaches 5 pixels in from the right edge at 154, so 149 resizes and 148
    // moves.
    roll.mouseDown(at(149, y(0)));
    EXPECT_EQ(roll.dragMode, DragMode::resize);
    roll.mouseUp(at(149, y(0)));
    roll.mouseDown(at(148, y(0)));
    EXPECT_EQ(roll.dragMode, DragMode::move);
    roll.mouseUp(at(148, y(0)));

    // A note 5 pixels wide lies wholly inside the resize zone, so no pixel of it starts a move.
    load({note(1.0, 0.05)}); // 134 ... 139
    for (int px = 134; px <= 138; ++px) {
        roll.mouseDown(at(px, y(0)));
        EXPECT_EQ(roll.dragMode, DragMode::resize) << px;
        roll.mouseUp(at(px, y(0)));
    }

    load({note(1.0, 1.0)});
    // The edge is pulled past the note's own start; the length stops at 0.125 instead of reaching
    // zero or going negative.
    drag(x(2.0), y(0), x(0.0), y(0));
    EXPECT_DOUBLE_EQ(roll.notes[0].len, 0.125) << "half a grid step at least";
}

TEST_F(RollGestures, VelocityDrags)
{
    load({note(1.0, 1.0)});
    const Mods control {false, false, true, false, false};
    drag(x(1.5), y(0), x(1.5), y(0) - 50, control);
    EXPECT_FLOAT_EQ(roll.notes[0].vel, 1.0f);
    // The pointer ends at y 187, below the editor's 174 pixels, and the drag still counts.
    // Velocity stops at 0.05, so a note cannot be dragged to silence.
    drag(x(1.5), y(0), x(1.5), y(0) + 100, control);
    EXPECT_FLOAT_EQ(roll.notes[0].vel, 0.05f);
}

TEST_F(RollGestures, AltDragCopies)
{
    const Mods alt {false, false, false, true, false};
    load({note(0.0, 0.5), note(1.0, 0.5)});
    // Start and end are the same point, so the copy would land on its own original. The gesture
    // still leaves one undo step.
    drag(x(0.2), y(0), x(0.2), y(0), alt);
    EXPECT_EQ(roll.notes.size(), 2u) << "back where it began: nothing copied";
    EXPECT_EQ(roll.undoStack.size(), 1u);

    load({note(0.0, 0.5), note(1.0, 0.5)});
    // The copy of the first note lands on beat 1, where an equal note already is; without the
    // replacement there would be three.
    drag(x(0.2), y(0), x(1.2), y(0), alt);
    EXPECT_EQ(roll.notes.size(), 2u) << "onto an identical note: replaced, not doubled";

    load({note(0.0, 0.5)});
    // Two beats right and three rows up; the selection passes to the copy, so a further move would
    // leave the original alone.
    drag(x(0.2), y(0), x(2.2), y(3), alt);
    ASSERT_EQ(roll.notes.size(), 2u);
    EXPECT_EQ(roll.notes[1], note(2.0, 0.5, 3));
    EXPECT_EQ(roll.notes[0], note(0.0, 0.5)) << "the original stays";
    EXPECT_EQ(roll.selection, std::set<int> {1});
}

TEST_F(RollGestures, HitTests)
{
    load({note(1.0, 1.0), note(1.5, 1.0)});
    EXPECT_EQ(roll.noteAt(x(1.7), y(0)), 1) << "the later note wins where they overlap";
    load({note(1.0, 0.01)});
    // The note is 1 pixel wide at 134 but can be hit up to 138. Only the width is stretched: the
    // row above misses.
    EXPECT_EQ(roll.noteAt(138, y(0)), 0);
    EXPECT_EQ(roll.noteAt(139, y(0)), -1);
    EXPECT_EQ(roll.noteAt(x(1.0), y(1)), -1);
}

TEST_F(RollGestures, ArrowsAndTheKeyColumn)
{
    // This point is in the key column on the top row, 8, where the more-notes arrow appears once
    // notes lie above the view.
    click(10, 4);
    EXPECT_EQ(sounded, std::vector<int> {8}) << "no notes above: an ordinary key-column click";
    load({note(0.0, 1.0, 20)});
    // Set after load, which turns it off, to show that the arrow ends automatic fitting. Row 20
    // becomes the top of 17 rows, so the lowest is 20 - 16 = 4.
    roll.autoFit = true;
    click(10, 4);
    EXPECT_EQ(roll.lowRow, 4);
    EXPECT_FALSE(roll.autoFit);

    load({note(0.0, 1.0, 2)});
    roll.hear = false;
    sounded.clear();
    click(20, y(2));
    EXPECT_EQ(sounded, std::vector<int> {2}) << "the key column sounds whatever the preference";
    EXPECT_EQ(roll.selection, std::set<int> {0});
    sounded.clear();
    roll.mouseDown(at(x(0.5), y(2)));
    EXPECT_TRUE(sounded.empty()) << "a note click stays silent";
    roll.mouseUp(at(x(0.5), y(2)));
}

TEST_F(RollGestures, WheelAndPinch)
{
    // One row takes 0.15 of wheel travel: the first 0.1 only accumulates, the second makes 0.2,
    // which scrolls one row and carries 0.05 over.
    roll.wheel(at(100, 50), 0.0f, 0.1f);
    roll.wheel(at(100, 50), 0.0f, 0.1f);
    EXPECT_EQ(roll.lowRow, -7);
    EXPECT_NEAR(roll.wheelAccum, 0.05f, 1e-6f);

    const Mods alt {false, false, false, true, false};
    roll.wheel(at(100, 50, alt), 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(roll.zoom, 1.6);
    // Repeated notches run into the zoom limit, where span() stays at 1.0.
    for (int k = 0; k < 10; ++k)
        roll.wheel(at(100, 50, alt), 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(roll.span(), 1.0);

    load({});
    roll.zoom = 0.5;
    roll.viewStart = 2.0;
    const int px = 34 + 200;
    // Read through beatAtX, since x() does not hold at this zoom and scroll position.
    const double before = roll.beatAtX(px);
    roll.magnify(at(px, 50), 1.5f);
    EXPECT_NEAR(roll.beatAtX(px), before, 1e-9) << "the beat under the pointer stays";
}

TEST_F(RollGestures, ADoubleClickOnEmptySpaceWritesAndDeletes)
{
    const Pointer p = at(x(1.0), y(0));
    roll.mouseDown(p);
    roll.mouseUp(p);
    ASSERT_EQ(roll.notes.size(), 1u);
    // The second press falls on the note just written, so it grabs that note and adds neither a
    // note nor an undo step. The double click then deletes it, which leaves two steps: the write
    // and the delete.
    Pointer second = p;
    second.clicks = 2;
    roll.mouseDown(second);
    roll.mouseUp(second);
    roll.mouseDoubleClick(second);
    EXPECT_TRUE(roll.notes.empty());
    EXPECT_EQ(roll.undoStack.size(), 2u);
}

} // namespace
} // namespace jorv::ui::roll
