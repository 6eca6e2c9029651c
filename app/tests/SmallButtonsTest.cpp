/*
 * Drives the small buttons and the cut grip without a window, through their mouse, hit-test and
 * paint methods. The buttons report a click through a callback and leave their own state alone, so
 * the tests set fields such as position and recording by hand, as an owner would. Painting is
 * checked on single pixels against the theme's colours. For the grip, a press stores an offset
 * that the following drag needs to work out the split.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/SmallButtons.h"

#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class SmallButtonsTest : public ::testing::Test {
protected:
    // The mode is set before a test builds its widgets, because the expected colours are read from
    // the same theme.
    void SetUp() override { theme::setMode(theme::dark); }
};

TEST_F(SmallButtonsTest, ClicksAreReportedAndNeverChangeTheControl)
{
    RecordButton record;
    TwoWaySwitch toggle("A", "B", theme::blue);
    ViewChip chip("ROLL", theme::blue);
    int recordClicks = 0, chipClicks = 0;
    std::vector<int> asked;
    record.onClick = [&] { ++recordClicks; };
    toggle.onChange = [&](int p) { asked.push_back(p); };
    chip.onClick = [&] { ++chipClicks; };
    // At 30 by 20 the last column inside is x = 29, so x = 30 and y = -1 are the nearest misses.
    // Only the full click may count.
    for (juce::Component* c : std::initializer_list<juce::Component*> {&record, &toggle, &chip}) {
        c->setSize(30, 20);
        jorv::ui::test::click(*c, {5, 5});
        c->mouseUp(jorv::ui::test::mouse(*c, {30, 5}, {5, 5})); // released outside
        c->mouseUp(jorv::ui::test::mouse(*c, {5, -1}, {5, 5}));
    }
    EXPECT_EQ(recordClicks, 1);
    EXPECT_EQ(chipClicks, 1);
    EXPECT_EQ(asked, std::vector<int>({1}));
    EXPECT_EQ(toggle.position, 0);
    EXPECT_FALSE(chip.on);
    EXPECT_FALSE(record.recording);

    // The same point now asks for 0: the request depends on the current position, not on the side
    // pressed.
    toggle.position = 1;
    jorv::ui::test::click(toggle, {5, 5});
    EXPECT_EQ(asked.back(), 0);
}

TEST_F(SmallButtonsTest, RecordSymbolSizesAndStates)
{
    RecordButton record;
    record.setSize(24, 24);
    EXPECT_EQ(record.symbolSize(), 8);
    record.recording = true;
    EXPECT_EQ(record.symbolSize(), 7);
    record.setSize(4, 4);
    EXPECT_EQ(record.symbolSize(), 2);

    record.setSize(40, 24);
    // Pixel (20, 12) is the middle of the button, inside the symbol; (8, 12) lies well left of it,
    // on the background.
    const auto paintOf = [&](bool hovered) {
        juce::Image image(juce::Image::ARGB, 40, 24, true);
        juce::Graphics g(image);
        record.paintAs(g, hovered);
        return image;
    };
    record.recording = false;
    auto image = paintOf(false);
    EXPECT_EQ(image.getPixelAt(20, 12).getARGB(), theme::red.getARGB()); // the dot
    EXPECT_EQ(image.getPixelAt(8, 12).getARGB(), theme::panel2.getARGB());
    image = paintOf(true);
    EXPECT_TRUE(jorv::ui::test::sameColour(
        image.getPixelAt(8, 12), theme::panel2.overlaidWith(theme::red.withAlpha(static_cast<juce::uint8>(0x4C)))));

    record.recording = true; // count-in 0 with recording: red pill, square
    image = paintOf(false);
    EXPECT_EQ(image.getPixelAt(8, 12).getARGB(), theme::red.getARGB());
    EXPECT_EQ(image.getPixelAt(20, 12).getARGB(), theme::onAccent.getARGB());

    // Recording is still true here, so amber shows that a running count-in wins over the red pill.
    record.countIn = 3; // amber pill with the number
    image = paintOf(false);
    EXPECT_EQ(image.getPixelAt(8, 12).getARGB(), theme::amber.getARGB());
}

TEST_F(SmallButtonsTest, SwitchFillsTheChosenSide)
{
    TwoWaySwitch toggle("A", "B", theme::blue);
    toggle.setSize(60, 16);
    toggle.leftWidth = 20;
    auto image = jorv::ui::test::render(toggle);
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), theme::blue.getARGB());
    EXPECT_EQ(image.getPixelAt(40, 2).getARGB(), theme::panel2.getARGB());
    toggle.position = 1;
    image = jorv::ui::test::render(toggle);
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), theme::panel2.getARGB());
    EXPECT_EQ(image.getPixelAt(22, 2).getARGB(), theme::blue.getARGB());
    // Half of 60 is 30, so columns 28 and 31 lie on either side of the split.
    toggle.leftWidth = 0; // half
    image = jorv::ui::test::render(toggle);
    EXPECT_EQ(image.getPixelAt(28, 2).getARGB(), theme::panel2.getARGB());
    EXPECT_EQ(image.getPixelAt(31, 2).getARGB(), theme::blue.getARGB());
}

TEST_F(SmallButtonsTest, MappedPositionsToggleOnlyAcrossTheMiddle)
{
    struct Case {
        bool on;
        float position;
        bool fires;
    };
    // A position of 0.5 already counts as on: it fires for a chip that is off and does nothing for
    // one that is on.
    for (const auto& c : {Case {false, 0.3f, false}, Case {false, 0.6f, true}, Case {true, 0.3f, true},
             Case {true, 0.6f, false}, Case {false, 0.5f, true}, Case {true, 0.5f, false}})
        EXPECT_EQ(ViewChip::mappedToggleFires(c.on, c.position), c.fires) << c.on << " " << c.position;
}

TEST_F(SmallButtonsTest, CutGripHandleAlwaysHitsAndDragsReportTheSplit)
{
    juce::Component parent;
    CutGrip grip;
    parent.setSize(400, 100);
    parent.addAndMakeVisible(grip);
    grip.setBounds(200, 0, 12, 100);
    std::vector<juce::Point<int>> asked;
    grip.passThrough = [&](juce::Point<int> p) {
        asked.push_back(p);
        return true;
    };
    // These corners belong to the handle, which must hit without asking passThrough even though it
    // would answer true.
    for (int y : {36, 63})
        for (int x : {2, 10})
            EXPECT_TRUE(grip.hitTest(x, y)) << x << "," << y;
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(grip.hitTest(2, 35));
    EXPECT_FALSE(grip.hitTest(2, 64));
    EXPECT_FALSE(grip.hitTest(11, 50));
    // The callback gets parent coordinates: local (2, 35) in a grip at x = 200 becomes (202, 35).
    EXPECT_EQ(asked.front(), juce::Point<int>(202, 35));
    grip.passThrough = nullptr;
    EXPECT_TRUE(grip.hitTest(0, 0));

    grip.gripX = 206;
    std::vector<int> dragged;
    grip.onDrag = [&](int x) { dragged.push_back(x); };
    // Local 8 is 208 in the parent, 2 right of gripX. The drag to local 38 is 238 there, less the
    // offset 236, so the split does not jump to the pointer.
    grip.mouseDown(jorv::ui::test::mouse(grip, {8, 50}, {8, 50}));
    EXPECT_TRUE(grip.pressed);
    EXPECT_EQ(grip.grabOffset, 2);
    grip.mouseDrag(jorv::ui::test::mouse(grip, {38, 50}, {8, 50}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ(dragged, std::vector<int>({236}));
    grip.mouseUp(jorv::ui::test::mouse(grip, {38, 50}, {8, 50}));
    EXPECT_FALSE(grip.pressed);

    int resets = 0;
    grip.onDoubleClick = [&] { ++resets; };
    grip.mouseDoubleClick(jorv::ui::test::mouse(grip, {8, 50}, {8, 50}, {}, 2));
    EXPECT_EQ(resets, 1);
}

} // namespace
