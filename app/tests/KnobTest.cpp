/*
 * Sends synthetic mouse events to a knob and checks the value it ends on, the changes it reports,
 * where it places its parts and which arc it paints. The fixture's knob runs from 0 to 1 with a
 * default of 0.2, and its callback appends each reported value to a shared list, which a test
 * clears before the step it wants to observe. Layout is read from the computed geometry without
 * painting, while the arc is judged from pixels of a rendered image. Tests that need another range
 * build a knob of their own.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/Knob.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class KnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme::setMode(theme::dark);
        knob.setSize(40, 50);
        knob.onChange = [this](float v) { changes.push_back(v); };
    }
    // Screen y grows downwards, so positive pixels move the pointer up and raise the value, and
    // negative ones lower it. The press starts at the centre of the 40 by 50 knob.
    void dragUp(float pixels, bool shift = false, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        juce::ModifierKeys mods(button.getRawFlags() | (shift ? juce::ModifierKeys::shiftModifier : 0));
        jorv::ui::test::pressAndDrag(knob, {20, 25}, {20, 25 - pixels}, mods);
    }

    Knob knob {"CUT", 0, 1, 0.2f, juce::Colours::red};
    std::vector<float> changes;
};

TEST_F(KnobTest, VerticalDragSweepsTheRange)
{
    struct Case {
        bool quick, shift;
        float start, pixels, expected;
    };
    // A plain drag covers the range in 160 pixels, so 80 add 0.5 to 0.2; with shift it moves a
    // quarter as far, 0.125. A quick knob needs only 64 pixels, so 32 give 0.5, and shift cuts
    // that to a tenth. Results past either end stop there: 0.2 - 0.5 gives 0.
    const Case cases[] = {
        {false, false, 0.2f, 80, 0.7f},
        {false, true, 0.2f, 80, 0.325f},
        {false, false, 0.2f, -80, 0.0f},
        {false, false, 0.2f, 500, 1.0f},
        {false, false, 0.2f, 0.4f, 0.2f}, // rounds to no pixel
        {true, false, 0.0f, 32, 0.5f},
        {true, false, 0.0f, 0.8f, 0.0125f}, // quick knobs are not rounded
        {true, true, 0.0f, 64, 0.1f},
    };
    for (const auto& c : cases) {
        knob.quick = c.quick;
        knob.value = c.start;
        dragUp(c.pixels, c.shift);
        EXPECT_NEAR(knob.value, c.expected, 1e-5f) << c.quick << c.shift << " " << c.pixels;
    }
}

TEST_F(KnobTest, PopupClickResetsAtThePressAndDoubleClickResets)
{
    for (int button : {int(juce::ModifierKeys::rightButtonModifier),
             juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier}) {
        knob.value = 0.9f;
        changes.clear();
        // Only the press is sent, with no release, so the reset has to happen in mouseDown itself.
        knob.mouseDown(jorv::ui::test::mouse(knob, {20, 25}, {20, 25}, juce::ModifierKeys(button)));
        EXPECT_FLOAT_EQ(knob.value, 0.2f);
        // The drag start keeps the value from before the reset, not the default.
        EXPECT_FLOAT_EQ(knob.dragStart, 0.9f);
        EXPECT_EQ(changes, std::vector<float>({0.2f}));
    }
    knob.value = 0.6f;
    knob.mouseDoubleClick(jorv::ui::test::mouse(knob, {20, 25}, {20, 25}, {}, 2));
    EXPECT_FLOAT_EQ(knob.value, 0.2f);
    changes.clear();
    knob.mouseDoubleClick(jorv::ui::test::mouse(knob, {20, 25}, {20, 25}, {}, 2)); // already there: silent
    EXPECT_TRUE(changes.empty());
}

// With equal ends, a value's share of the range would be 0 / 0; the knob must give its minimum and
// a finite angle instead. 1.25 pi is 225 degrees clockwise from twelve o'clock, the bottom left
// where the travel begins.
TEST_F(KnobTest, ZeroWidthRangeMapsEveryDragToTheMinimum)
{
    Knob flat("", 3, 3, 3, juce::Colours::red);
    flat.setSize(30, 30);
    jorv::ui::test::pressAndDrag(flat, {10, 10}, {10, -50});
    EXPECT_EQ(flat.value, 3.0f);
    EXPECT_FLOAT_EQ(flat.angleOf(3), 1.25f * juce::MathConstants<float>::pi);
}

TEST_F(KnobTest, LayoutPlacesBandAndDial)
{
    struct Case {
        const char* label;
        bool withFormat, large;
        int labelBelow, w, h;
        juce::Rectangle<int> band;
        juce::Rectangle<float> dial;
        bool big;
    };
    // The band takes 10 pixels and the dial is the largest square in what remains, centred. A
    // large knob centres dial and band together: at 40 by 80 they need 50, so 15 are left above.
    // At 60 by 80 the big text has a band of 13 and a dial of 56, and the spare 11 leave 5 above.
    // At 30 by 8 there is no room for a dial, so its size is 0 and the band starts at -1.
    const Case cases[] = {
        {"CUT", false, false, 1, 40, 50, {0, 40, 40, 10}, {0, 0, 40, 40}, false},
        {"CUT", false, false, 0, 40, 50, {0, 0, 40, 10}, {0, 10, 40, 40}, false},
        {"", false, false, 1, 40, 50, {}, {0, 5, 40, 40}, false},
        {"", true, false, 1, 30, 50, {0, 40, 30, 10}, {0, 5, 30, 30}, false},
        {"CUT", false, true, 1, 40, 80, {0, 55, 40, 10}, {0, 15, 40, 40}, false},
        {"CUT", false, true, 1, 60, 80, {0, 61, 60, 13}, {2, 5, 56, 56}, true},
        {"CUT", false, true, 0, 60, 80, {0, 5, 60, 13}, {2, 18, 56, 56}, true},
        {"", false, true, 1, 60, 40, {}, {10, 0, 40, 40}, false},
        {"CUT", false, true, 1, 30, 8, {0, -1, 30, 10}, {15, -1, 0, 0}, false},
    };
    // One knob serves all the cases, so each pass sets every field the layout depends on.
    for (const auto& c : cases) {
        knob.label = c.label;
        knob.format
            = c.withFormat ? std::function<juce::String(float)>([](float v) { return juce::String(v); }) : nullptr;
        knob.large = c.large;
        knob.labelBelow = c.labelBelow;
        knob.setSize(c.w, c.h);
        const auto geo = knob.geometry();
        EXPECT_EQ(geo.hasBand, !c.band.isEmpty()) << c.label << " " << c.w << "x" << c.h;
        if (geo.hasBand)
            EXPECT_EQ(geo.band, c.band) << c.label << " " << c.w << "x" << c.h;
        EXPECT_EQ(geo.dial, c.dial) << c.label << " " << c.w << "x" << c.h << " large " << c.large;
        EXPECT_EQ(geo.bigText, c.big);
    }
    knob.label = {};
    knob.format = nullptr;
    knob.showValue = true;
    knob.large = false;
    // showValue alone makes no band when there is neither a label nor a format.
    EXPECT_FALSE(knob.geometry().hasBand);
}

TEST_F(KnobTest, BipolarArcRunsFromTheDefaultToTheValue)
{
    Knob pan("", -1, 1, 0, juce::Colours::red);
    pan.bipolar = true;
    pan.setSize(60, 60);
    // Samples one pixel on a circle of 0.46 times the width, 27.6 pixels from the centre; at 30
    // degrees that is pixel (44, 6). Strong red with little green counts as arc.
    const auto arcAt = [&](float degrees) { // clockwise from twelve o'clock
        const auto image = jorv::ui::test::render(pan, theme::sunken);
        const float a = juce::degreesToRadians(degrees), r = 60 * 0.46f;
        const auto p = juce::Point<float>(30, 30) + juce::Point<float>(std::sin(a), -std::cos(a)) * r;
        const auto px = image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
        return px.getRed() > 150 && px.getGreen() < 80;
    };
    EXPECT_FALSE(arcAt(30));
    EXPECT_FALSE(arcAt(-30));
    pan.value = 0.5f;
    EXPECT_TRUE(arcAt(30));
    EXPECT_FALSE(arcAt(-30));
    // The arc has to stop at the value and not run on to the end of the travel.
    EXPECT_FALSE(arcAt(100));
    pan.value = -0.5f;
    EXPECT_TRUE(arcAt(-30));
    EXPECT_FALSE(arcAt(30));

    // The value is still -0.5, so the plain arc passes -120 degrees and ends before 30.
    pan.bipolar = false; // a plain arc starts at the bottom left
    EXPECT_TRUE(arcAt(-120));
    EXPECT_FALSE(arcAt(30));
}

} // namespace
