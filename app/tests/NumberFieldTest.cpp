/*
 * Drives a NumField with made-up mouse events and checks how its value, its text editor and its
 * onChange reports react. A press and drag moves the value, while an unmoved click waits out the
 * double-click time and then shows the editor, which endEdit closes with or without applying the
 * text. The fixture collects reported values in `changes`, so a test can tell a silent change from
 * a reported one. The last tests check geometry and painted pixels.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/NumberField.h"

#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class NumFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme::setMode(theme::dark);
        // The timeout is shared by the whole process, so TearDown puts back 400 ms, JUCE's
        // default. At 30 ms, the 120 ms pumps below comfortably outlast the wait for a second
        // click.
        juce::MouseEvent::setDoubleClickTimeout(30);
        field.setSize(60, 20);
        field.onChange = [this](float v) { changes.push_back(v); };
    }
    void TearDown() override { juce::MouseEvent::setDoubleClickTimeout(400); }

    void drag(float dx, bool shift = false)
    {
        juce::ModifierKeys mods(
            juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        jorv::ui::test::pressAndDrag(field, {20, 10}, {20 + dx, 10}, mods);
    }
    void dragMore(float dx) // continue the last drag to a new point
    {
        // The press point stays at (20, 10), so dx counts from the original press and not from the
        // previous drag position. A drag() must come first to set the value the movement starts
        // from.
        field.mouseDrag(jorv::ui::test::mouse(field, {20 + dx, 10}, {20, 10}, juce::ModifierKeys::leftButtonModifier, 1, true));
    }
    // A click opens the editor once the double-click time has passed without a second one.
    void openByClick()
    {
        jorv::ui::test::click(field, {10, 10});
        jorv::ui::test::pumpUntil([this] { return field.editor.isVisible(); });
    }
    // A click that must not open the editor: waits out the double-click time.
    void clickExpectingNothing()
    {
        jorv::ui::test::click(field, {10, 10});
        jorv::ui::test::pump(120);
    }

    NumField field {0, 100, 0.3f, theme::blue};
    std::vector<float> changes;
};

TEST_F(NumFieldTest, DragMovesByStepPerPixelAndAQuarterWithShift)
{
    struct Case {
        float dx;
        bool shift;
        float expected;
    };
    // At 0.3 per pixel, 10 pixels add 3, and a quarter of that with shift, 0.75. A move of 0.4
    // pixels must leave 50 untouched and report nothing.
    const Case cases[] = {{10, false, 53.0f}, {10, true, 50.75f}, {-10, false, 47.0f}, {0.4f, false, 50.0f}};
    for (const auto& c : cases) {
        field.setValue(50);
        changes.clear();
        drag(c.dx, c.shift);
        EXPECT_NEAR(field.value, c.expected, 1e-4f) << c.dx << (c.shift ? " shift" : "");
        EXPECT_EQ(changes.size(), c.expected == 50.0f ? 0u : 1u);
    }
}

TEST_F(NumFieldTest, DragPinsAtTheBoundAndThenStopsReporting)
{
    field.setValue(95);
    // 95 + 30 * 0.3 would be 104, so the value stops at 100 and is reported once. The two longer
    // drags stay pinned there and must add no further reports.
    drag(30);
    EXPECT_EQ(field.value, 100.0f);
    dragMore(60);
    dragMore(90);
    EXPECT_EQ(changes, std::vector<float>({100.0f}));
    dragMore(-10); // back inside: follows the mouse from the press value
    // 95 - 10 * 0.3 = 92. Counting from the pinned 100, or from the furthest mouse position, would
    // give another value.
    EXPECT_NEAR(field.value, 92.0f, 1e-4f);
}

TEST_F(NumFieldTest, LogarithmicDragMultipliesByOctavesPerPixel)
{
    // In logarithmic mode the step is in octaves: 32 pixels * 0.03125 = 1 octave, so 1000 doubles
    // to 2000.
    NumField freq(20, 20000, 0.03125f, theme::blue);
    freq.setSize(60, 20);
    freq.logarithmic = true;
    freq.setValue(1000);
    jorv::ui::test::pressAndDrag(freq, {10, 10}, {42, 10});
    EXPECT_NEAR(freq.value, 2000.0f, 0.01f);
    // This point lies 32 pixels left of the press, one octave below the press value of 1000. A
    // result of 500 shows that the earlier doubling does not carry over.
    freq.mouseDrag(jorv::ui::test::mouse(freq, {-22, 10}, {10, 10}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_NEAR(freq.value, 500.0f, 0.01f);
}

TEST_F(NumFieldTest, SetValueClampsSilently)
{
    // Values set by code are clamped to the range but do not reach onChange, so an owner can
    // update the field without hearing its own change back.
    field.setValue(250);
    EXPECT_EQ(field.value, 100.0f);
    field.setValue(-3);
    EXPECT_EQ(field.value, 0.0f);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NumFieldTest, ASingleClickOpensTheEditorWithTheValueTrimmed)
{
    NumField wide(-100, 1000, 1, theme::blue);
    wide.setSize(60, 20);
    struct Case {
        float v;
        const char* text;
    };
    for (const auto& c : {Case {120.0f, "120"}, Case {0.5f, "0.5"}, Case {100.0f, "100"}, Case {-12.25f, "-12.25"}}) {
        EXPECT_EQ(NumField::editText(c.v), c.text);
        wide.setValue(c.v);
        jorv::ui::test::click(wide, {10, 10});
        EXPECT_FALSE(wide.editor.isVisible()); // waits out the double-click time first
        ASSERT_TRUE(jorv::ui::test::pumpUntil([&] { return wide.editor.isVisible(); }));
        EXPECT_EQ(wide.editor.getText(), c.text);
        // Closes the editor without applying it, so the next case again starts with a hidden
        // editor.
        wide.endEdit(false);
    }
}

TEST_F(NumFieldTest, TypedTextIsParsedClampedOrIgnored)
{
    struct Case {
        const char* typed;
        bool apply;
        float expected;
    };
    const Case cases[] = {
        {"42.5", true, 42.5f}, {"500", true, 100.0f}, {"abc", true, 0.0f}, // no number reads as 0, clamped
        {"   ", true, 30.0f}, {"", true, 30.0f}, {"77", false, 30.0f}, // Escape
    };
    for (const auto& c : cases) {
        // Starting from 30 tells the outcomes apart: blank text and a cancelled edit keep 30,
        // while letters read as 0 and 500 is clamped to 100.
        field.setValue(30);
        openByClick();
        ASSERT_TRUE(field.editor.isVisible());
        field.editor.setText(c.typed);
        field.endEdit(c.apply);
        EXPECT_FALSE(field.editor.isVisible());
        EXPECT_EQ(field.value, c.expected) << c.typed;
    }
    // With a range that leaves out 0, the 0 read from letters must be raised to the lower bound,
    // 10.
    NumField clampedLow(10, 20, 1, theme::blue);
    clampedLow.setSize(60, 20);
    jorv::ui::test::click(clampedLow, {5, 5});
    ASSERT_TRUE(jorv::ui::test::pumpUntil([&] { return clampedLow.editor.isVisible(); }));
    clampedLow.editor.setText("letters");
    clampedLow.endEdit(true);
    EXPECT_EQ(clampedLow.value, 10.0f);
}

TEST_F(NumFieldTest, ParseHookDecidesAndNaNRejects)
{
    // The hook replaces the normal reading of the text: "5k" becomes 5 * 10 = 50, while "60" has
    // no suffix and returns NaN, which keeps the old value and reports nothing.
    field.parse = [](const juce::String& t) {
        return t.endsWith("k") ? t.dropLastCharacters(1).getFloatValue() * 10 : std::numeric_limits<float>::quiet_NaN();
    };
    field.setValue(30);
    openByClick();
    field.editor.setText("5k");
    field.endEdit(true);
    EXPECT_EQ(field.value, 50.0f);
    openByClick();
    field.editor.setText("60");
    field.endEdit(true);
    EXPECT_EQ(field.value, 50.0f);
    EXPECT_EQ(changes, std::vector<float>({50.0f}));
}

TEST_F(NumFieldTest, DoubleClickCancelsTheEditorAndResetsOrRunsItsAction)
{
    field.setValue(30);
    // Neither a default nor an action: nothing changes, the editor stays shut.
    jorv::ui::test::click(field, {10, 10});
    jorv::ui::test::click(field, {10, 10}, 2);
    // JUCE calls mouseDoubleClick after the second release, and the test repeats that order. The
    // pump then shows that the first click's delayed opening was cancelled.
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    jorv::ui::test::pump(120);
    EXPECT_FALSE(field.editor.isVisible());
    EXPECT_EQ(field.value, 30.0f);

    field.hasDefault = true;
    field.defaultValue = 150; // clamped into range
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    EXPECT_EQ(field.value, 100.0f);
    EXPECT_EQ(changes, std::vector<float>({100.0f}));

    int actions = 0;
    // hasDefault is still on here, so the unchanged 30 shows that the action takes the place of
    // the reset and does not run beside it.
    field.onDoubleClick = [&] { ++actions; };
    field.setValue(30);
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(field.value, 30.0f);
}

TEST_F(NumFieldTest, DraggedOrOutsideReleasesDoNotOpenTheEditor)
{
    field.mouseDown(jorv::ui::test::mouse(field, {10, 10}, {10, 10}));
    // This release is still inside the field, but the event is marked as dragged, and that alone
    // must keep the editor shut.
    field.mouseUp(jorv::ui::test::mouse(field, {14, 10}, {10, 10}, {}, 1, true));
    field.mouseDown(jorv::ui::test::mouse(field, {10, 10}, {10, 10}));
    // The field is 60 wide, so its columns run from 0 to 59 and x = 60 is just outside, even
    // though this event is not marked as dragged.
    field.mouseUp(jorv::ui::test::mouse(field, {60, 10}, {10, 10}));
    jorv::ui::test::pump(120);
    EXPECT_FALSE(field.editor.isVisible());
}

TEST_F(NumFieldTest, InertFieldIgnoresInputAndDropsAnOpenEdit)
{
    field.setValue(30);
    field.hasDefault = true;
    field.defaultValue = 5;
    openByClick();
    field.editor.setText("90");
    // Going inert while the editor is open discards the typed 90: the value stays 30 and no change
    // is reported.
    field.setInert(true);
    EXPECT_FALSE(field.editor.isVisible());
    EXPECT_EQ(field.value, 30.0f);

    drag(20);
    field.mouseDoubleClick(jorv::ui::test::mouse(field, {10, 10}, {10, 10}, {}, 2));
    clickExpectingNothing();
    EXPECT_FALSE(field.editor.isVisible());
    EXPECT_EQ(field.value, 30.0f);
    EXPECT_TRUE(changes.empty());

    field.setInert(false);
    // Input works again from the kept value: 30 + 10 * 0.3 = 33.
    drag(10);
    EXPECT_NEAR(field.value, 33.0f, 1e-4f);
}

TEST_F(NumFieldTest, DestroyedFieldIgnoresItsPendingClick)
{
    auto doomed = std::make_unique<NumField>(0, 1, 0.01f, theme::blue);
    doomed->setSize(40, 20);
    jorv::ui::test::click(*doomed, {5, 5});
    // The field goes away while its click is still waiting for the double-click time, and the pump
    // lets that time run out.
    doomed.reset();
    jorv::ui::test::pump(120); // must not touch the freed field
}

TEST_F(NumFieldTest, LooksHitTestAndPlaceTheEditor)
{
    EXPECT_TRUE(field.hitTest(0, 0));
    field.setLook(NumField::stack, "GAIN");
    EXPECT_FALSE(field.hitTest(0, 0));
    EXPECT_TRUE(field.hitTest(1, 1));
    // Column 59 is the last of 60, so the stack look leaves the one-pixel rim out of its hit area,
    // unlike the look the field starts with.
    EXPECT_FALSE(field.hitTest(59, 10));
    field.setSize(60, 40); // tall: 40 - 2 >= 30
    EXPECT_EQ(field.editor.getBounds(), juce::Rectangle<int>(3, 14, 54, 21));
    field.setLook(NumField::row, "GAIN");
    // The editor's bounds follow setLook and setSize even while it is hidden. In the row look it
    // takes the right half, from x = 30 to 59, leaving one pixel free at the edge.
    EXPECT_EQ(field.editor.getBounds(), juce::Rectangle<int>(30, 1, 29, 38));
    field.setLook(NumField::box, {});
    EXPECT_EQ(field.editor.getBounds(), juce::Rectangle<int>(3, 2, 54, 36));
    // Returning false tells JUCE the key was not used, so it can go on to the parent component.
    EXPECT_FALSE(field.keyStateChanged(true));
}

TEST_F(NumFieldTest, BoxOutlineLightsWhenActive)
{
    juce::Image image(juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g(image);
        field.paintAs(g, false);
    }
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(0, 10), theme::sunken.overlaidWith(theme::border)));
    EXPECT_EQ(image.getPixelAt(3, 10).getARGB(), theme::sunken.getARGB());
    // `lit` alone must turn the outline blue, as the hover argument is still false.
    field.lit = true;
    {
        juce::Graphics g(image);
        field.paintAs(g, false);
    }
    EXPECT_EQ(image.getPixelAt(0, 10).getARGB(), theme::blue.getARGB());
}

TEST_F(NumFieldTest, RowLookDropsTheCaptionWhenBothDoNotFit)
{
    field.setLook(NumField::row, "FREQUENCY");
    field.setValue(100);
    const auto leftInked = [&](int width) {
        field.setSize(width, 18);
        const auto image = jorv::ui::test::render(field);
        // Looks for anything other than the background where the caption starts, keeping clear of
        // the outline. At 40 wide the caption must be gone, and at 140 there is room for it beside
        // the value.
        for (int x = 5; x < 12; ++x)
            for (int y = 2; y < 16; ++y)
                if (image.getPixelAt(x, y).getARGB() != theme::sunken.getARGB())
                    return true;
        return false;
    };
    EXPECT_FALSE(leftInked(40));
    EXPECT_TRUE(leftInked(140));
}

} // namespace
