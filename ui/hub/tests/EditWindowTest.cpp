// The edit window as the main window builds it, with the strips' control row and faces, on a
// real player state without a display, driven by made-up mouse events and key presses.
// Binding and setters: stem peaks pass only when new or after a bind, keys work only in the
// roll (Escape only with a close callback), the ROWS and VIEW faders' ranges
// and texts, slice rows growing with the count, a null player dropping the waveform, the
// divider's reset, ROLL refused for a song played as a track. The roll's gestures on a
// 1000 x 400 window (a 4-beat loop over 560 pixels, 17 rows): writing on and off the grid,
// the 3-pixel click tolerance, double-click deletion, narrow notes, loop braces, a group
// stopped at the lowest row, Alt-drag copies, Ctrl+Alt velocity drags, Shift and Ctrl
// selection on notes and keys, wheel rows and zoom, the beside plan's thresholds; and the
// layout: the track switch in place of the chips, the grip only beside, the roll's controls
// only in the roll.
#include "ui/hub/HubEditWindow.h"

#include "app/GeneralPrefs.h"
#include "app/tests/MouseEvents.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui {
namespace {

namespace m = testmouse;
using Mods = juce::ModifierKeys;

// Members are destroyed in reverse order, so the window goes first, while the player it was bound
// to, JUCE and the temporary home still exist. Keep win last among them when adding members.
struct EditWindowTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    PlayerState player;
    std::unique_ptr<HubEditWindow> win;
    int ons = 0, offs = 0;

    void SetUp() override
    {
        // 100 hundredths of a bar give one bar, so the bind at the end of SetUp finds a loop of 4
        // beats. With the notes 560 pixels wide, a beat is 140 pixels, the scale behind the pixel
        // numbers in these tests.
        player.seqLengthBarsX100.set(100);
        player.mode.set(1);
        win = std::make_unique<HubEditWindow>();
        win->setSize(1000, 400);
        win->onNoteOn = [this](int, float) { ++ons; };
        win->onNoteOff = [this] { ++offs; };
        bind({});
    }
    // A null p stands for the fixture's own player, so a test that really wants no player has to
    // call win->bind itself.
    void bind(std::vector<Note> notes, PlayerState* p = nullptr)
    {
        win->bind(p != nullptr ? p : &player, 0, juce::Colours::orange, "loop", std::move(notes), {});
    }
    int xAt(double beat) const { return win->beatsToX(beat); }
    // Inverts the row order, since row 0 is at the top and holds the highest semitone. With
    // bottomRow -2 and 17 rows, semitone 0 is row -2 + 17 - 1 - 0 = 14. The 3 pixels put the point
    // inside the row, not on its edge. It reads bottomRow at the call, so a point taken before a
    // scroll is stale afterwards.
    int yAt(int semi) const
    {
        const int row = win->bottomRow + win->rowCount() - 1 - semi;
        return win->rowTop(row) + 3;
    }
    void press(juce::Point<int> p, Mods mods = {}, int clicks = 1)
    {
        win->mouseDown(m::at(*win, p.toFloat(), p.toFloat(), mods, clicks));
    }
    // Sends one move only: the pointer is at the second point while the event still carries the
    // first as its press point. A press must have come before it, and several drags may follow the
    // same press.
    void drag(juce::Point<int> from, juce::Point<int> to, Mods mods = {})
    {
        win->mouseDrag(m::at(*win, to.toFloat(), from.toFloat(), mods));
    }
    void release(juce::Point<int> from, juce::Point<int> to, Mods mods = {})
    {
        win->mouseUp(m::at(*win, to.toFloat(), from.toFloat(), mods));
    }
    void click(juce::Point<int> p, Mods mods = {})
    {
        press(p, mods);
        release(p, p, mods);
    }
};

// ---- Binding and setters ----

TEST_F(EditWindowTest, StemPeaksPassOnlyWhenNewOrAfterABind)
{
    int a = 0, b = 0;
    // The two counters tell which reader the view holds. The calls below ask for 0 entries with
    // null buffers, which is fine here because this reader writes nothing.
    const auto reader = [](int& count) {
        return [&count](int, int, int n, float*, float*, unsigned char*) {
            ++count;
            return n;
        };
    };
    const int identity = 0;
    // The key 5 and the address of identity together mark the peaks as known; the second call
    // repeats both with another reader, so it is ignored.
    win->setStemPeaks(reader(a), 5, &identity, {});
    ASSERT_NE(win->waveform, nullptr);
    win->waveform->stemPeaks(0, 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, 1);
    win->setStemPeaks(reader(b), 5, &identity, {});
    win->waveform->stemPeaks(0, 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, 2) << "same key and identity: the view keeps its reader";
    bind({});
    win->setStemPeaks(reader(b), 5, &identity, {});
    ASSERT_TRUE(win->waveform->stemPeaks);
    win->waveform->stemPeaks(0, 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(b, 1) << "a bind lets the next peaks through";
}

TEST_F(EditWindowTest, KeysOnlyInTheRollAndEscapeOnlyWithAClose)
{
    // Deleting the one note leaves something to undo, so the note's return shows whether the key
    // press was acted on.
    bind({{0.0, 1.0, 0, 0.8f}});
    win->selectAll();
    win->deleteSelected();
    ASSERT_TRUE(win->notes.empty());
    win->setMode(EditWindow::face);
    const juce::KeyPress undo('z', Mods::commandModifier, 0);
    EXPECT_FALSE(win->keyPressed(undo));
    EXPECT_TRUE(win->notes.empty());
    win->setMode(EditWindow::roll);
    EXPECT_TRUE(win->keyPressed(undo));
    EXPECT_EQ(win->notes.size(), 1u);

    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    // Returning false lets JUCE offer the key to the parent components, so Escape isn't swallowed
    // when there is nothing to close.
    EXPECT_FALSE(win->keyPressed(escape));
    int closed = 0;
    win->onClose = [&] { ++closed; };
    EXPECT_TRUE(win->keyPressed(escape));
    EXPECT_EQ(closed, 1);
}

TEST_F(EditWindowTest, RowsAndViewFaders)
{
    // The fader runs backwards to the row count: 1 is the closest view with 6 rows, 0 the widest
    // with 49.
    win->rowsFader.onChange(1.0f);
    EXPECT_EQ(win->visibleRows, 6);
    win->rowsFader.onChange(0.0f);
    EXPECT_EQ(win->visibleRows, 49);
    win->setKitMode(true);
    EXPECT_EQ(win->visibleRows, 8);
    // Neither the fader nor a direct zoomRows call may change a kit's rows, so both ways in are
    // tried before the check.
    win->rowsFader.onChange(1.0f);
    win->zoomRows(12);
    EXPECT_EQ(win->visibleRows, 8) << "kit rows stay eight";
    win->setKitMode(false);

    struct Case {
        double zoom;
        const char* text;
    };
    for (const Case c : {Case {1.0, "1 BAR"}, Case {2.0, "0.5 BARS"}, Case {0.5, "2 BARS"}}) {
        win->zoom = c.zoom;
        // The argument is 0 in all three cases, so the text has to come from the zoom: 4 beats at
        // zoom 1, 2 beats at zoom 2, which is half a bar, and 8 beats at zoom 0.5.
        EXPECT_EQ(win->viewFader.format(0.0f), juce::String(c.text)) << c.zoom;
    }
}

TEST_F(EditWindowTest, SliceRowsFollowTheCount)
{
    // Three slices still get 6 rows, the same minimum as the ROWS fader, and 60 slices stop at its
    // maximum of 49.
    win->setSliceMode(true, 3);
    EXPECT_EQ(win->visibleRows, 6);
    EXPECT_EQ(win->bottomRow, 0);
    win->setSliceMode(true, 60);
    EXPECT_EQ(win->visibleRows, 49) << "all slices were shown, so the rows grow";
    // Leaving the slices restores the 17 rows from semitone -2 that the other tests count on.
    win->setSliceMode(false, 0);
    EXPECT_EQ(win->visibleRows, 17);
    EXPECT_EQ(win->bottomRow, -2);
}

TEST_F(EditWindowTest, NullPlayerDropsTheWaveformAndKeepsTheNotes)
{
    ASSERT_NE(win->waveform, nullptr);
    const std::vector<Note> notes {{0.0, 1.0, 3, 0.5f}};
    // Called directly because the helper would put the fixture's player in place of the null.
    win->bind(nullptr, 0, juce::Colours::red, "", notes, {});
    EXPECT_EQ(win->waveform, nullptr);
    EXPECT_EQ(win->notes, notes);
    press({xAt(2.0), yAt(0)});
    EXPECT_EQ(win->notes, notes) << "without a player presses do nothing";
}

TEST_F(EditWindowTest, GripResetAndRollRefusedForATrack)
{
    win->splitFraction = 0.3;
    win->grip.onDoubleClick();
    // -1 lies outside the range of a fraction, so it can't be mistaken for a split that was
    // dragged.
    EXPECT_EQ(win->splitFraction, -1.0);

    player.mode.set(0);
    win->setMode(EditWindow::face);
    win->setTrack(true);
    win->rollChip.onClick();
    EXPECT_EQ(win->mode, EditWindow::face);
    win->resized();
    EXPECT_FALSE(win->rollChip.isVisible());
    EXPECT_TRUE(win->trackSwitch.isVisible()) << "the switch takes the chips' place";
    int left = 0;
    win->onLeaveTrack = [&](int) { ++left; };
    win->trackSwitch.onChange(0);
    EXPECT_EQ(left, 1);
    // The switch asks to leave through the callback and stays at 1 itself; the track state changes
    // when the owner answers, which this callback doesn't do.
    EXPECT_EQ(win->trackSwitch.position, 1);
}

// ---- Roll gestures ----

TEST_F(EditWindowTest, ClickWritesOneGridStepOnOrOffTheGrid)
{
    struct Case {
        bool snap;
        double at;
    };
    for (const Case c : {Case {true, 1.37}, Case {false, 1.37}}) {
        bind({});
        win->snapOn = c.snap;
        const juce::Point<int> p {xAt(c.at), yAt(0)};
        click(p);
        ASSERT_EQ(win->notes.size(), 1u) << c.snap;
        const Note& n = win->notes[0];
        // On the grid the start falls back to the step's beginning: 1.37 lies between 1.25 and
        // 1.5, so it becomes 1.25. Off the grid the expected value is read back from the pixel,
        // because xAt has already rounded the beat to a whole pixel.
        EXPECT_NEAR(n.start, c.snap ? 1.25 : win->xToBeats(p.x), 1e-9);
        EXPECT_DOUBLE_EQ(n.len, 0.25);
        EXPECT_EQ(n.semi, 0);
        EXPECT_FLOAT_EQ(n.vel, 0.8f);
        EXPECT_EQ(win->selection, std::set<int> {0});
    }
}

TEST_F(EditWindowTest, AClickMayMoveThreePixelsButNotFour)
{
    const juce::Point<int> p {xAt(2.0), yAt(2)};
    for (const int dx : {3, 4}) {
        // Starts empty again, or the note written in the 3-pixel pass would lie under the second
        // press.
        bind({});
        press(p);
        drag(p, p + juce::Point<int>(dx, 0));
        release(p, p + juce::Point<int>(dx, 0));
        EXPECT_EQ(win->notes.size(), dx == 3 ? 1u : 0u) << dx;
    }
}

TEST_F(EditWindowTest, NoSecondNoteOnTheSameGridLineAndDoubleClickDeletes)
{
    // The note is 0.1 beats or 14 pixels wide and the click lands about 21 pixels from its start.
    // It misses the note, but snaps to 1.0, where a note already begins. The refused write must
    // not leave an undo step either.
    bind({{1.0, 0.1, 0, 0.8f}});
    click({xAt(1.15), yAt(0)}); // right of the short note, same grid step and row
    EXPECT_EQ(win->notes.size(), 1u);
    EXPECT_TRUE(win->undoStack.empty());

    bind({});
    const juce::Point<int> p {xAt(3.0), yAt(1)};
    click(p);
    ASSERT_EQ(win->notes.size(), 1u);
    win->mouseDoubleClick(m::at(*win, p.toFloat(), p.toFloat(), {}, 2));
    EXPECT_TRUE(win->notes.empty());
}

TEST_F(EditWindowTest, NarrowNotesAreGrabbedAndResized)
{
    // 0.01 beats are 1.4 pixels, too few to hit, so the note answers over 5 pixels, from x0 to x0
    // + 4. A press in the middle of that area resizes it.
    bind({{2.0, 0.01, 0, 0.8f}});
    const int x0 = xAt(2.0);
    EXPECT_EQ(win->noteAt({x0, yAt(0)}), 0);
    EXPECT_EQ(win->noteAt({x0 + 4, yAt(0)}), 0);
    EXPECT_EQ(win->noteAt({x0 + 5, yAt(0)}), -1);
    press({x0 + 2, yAt(0)});
    EXPECT_EQ(win->dragKind, EditWindow::resize);
    release({x0 + 2, yAt(0)}, {x0 + 2, yAt(0)});

    bind({{2.0, 1.0, 0, 0.8f}, {2.0, 1.0, 0, 0.4f}});
    EXPECT_EQ(win->noteAt({xAt(2.5), yAt(0)}), 1) << "the later note is on top";
}

TEST_F(EditWindowTest, LoopBracesKeepABeat)
{
    // Above the first row, which starts at y 18, so the press meets the braces and not a note.
    const int y = 6;
    const juce::Point<int> start {xAt(0.0), y};
    press(start);
    EXPECT_EQ(win->dragKind, EditWindow::loopStart);
    drag(start, {xAt(3.9), y});
    // The end stays at 4 and the loop may not get shorter than one beat, so the start stops at 3.0
    // although the pointer is at 3.9.
    EXPECT_DOUBLE_EQ(win->loopStartBeats, 3.0);
    EXPECT_DOUBLE_EQ(win->loopBeats, 1.0);
    release(start, {xAt(3.9), y});

    // Puts the loop back to beats 0 to 4 before the bind, so the end brace is tried from a full
    // bar again.
    player.loopStartBarsX100.set(0);
    player.seqLengthBarsX100.set(100);
    bind({});
    // Beat 4 is at x 1000, just outside a window 1000 pixels wide, so one pixel is taken off to
    // stay inside.
    const juce::Point<int> end {xAt(4.0) - 1, y};
    press(end);
    EXPECT_EQ(win->dragKind, EditWindow::loopEnd);
    drag(end, {xAt(0.0) - 20, y});
    EXPECT_DOUBLE_EQ(win->loopBeats, 1.0);
    release(end, end);

    win->setFillView(true);
    press({xAt(0.0), y});
    EXPECT_EQ(win->dragKind, EditWindow::none) << "the fill's loop has no braces";
}

TEST_F(EditWindowTest, AGroupStopsAtTheLowestRow)
{
    bind({{0.0, 1.0, -34, 0.8f}, {1.0, 1.0, -30, 0.8f}, {2.0, 1.0, -20, 0.8f}});
    win->selectAll();
    // Brings rows -36 to -20 into view, so all three notes lie on shown rows.
    win->bottomRow = -36;
    const juce::Point<int> p {xAt(0.5), yAt(-34)};
    press(p);
    ASSERT_EQ(win->dragKind, EditWindow::move);
    // The pointer ends below the window. The lowest note, at -34, has room for two rows, so the
    // whole group moves by -2 and keeps its intervals; stopping each note by itself would squash
    // the chord.
    drag(p, {p.x, yAt(-36) + 40});
    EXPECT_EQ(win->notes[0].semi, -36);
    EXPECT_EQ(win->notes[1].semi, -32);
    EXPECT_EQ(win->notes[2].semi, -22);
}

TEST_F(EditWindowTest, AltDragCopies)
{
    const std::vector<Note> notes {{1.0, 1.0, 0, 0.8f}, {2.0, 1.0, 2, 0.8f}};
    bind(notes);
    const juce::Point<int> p {xAt(1.5), yAt(0)};
    press(p, Mods::altModifier);
    ASSERT_EQ(win->dragKind, EditWindow::copy);
    drag(p, {p.x, yAt(1)}, Mods::altModifier);
    // The copy is appended as index 2 and becomes the selection, while the source keeps index 0.
    ASSERT_EQ(win->notes.size(), 3u);
    EXPECT_EQ(win->notes[0], notes[0]) << "the source stays";
    EXPECT_EQ(win->notes[2].semi, 1);
    EXPECT_EQ(win->selection, std::set<int> {2});
    drag(p, p, Mods::altModifier);
    // A drag is worked out from the notes as they were at the press, not from the previous move.
    // Going back therefore removes the copy, and a note replaced on the way isn't lost.
    EXPECT_EQ(win->notes, notes) << "back in place: as at the press";
    EXPECT_EQ(win->selection, std::set<int> {0});
    // Onto the other note: the copy replaces it.
    drag(p, {xAt(2.5), yAt(2)}, Mods::altModifier);
    // One beat right and two rows up puts the copy at 2.0 on row 2, exactly where the second note
    // was, so there are two notes and not three.
    ASSERT_EQ(win->notes.size(), 2u);
    EXPECT_EQ(win->notes[0], notes[0]);
    EXPECT_EQ(win->notes[1].start, 2.0);
    EXPECT_EQ(win->notes[1].semi, 2);
}

TEST_F(EditWindowTest, CtrlAltDragChangesVelocityFromItsLastStep)
{
    bind({{1.0, 1.0, 0, 0.8f}});
    const Mods both(Mods::ctrlModifier | Mods::altModifier);
    const juce::Point<int> p {xAt(1.5), yAt(0)};
    press(p, both);
    ASSERT_EQ(win->dragKind, EditWindow::velocity);
    drag(p, p - juce::Point<int>(0, 10), both);
    // A pixel is worth 0.01, so 10 pixels up take 0.8 to 0.9.
    EXPECT_NEAR(win->notes[0].vel, 0.9f, 1e-5);
    drag(p, p - juce::Point<int>(0, 50), both);
    EXPECT_FLOAT_EQ(win->notes[0].vel, 1.0f);
    drag(p, p, both);
    // Unlike a move, this drag adds the distance since the last event to the current value. The 40
    // pixels before this stopped at 1.0, so 50 pixels down give 0.5 and not the 0.8 of the press.
    EXPECT_NEAR(win->notes[0].vel, 0.5f, 1e-5) << "it stopped at 1 on the way up";
    drag(p, p + juce::Point<int>(0, 200), both);
    // The lower limit is 0.05, so a drag can't bring a note down to zero.
    EXPECT_FLOAT_EQ(win->notes[0].vel, 0.05f);
    release(p, p);
    EXPECT_EQ(win->undoStack.size(), 1u) << "one drag, one undo step";
}

TEST_F(EditWindowTest, ShiftOrCtrlAddsAndKeysSelectRows)
{
    bind({{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 0, 0.8f}, {2.0, 1.0, 4, 0.8f}});
    for (const Mods mods : {Mods(Mods::shiftModifier), Mods(Mods::ctrlModifier)}) {
        win->selection = {0};
        press({xAt(2.5), yAt(4)}, mods);
        EXPECT_EQ(win->selection, (std::set<int> {0, 2}));
        release({xAt(2.5), yAt(4)}, {xAt(2.5), yAt(4)});
        press({xAt(0.5), yAt(0)}, mods);
        EXPECT_EQ(win->selection, std::set<int> {2}) << "a selected note leaves the selection";
        // With the note just taken out of the selection, no drag begins, so moving on from here
        // shifts nothing.
        EXPECT_EQ(win->dragKind, EditWindow::none);
    }
    // 10 pixels left of the notes lies inside the 34-pixel key strip.
    const int keyX = win->noteLeft() - 10;
    win->selection = {};
    // The presses on notes above may have sounded too, so the key is judged by the difference and
    // not by the total.
    const int before = ons;
    press({keyX, yAt(0)});
    EXPECT_EQ(win->selection, (std::set<int> {0, 1}));
    EXPECT_EQ(ons, before + 1) << "a key sounds";
    press({keyX, yAt(0)}, Mods::shiftModifier);
    EXPECT_TRUE(win->selection.empty()) << "all of the row were selected: they leave";
    win->selection = {2};
    press({keyX, yAt(7)});
    EXPECT_TRUE(win->selection.empty()) << "a key without notes empties the selection";
}

TEST_F(EditWindowTest, WheelScrollsRowsAndZooms)
{
    const auto at = m::at(*win, 600.0f, 200.0f);
    win->mouseWheelMove(at, m::wheel(0.0f, 0.05f));
    // A turn of 0.05 is less than one row, but it is kept: the second one completes the row and
    // moves the view from -2 to -1.
    EXPECT_EQ(win->bottomRow, -2);
    win->mouseWheelMove(at, m::wheel(0.0f, 0.05f));
    EXPECT_EQ(win->bottomRow, -1);
    win->mouseWheelMove(at, m::wheel(0.0f, 25.0f));
    // The top semitone is 36, so with 17 rows shown the lowest can be 20 at most.
    EXPECT_EQ(win->bottomRow, 37 - 17) << "at most the top";
    const double z = win->zoom;
    win->mouseWheelMove(m::at(*win, 600.0f, 200.0f, Mods::commandModifier), m::wheel(0.0f, 0.01f));
    // Even a turn of 0.01 zooms by the full factor of 1.6.
    EXPECT_DOUBLE_EQ(win->zoom, z * 1.6);

    // Pinching out at the notes' middle keeps the beat under the pointer until one beat shows.
    win->zoom = 1.0;
    win->scrollBeats = 0.0;
    const int middle = win->noteLeft() + win->noteWidth() / 2;
    const double under = win->xToBeats(middle);
    // From 4 beats, three steps of 1.5 leave about 1.19 and the fourth would go below 1, so the
    // last three run at the limit, where the beat under the pointer must hold as well.
    for (int i = 0; i < 6; ++i) {
        win->mouseMagnify(m::at(*win, static_cast<float>(middle), 200.0f), 1.5f);
        EXPECT_NEAR(win->xToBeats(middle), under, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(win->visibleBeats(), 1.0);
    // Comparisons with NaN are false, so a plain range limit may let it through; the view must
    // stay as it was.
    win->mouseMagnify(m::at(*win, static_cast<float>(middle), 200.0f), std::numeric_limits<float>::quiet_NaN());
    EXPECT_DOUBLE_EQ(win->visibleBeats(), 1.0);
}

TEST_F(EditWindowTest, BesidePlanThresholds)
{
    // The window takes the preference when it is built. It is shared by the whole process, so it
    // is put back at once for the tests that follow.
    GeneralPrefs::current().rollBeside = true;
    win = std::make_unique<HubEditWindow>();
    GeneralPrefs::current().rollBeside = false;
    bind({});
    struct Case {
        int mode, width;
        bool beside;
    };
    // 813 is the sum of the least widths: 406 for the panel, a gap of 6, 200 for the face, 7
    // between the panes and 194 for the roll. One pixel less and the panes no longer fit. Mode 4
    // needs 358 pixels more and mode 3 needs 416 more; mode 0 never splits, even at 2000.
    const Case cases[] {{1, 813, true}, {1, 812, false}, {2, 813, true}, {4, 1171, true}, {4, 1170, false},
        {3, 1229, true}, {3, 1228, false}, {0, 2000, false}};
    for (const Case& c : cases) {
        player.mode.set(c.mode);
        win->setSize(c.width, 400);
        const auto plan = win->splitPlan();
        EXPECT_EQ(plan.beside, c.beside) << c.mode << " at " << c.width;
        win->resized();
        EXPECT_EQ(win->grip.isVisible(), c.beside);
    }
    player.mode.set(1);
    win->setSize(813, 400);
    EXPECT_EQ(win->splitPlan().faceWidth, 200);
    EXPECT_EQ(win->splitPlan().rollWidth, 194);
}

TEST_F(EditWindowTest, RollControlsShowOnlyInTheRollAndEveryViewPaints)
{
    juce::Image image(juce::Image::ARGB, 1000, 400, true);
    juce::Graphics g(image);
    win->resized();
    EXPECT_TRUE(win->viewFader.isVisible());
    EXPECT_FALSE(win->notesCaption.isEmpty());
    win->paint(g);
    win->setMode(EditWindow::face);
    // The waveform ends at y 392, so this point is below it but still within the window.
    click({win->beatsToX(1.0), 394}); // the face pane's bottom margin, over the hidden roll
    EXPECT_TRUE(win->notes.empty()) << "no note is written where the roll is not shown";
    EXPECT_FALSE(win->viewFader.isVisible());
    EXPECT_TRUE(win->notesCaption.isEmpty());
    EXPECT_TRUE(win->waveform->isVisible());
    win->paint(g);
    for (const int mode : {2, 3, 4}) {
        player.mode.set(mode);
        win->setSliceMode(mode == 2 || mode == 4, mode == 4 ? 8 : 5);
        win->setKitMode(mode == 4);
        win->setMode(EditWindow::roll);
        // The second note starts after the loop's end at beat 4 and, with 5 slices, lies past the
        // last one, so painting meets dimmed notes too.
        bind({{0.0, 1.0, 1, 0.8f}, {5.0, 1.0, 6, 0.2f}});
        win->paint(g);
        win->setMode(EditWindow::face);
        win->paint(g);
    }
}

TEST_F(EditWindowTest, LayoutInNumbers)
{
    // The roll at 1000 x 400: the panel is 406 wide, the notes start after a 34-pixel key strip
    // and the roll's controls stand right of the 256-pixel control row.
    win->resized();
    EXPECT_EQ(win->panelWidth(), 406);
    EXPECT_EQ(win->noteLeft(), 440);
    EXPECT_EQ(win->noteWidth(), 560);
    // 9 pixels of margin, the control row and a gap of 8 put the fader at 273. Its width of 124
    // ends it at 397, 9 pixels before the panel's edge, in line with the close pill.
    EXPECT_EQ(win->viewFader.getX(), 9 + 256 + 8);
    EXPECT_EQ(win->viewFader.getWidth(), 406 - 18 - 256 - 8);
    EXPECT_EQ(win->clearPill.getBottom(), 400 - 8);
    EXPECT_EQ(win->closePill.getBounds(), juce::Rectangle<int>(406 - 58 - 9, 8, 58, 20));
    // Rows: each top rounded by itself, a row of 17 over 378 pixels.
    EXPECT_EQ(win->rowTop(0), 18);
    EXPECT_EQ(win->rowTop(17), 18 + 378);
    // A row's top pixel belongs to that row and the pixel above it to the next semitone up, so no
    // pixel between rows is left without one.
    EXPECT_EQ(win->yToSemitone(win->rowTop(14)), 0);
    EXPECT_EQ(win->yToSemitone(win->rowTop(14) - 1), 1);

    // The face: the panel narrows to 274 and the waveform fills the pane, its side controls
    // at its right edge.
    win->setMode(EditWindow::face);
    EXPECT_EQ(win->panelWidth(), 274);
    // 6 pixels of margin on both sides, so the waveform runs from 280 to 994, and 8 above and
    // below.
    EXPECT_EQ(win->waveform->getBounds(), juce::Rectangle<int>(280, 8, 1000 - 274 - 12, 384));
    EXPECT_EQ(win->zoomInChip.getBounds(), juce::Rectangle<int>(280 + 714 - 22 - 6, 12, 22, 16));
    EXPECT_EQ(win->zoomOutChip.getY(), 30);
    EXPECT_EQ(win->waveform->seams, 0);

    // A track: the switch in the chips' place.
    player.mode.set(0);
    win->setTrack(true);
    EXPECT_EQ(win->trackSwitch.getBounds(), juce::Rectangle<int>(9, 8, 190, 20));
    // The switch ends at 199, which leaves 8 pixels before the pill at 207.
    EXPECT_EQ(win->closePill.getBounds(), juce::Rectangle<int>(274 - 67, 8, 58, 20));
    EXPECT_TRUE(win->trackFace.isVisible());
    EXPECT_FALSE(win->waveform->isVisible());
}

TEST_F(EditWindowTest, NoteBoxesDimmingAndLabels)
{
    // 17 rows over 378 pixels: a box is one pixel below its row's top and three shorter.
    juce::Rectangle<int> box;
    ASSERT_TRUE(win->noteBox({1.0, 0.5, 0, 0.8f}, box));
    const int top = win->rowTop(14), height = win->rowTop(15) - top;
    EXPECT_EQ(box, juce::Rectangle<int>(win->beatsToX(1.0), top + 1, 70, height - 3));
    // The highest row shown is -2 + 16 = 14, so 15 is the first one out of view.
    EXPECT_FALSE(win->noteBox({1.0, 0.5, 15, 0.8f}, box)) << "above the rows shown";
    EXPECT_FALSE(win->noteBox({4.5, 0.5, 0, 0.8f}, box)) << "right of the span shown";
    // 18 pixels above the rows and 4 below are fixed, so 22 + 51 leaves 3 pixels for each of the
    // 17 rows. The box, three shorter than its row, then has no height, yet the note still counts
    // as shown.
    win->setSize(1000, 22 + 17 * 3); // rows of 3 pixels
    ASSERT_TRUE(win->noteBox({1.0, 0.001, 0, 0.8f}, box));
    EXPECT_EQ(box.getHeight(), 0);
    EXPECT_EQ(box.getWidth(), 3) << "a very short note is still drawn 3 pixels wide";
    win->setSize(1000, 400);

    // Loop 0-4: notes outside it dim, in the fill view too; slice rows past the count dim.
    EXPECT_FLOAT_EQ(win->noteDim({3.9, 1.0, 0, 0.8f}), 1.0f);
    EXPECT_FLOAT_EQ(win->noteDim({4.0, 1.0, 0, 0.8f}), 0.34f);
    win->setFillView(true);
    EXPECT_FLOAT_EQ(win->noteDim({5.0, 1.0, 0, 0.8f}), 0.34f);
    win->setFillView(false);
    win->setSliceMode(true, 5);
    EXPECT_FLOAT_EQ(win->noteDim({1.0, 1.0, 4, 0.8f}), 1.0f);
    // Five slices are rows 0 to 4, so row 5 is the first past the count.
    EXPECT_FLOAT_EQ(win->noteDim({1.0, 1.0, 5, 0.8f}), 0.34f);

    struct Label {
        double beats;
        const char* text;
    };
    for (const Label l :
        {Label {1.0, "0.25 BARS"}, Label {2.0, "0.5 BARS"}, Label {4.0, "1 BAR"}, Label {8.0, "2 BARS"}})
        EXPECT_EQ(EditWindow::loopLabel(l.beats), juce::String(l.text));
    // Twelve semitones make an octave and 0 is C0, so the lowest row, -36, is C-3.
    for (const auto& [semi, text] :
        {std::pair {0, "C0"}, std::pair {12, "C1"}, std::pair {-12, "C-1"}, std::pair {-36, "C-3"}})
        EXPECT_EQ(EditWindow::keyLabel(semi), juce::String(text));
}

TEST_F(EditWindowTest, BesideLayoutSharesTheRoomAndTheGripMovesIt)
{
    GeneralPrefs::current().rollBeside = true;
    win = std::make_unique<HubEditWindow>();
    GeneralPrefs::current().rollBeside = false;
    win->setSize(1400, 400);
    bind({});
    // P = 406, rest = 988: the face and the roll get (988 - 7) / 2 and the remainder.
    const auto plan = win->splitPlan();
    ASSERT_TRUE(plan.beside);
    EXPECT_EQ(plan.faceWidth, 490);
    EXPECT_EQ(plan.rollWidth, 491);
    EXPECT_EQ(win->rollLeft(), 406 + 490 + 7);
    // The grip is 13 pixels wide, wider than the gap of 7, and its line at gripX is the middle
    // pixel, with 6 on either side to catch.
    EXPECT_EQ(win->grip.getBounds(), juce::Rectangle<int>(406 + 490, 0, 13, 400));
    EXPECT_EQ(win->gripX, 406 + 490 + 6);
    EXPECT_EQ(win->waveform->getBounds(), juce::Rectangle<int>(412, 8, 903 - 412, 384));
    EXPECT_EQ(win->waveform->seams, 2);

    // The callback takes an x in the window; the face starts at 412, so the rest of the sum is the
    // width asked for.
    win->grip.onDrag(406 + 6 + 300);
    EXPECT_EQ(win->splitPlan().faceWidth, 300);
    win->grip.onDrag(406 + 6 + 900);
    // The panes share 981 pixels, so the 900 asked for is cut to 787 for the face.
    EXPECT_EQ(win->splitPlan().rollWidth, 194) << "the roll keeps its minimum";

    // A press on the face shows the face; a press in the roll pane takes the roll back and
    // writes in the same press.
    win->halfPress.onPress();
    EXPECT_EQ(win->mode, EditWindow::face);
    // Taken after the grip has moved, because the roll's left edge, and with it each beat's x, has
    // changed.
    const juce::Point<int> p {win->beatsToX(1.0), yAt(0)};
    click(p);
    EXPECT_EQ(win->mode, EditWindow::roll);
    EXPECT_EQ(win->notes.size(), 1u);
}

} // namespace
} // namespace jorv::ui
