/*
 * Drives the drop-down field with made-up mouse events and checks which index it ends on and which
 * changes it reports. The real menu is replaced by a counter, so a test plays the user's pick by
 * calling listClosed() with a menu id. Between a click and that call the field counts its list as
 * open, which also alters how it treats clicks and the wheel. Drag and wheel work only with scrub
 * on and keep to the allowed span; a pick from the list may leave it.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/SelectField.h"

#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

// Records menus instead of putting them on a screen.
class ListedSelect : public SelectField {
public:
    using SelectField::SelectField;
    int shown = 0;

protected:
    // Nothing closes the list by itself here: listOpen stays true until the test calls
    // listClosed().
    void showList(juce::PopupMenu) override { ++shown; }
};

class SelectFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme::setMode(theme::dark);
        // A short timeout keeps the delayed-list test quick. The setting is global to JUCE, so
        // TearDown puts 400 back for the tests that follow.
        juce::MouseEvent::setDoubleClickTimeout(30);
        field.setSize(60, 40);
        field.items = {"a", "b", "c", "d", "e"};
        field.index = 1;
        field.onChange = [this](int i) { changes.push_back(i); };
    }
    void TearDown() override { juce::MouseEvent::setDoubleClickTimeout(400); }

    // One press, one move and one release. Screen y grows downwards, so a negative dy is an upward
    // drag and raises the index.
    void dragBy(float dy)
    {
        field.mouseDown(jorv::ui::test::mouse(field, {30, 20}, {30, 20}));
        field.mouseDrag(jorv::ui::test::mouse(field, {30, 20 + dy}, {30, 20}, juce::ModifierKeys::leftButtonModifier, 1, true));
        field.mouseUp(jorv::ui::test::mouse(field, {30, 20 + dy}, {30, 20}, {}, 1, true));
    }
    void wheel(float deltaY, bool smooth, bool inertial = false, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        details.isInertial = inertial;
        details.isReversed = reversed;
        field.mouseWheelMove(jorv::ui::test::mouse(field, {30, 20}, {30, 20}, {}), details);
    }

    ListedSelect field {theme::blue};
    std::vector<int> changes;
};

TEST_F(SelectFieldTest, ScrubDragStepsEveryNinePixels)
{
    field.scrub = true;
    struct Case {
        float dy;
        int expected;
    };
    // Whole steps of nine pixels from index 1: -20 gives two steps up to 3, -8 gives none, and 9
    // gives one down to 0. 100 and -200 would go past the ends and stop at 0 and 4.
    for (const auto& c : {Case {-20, 3}, Case {-8, 1}, Case {100, 0}, Case {-200, 4}, Case {9, 0}}) {
        field.index = 1;
        dragBy(c.dy);
        EXPECT_EQ(field.index, c.expected) << c.dy;
    }
    EXPECT_EQ(field.shown, 0); // drags never open the list

    field.scrub = false;
    field.index = 1;
    changes.clear();
    dragBy(-40);
    EXPECT_EQ(field.index, 1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(SelectFieldTest, DragAndWheelStayInTheSpanButTheListDoesNot)
{
    field.scrub = true;
    field.firstChoice = 1;
    field.lastChoice = 2;
    // Both ends of this range can be chosen, so 1 to 2 allows two items.
    EXPECT_EQ(field.allowedSpan(), juce::Range<int>(1, 2));
    field.index = 0; // outside the span: the drag starts from its nearest end
    dragBy(20);
    EXPECT_EQ(field.index, 1);
    // Ten steps up from 1, stopped at the span's upper end.
    dragBy(-90);
    EXPECT_EQ(field.index, 2);
    for (int i = 0; i < 4; ++i)
        wheel(1.0f, false);
    EXPECT_EQ(field.index, 2);
    for (int i = 0; i < 4; ++i)
        wheel(-1.0f, false);
    EXPECT_EQ(field.index, 1);
    // Menu ids are the index plus one, so 1 picks item 0, which lies outside the span.
    field.listClosed(1);
    EXPECT_EQ(field.index, 0);

    struct SpanCase {
        int count, first, last;
        juce::Range<int> span;
    };
    // A last of -1 means up to the final item. A first beyond the list is pulled back, as in {1,
    // 3, -1}, and a last below the first leaves just the first, as in {5, 3, 1}. An empty list
    // gives 0 to 0.
    for (const auto& c : {SpanCase {0, 0, -1, {0, 0}}, SpanCase {1, 3, -1, {0, 0}}, SpanCase {5, -2, -1, {0, 4}},
             SpanCase {5, 3, 1, {3, 3}}, SpanCase {5, 0, 9, {0, 4}}}) {
        field.items.clear();
        for (int i = 0; i < c.count; ++i)
            field.items.add(juce::String(i));
        field.firstChoice = c.first;
        field.lastChoice = c.last;
        EXPECT_EQ(field.allowedSpan(), c.span) << c.count << " " << c.first << " " << c.last;
    }
}

TEST_F(SelectFieldTest, SmoothWheelKeepsItsRemainder)
{
    field.scrub = true;
    // A smooth step is 0.05, so 0.12 makes two steps, from 1 to 3, and leaves 0.02.
    wheel(0.12f, true);
    EXPECT_EQ(field.index, 3);
    EXPECT_NEAR(field.wheelRemainder, 0.02f, 1e-5f);
    wheel(0.04f, true); // the kept 0.02 makes this a whole step
    EXPECT_EQ(field.index, 4);
    EXPECT_NEAR(field.wheelRemainder, 0.01f, 1e-5f);
    wheel(-0.5f, true, true); // momentum is ignored
    EXPECT_EQ(field.index, 4);
    // A notched wheel moves one step per event whatever its delta; at 0.05 a step, 1.0 would have
    // run to the end.
    wheel(1.0f, false, false, true); // reversed wheel steps down
    EXPECT_EQ(field.index, 3);
    EXPECT_EQ(changes, std::vector<int>({3, 4, 3}));
}

TEST_F(SelectFieldTest, WheelGoesToTheParentWithoutScrubOrWhileTheListIsOpen)
{
    struct Parent : juce::Component {
        int wheels = 0;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;
    parent.addAndMakeVisible(field);
    wheel(1.0f, false);
    EXPECT_EQ(parent.wheels, 1);
    field.scrub = true;
    field.listOpen = true;
    wheel(1.0f, false);
    EXPECT_EQ(parent.wheels, 2);
    EXPECT_EQ(field.index, 1);
}

TEST_F(SelectFieldTest, ClickOpensTheListAndTheMenuResultIsReported)
{
    jorv::ui::test::click(field, {10, 10});
    EXPECT_EQ(field.shown, 1);
    EXPECT_TRUE(field.listOpen);

    // A press while the list is open never reopens it on release.
    jorv::ui::test::click(field, {10, 10});
    EXPECT_EQ(field.shown, 1);

    field.listClosed(0); // dismissed
    EXPECT_FALSE(field.listOpen);
    EXPECT_TRUE(changes.empty());
    // Id 0 above meant no pick; id 2 is index 1.
    field.listClosed(2); // the current item again: still reported
    field.listClosed(4);
    EXPECT_EQ(field.index, 3);
    EXPECT_EQ(changes, std::vector<int>({1, 3}));

    // Dragged or outside releases do nothing.
    field.mouseDown(jorv::ui::test::mouse(field, {10, 10}, {10, 10}));
    field.mouseUp(jorv::ui::test::mouse(field, {10, 12}, {10, 10}, {}, 1, true));
    field.mouseDown(jorv::ui::test::mouse(field, {10, 10}, {10, 10}));
    field.mouseUp(jorv::ui::test::mouse(field, {-1, 10}, {10, 10}));
    EXPECT_EQ(field.shown, 1);
}

TEST_F(SelectFieldTest, DoubleClickChoiceDelaysTheListAndCancelsIt)
{
    // With a double-click choice set, a click has to wait until it can no longer become a double
    // click.
    field.doubleClickChoice = 4;
    jorv::ui::test::click(field, {10, 10});
    EXPECT_EQ(field.shown, 0);
    jorv::ui::test::click(field, {10, 10}, 2);
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    // Four times the timeout, so a list that was still pending would have opened by now.
    jorv::ui::test::pump(120);
    EXPECT_EQ(field.shown, 0);
    EXPECT_EQ(field.index, 4);
    EXPECT_EQ(changes, std::vector<int>({4}));

    jorv::ui::test::click(field, {10, 10});
    EXPECT_TRUE(jorv::ui::test::pumpUntil([this] { return field.shown == 1; }));

    field.doubleClickChoice = 9; // beyond the list: nothing
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    EXPECT_EQ(field.index, 4);
}

TEST_F(SelectFieldTest, ShownTextAndMenuItems)
{
    EXPECT_EQ(field.shownText(), "b");
    field.overrideText = "mixed";
    EXPECT_EQ(field.shownText(), "mixed");
    field.overrideText = {};
    // Beyond the five items, so no entry matches and the placeholder is shown.
    field.index = 7;
    EXPECT_EQ(field.shownText(), juce::String::fromUTF8("\xe2\x80\x94"));

    field.index = 2;
    auto menu = field.buildList();
    std::vector<std::pair<int, bool>> seen;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        seen.emplace_back(it.getItem().itemID, it.getItem().isTicked);
    // Ids start at 1 because a JUCE menu returns 0 when dismissed. Index 2 is therefore ticked
    // under id 3.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>> {{1, false}, {2, false}, {3, true}, {4, false}, {5, false}}));

    field.items.clear();
    EXPECT_EQ(field.shownText(), juce::String::fromUTF8("\xe2\x80\x94"));
    field.scrub = true;
    changes.clear();
    wheel(1.0f, false);
    dragBy(-30);
    EXPECT_EQ(field.index, 2); // an empty list steps nowhere
    EXPECT_TRUE(changes.empty());
}

TEST_F(SelectFieldTest, FilledLookLiftsWhileTheListIsOpen)
{
    field.captioned = true;
    field.setSize(80, 22);
    juce::Image image(juce::Image::ARGB, 80, 22, true);
    {
        // The Graphics object ends with its block, so the drawing is finished before the pixel is
        // read.
        juce::Graphics g(image);
        field.paintAs(g, false);
    }
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), theme::blue.getARGB());
    field.listOpen = true;
    {
        juce::Graphics g(image);
        field.paintAs(g, false);
    }
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), theme::lift(theme::blue, 0.8695652f).getARGB());
}

} // namespace
