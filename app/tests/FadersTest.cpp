/*
 * Checks the vertical Fader with its level meter and the horizontal HFader. Synthetic mouse events
 * go in, and the tests read the resulting value and the order or number of callbacks. For the
 * meter they feed levels and look at the held peak, at whether a repaint is asked for and at the
 * drawn pixels. Most expected numbers follow from the sizes set in the fixtures, so changing a
 * size means working them out again.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/Faders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class FaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme::setMode(theme::dark);
        fader.setSize(30, 100);
        fader.onChange = [this](float v) { changes.push_back(v); };
    }
    Fader fader {theme::blue};
    std::vector<float> changes;
};

TEST_F(FaderTest, PressJumpsToTheMouseAndDragFollowsIt)
{
    struct Case {
        float y, expected;
    };
    // The value is measured from the bottom: y 25 of 100 gives 1 - 0.25 = 0.75. Positions beyond
    // either end are clamped, so y -40 gives 1 and y 180 gives 0.
    fader.mouseDown(jorv::ui::test::mouse(fader, {10, 25}, {10, 25}));
    EXPECT_FLOAT_EQ(fader.value, 0.75f);
    for (const auto& c : {Case {-40, 1.0f}, Case {60, 0.4f}, Case {180, 0.0f}}) {
        fader.mouseDrag(jorv::ui::test::mouse(fader, {10, c.y}, {10, 25}, juce::ModifierKeys::leftButtonModifier, 1, true));
        EXPECT_FLOAT_EQ(fader.value, c.expected) << c.y;
    }
    // Clamped to 0 again, so onChange stays quiet: five mouse events leave four reported values.
    fader.mouseDrag(jorv::ui::test::mouse(fader, {10, 300}, {10, 25}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_THAT(
        changes, ::testing::Pointwise(::testing::FloatNear(1e-6f), std::vector<float>({0.75f, 1.0f, 0.4f, 0.0f})));
}

TEST_F(FaderTest, RailLookCentresTheBodyAndShortensTheTravel)
{
    fader.rail = true;
    fader.label = "VOL";
    fader.labelHeight = 12;
    fader.setSize(40, 100);
    const auto t = fader.track();
    // h2 98, caption 13, free 85 from y 14: travel 75 starting 5 below the free top.
    EXPECT_EQ(t.bodyX, 9);
    EXPECT_FLOAT_EQ(t.travelTop, 19.0f);
    EXPECT_FLOAT_EQ(t.travelLength, 75.0f);
    EXPECT_FLOAT_EQ(t.trackTop + t.trackHeight, 99.0f);
    // The value runs over the travel, not the full height: y 19 is its top and gives 1, and y 94 =
    // 19 + 75 is its bottom and gives 0.
    fader.mouseDown(jorv::ui::test::mouse(fader, {15, 19}, {15, 19}));
    EXPECT_FLOAT_EQ(fader.value, 1.0f);
    fader.mouseDrag(jorv::ui::test::mouse(fader, {15, 94}, {15, 19}, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_FLOAT_EQ(fader.value, 0.0f);

    EXPECT_FALSE(fader.hitTest(0, 50));
    EXPECT_TRUE(fader.hitTest(1, 50));
    fader.setSize(40, 10); // too short: a travel of one pixel
    EXPECT_FLOAT_EQ(fader.track().travelLength, 1.0f);
}

TEST_F(FaderTest, HeldPeakFallsFasterAndFaster)
{
    fader.setLevel(1.0f);
    // Each call below the peak makes the fall 0.012 larger and then takes it off: 12 calls remove
    // 0.012 * (1 + 2 + ... + 12) = 0.936 and leave 0.064. The thirteenth step, 0.156, is more than
    // what is left, so the peak stops at the level, 0.
    for (int call = 1; call <= 12; ++call)
        fader.setLevel(0.0f);
    EXPECT_NEAR(fader.peak, 0.064f, 1e-4f);
    fader.setLevel(0.0f);
    EXPECT_EQ(fader.peak, 0.0f);

    fader.setLevel(0.5f);
    fader.setLevel(0.45f); // falls by 0.012 but not below the level
    EXPECT_NEAR(fader.peak, 0.488f, 1e-5f);
    // A level above the held peak takes it over and resets the speed, so the next fall starts
    // slowly again.
    fader.setLevel(0.6f);
    EXPECT_EQ(fader.peak, 0.6f);
    EXPECT_EQ(fader.peakFall, 0.0f);
}

TEST_F(FaderTest, MeterRepaintsOnlyWhenWhatItShowsChanges)
{
    // setLevel returns whether a repaint is needed. shownTop counts eighths of a pixel, so at this
    // height one step is 0.00125 of the range. The first jitter call below differs by 0.0015, more
    // than a step, and must still be ignored.
    EXPECT_TRUE(fader.setLevel(0.5f));
    EXPECT_EQ(fader.shownZone, 0);
    EXPECT_EQ(fader.shownTop, 400); // (0 + 100 - 50) * 8
    EXPECT_FALSE(fader.setLevel(0.5015f)); // jitter under 0.002
    EXPECT_FALSE(fader.setLevel(0.5010f));
    EXPECT_TRUE(fader.setLevel(0.75f));
    EXPECT_EQ(fader.shownZone, 1);
    EXPECT_TRUE(fader.setLevel(0.9f));
    EXPECT_EQ(fader.shownZone, 2);
    // The held peak is 0.9 here as well, yet it is in zone 1 while the bar is in zone 2: the two
    // do not share their zone limits.
    EXPECT_EQ(fader.shownPeakZone, 1);

    Fader shortOne(theme::blue); // an eighth of a pixel is 1/160 of the range here
    shortOne.setSize(30, 20);
    EXPECT_TRUE(shortOne.setLevel(0.5f));
    // This moves the top by 0.003 * 20 * 8 = 0.48 eighths, too little to show; 0.51 moves it by
    // 1.6 and does show.
    EXPECT_FALSE(shortOne.setLevel(0.503f));
    EXPECT_TRUE(shortOne.setLevel(0.51f));

    Fader fresh(theme::blue);
    fresh.setSize(30, 100);
    EXPECT_TRUE(fresh.setLevel(1.7f)); // over the top: full bar, raw peak
    EXPECT_EQ(fresh.shownTop, 0);
    EXPECT_EQ(fresh.shownPeakTop, 0);
    EXPECT_FLOAT_EQ(fresh.peak, 1.7f);
}

TEST_F(FaderTest, PaintsFillCapAndMeterZones)
{
    fader.value = 0.5f;
    fader.setLevel(0.95f);
    const auto image = jorv::ui::test::render(fader);
    EXPECT_EQ(image.getPixelAt(6, 80).getARGB(), theme::blue.withMultipliedBrightness(0.51f).getARGB());
    EXPECT_EQ(image.getPixelAt(6, 20).getARGB(), theme::bg.getARGB());
    EXPECT_EQ(image.getPixelAt(7, 50).getARGB(), theme::text.getARGB()); // the cap
    // y 60 is far below the bar's top at y 5, so a level of 0.95 colours the bar red down here
    // too, not just near its end.
    EXPECT_EQ(image.getPixelAt(18, 60).getARGB(), theme::red.getARGB());
}

// The meter column is drawn by an opaque child: the fader, the strip and the window beneath
// it are left out of a meter repaint, and the pixels stay the ones the fader drew itself.
TEST_F(FaderTest, MeterColumnPaintsAloneAndLooksAsTheFaderDrewIt)
{
    struct Case {
        bool rail;
        int labelHeight, width, height;
        float level, peak;
        bool opaque; // the column lies on whole pixels
    };
    const Case cases[] = {
        {false, 0, 30, 100, 0.95f, 0.97f, true},
        {false, 0, 30, 100, 0.0f, 0.0f, true},
        {true, 12, 40, 100, 0.5f, 0.62f, true},
        {true, 12, 40, 100, 0.003f, 0.0105f, true}, // the held peak reaches below the column
        {true, 17, 33, 180, 1.4f, 1.4f, true},
        {true, 12, 40, 25, 0.6f, 0.6f, false}, // a travel of one pixel: the column is not whole
    };
    // Plays the strip beneath the fader. The diagonal line makes a shifted or missing background
    // show up in the pixel comparison, and the counter tells whether the strip was painted at all.
    struct Counting : juce::Component {
        void paint(juce::Graphics& g) override
        {
            ++paints;
            g.fillAll(juce::Colour(0xFF3A6E2C));
            g.setColour(juce::Colours::white.withAlpha(0.3f));
            g.drawLine(0, 0, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 3.0f);
        }
        int paints = 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rail << " " << c.width << "x" << c.height << " level " << c.level);
        Counting strip;
        Fader meter(theme::blue);
        meter.rail = c.rail;
        meter.label = c.rail ? "VOL" : "";
        meter.labelHeight = c.labelHeight;
        strip.setSize(c.width + 10, c.height + 10);
        strip.addAndMakeVisible(meter);
        meter.setBounds(5, 5, c.width, c.height);
        meter.value = 0.4f;
        // Level and peak are set directly because one setLevel call on a new fader could not give
        // 0.95 with a held peak of 0.97.
        meter.level = c.level;
        meter.peak = c.peak;

        const auto column = meter.opaqueMeterBounds();
        ASSERT_EQ(!column.isEmpty(), c.opaque);

        // What the fader alone draws over the strip, the way it was drawn before the column.
        juce::Image expected(juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true, juce::SoftwareImageType());
        {
            // Keeps the order of a component paint: the parent first, then the origin moved and
            // the clip cut to the fader's bounds. With false the fader draws the meter itself
            // instead of leaving it to the child.
            juce::Graphics g(expected);
            strip.paint(g);
            g.setOrigin(meter.getPosition());
            g.reduceClipRegion(meter.getLocalBounds());
            meter.paintAs(g, false);
        }
        strip.paints = 0;
        const auto image = jorv::ui::test::render(strip);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getARGB(), expected.getPixelAt(x, y).getARGB()) << x << "," << y;

        if (!c.opaque)
            continue;
        // A repaint of the column leaves the strip beneath unpainted.
        juce::Image part(juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(part);
        // The column is in the fader's coordinates, so the fader's position is added to clip the
        // strip. JUCE skips a component's own paint when opaque children cover the whole clip,
        // which is why the count must stay 0.
        g.reduceClipRegion(column + meter.getPosition());
        strip.paints = 0;
        strip.paintEntireComponent(g, false);
        EXPECT_EQ(strip.paints, 0);
        for (int y = column.getY(); y < column.getBottom(); ++y)
            for (int x = column.getX(); x < column.getRight(); ++x)
                ASSERT_EQ(part.getPixelAt(x + 5, y + 5).getARGB(), expected.getPixelAt(x + 5, y + 5).getARGB())
                    << x << "," << y;
    }
}

class HFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme::setMode(theme::dark);
        fader.setSize(101, 16);
        fader.onChange = [this](float v) { changes.push_back(v); };
    }
    HFader fader {"SEND", theme::blue};
    std::vector<float> changes;
};

TEST_F(HFaderTest, PressSetsThePositionAndCentredRowsSnapNearTheMiddle)
{
    struct Case {
        int centred;
        bool inset;
        float x, expected;
    };
    // Width 101 puts the middle at 50.5. In centred rows a press 2 or 3 pixels away snaps to 0.5,
    // while 4 pixels away gives the plain 54.5 / 101. The inset takes one pixel off each side:
    // (50.5 - 1) / (101 - 2) = 0.5.
    const Case cases[] = {
        {0, false, 25.25f, 0.25f},
        {0, false, -10, 0.0f},
        {0, false, 150, 1.0f},
        {1, false, 50.5f + 2, 0.5f},
        {1, false, 50.5f - 3, 0.5f},
        {1, false, 50.5f + 4, 54.5f / 101.0f},
        {0, true, 50.5f, 49.5f / 99.0f},
    };
    for (const auto& c : cases) {
        fader.centred = c.centred;
        fader.inset = c.inset;
        // No case expects 0.9, so a press that does nothing cannot pass on the value left by the
        // case before.
        fader.value = 0.9f;
        fader.mouseDown(jorv::ui::test::mouse(fader, {c.x, 8}, {c.x, 8}));
        EXPECT_FLOAT_EQ(fader.value, c.expected) << c.x;
    }
}

TEST_F(HFaderTest, PressReportsFirstAndDoubleClickLeavesTheFirstPressValue)
{
    std::vector<std::string> order;
    fader.onPress = [&] { order.push_back("press"); };
    fader.onChange = [&](float) { order.push_back("change"); };
    fader.mouseDown(jorv::ui::test::mouse(fader, {30, 8}, {30, 8}));
    EXPECT_EQ(order, (std::vector<std::string> {"press", "change"}));

    int doubles = 0;
    fader.onDoubleClick = [&] { ++doubles; };
    const float first = fader.value;
    // With onDoubleClick set, a press and drag with a click count of 2 leave the value alone, so
    // it stays at the 30 / 101 of the first press.
    fader.mouseDown(jorv::ui::test::mouse(fader, {70, 8}, {70, 8}, juce::ModifierKeys::leftButtonModifier, 2));
    fader.mouseDrag(jorv::ui::test::mouse(fader, {80, 8}, {70, 8}, juce::ModifierKeys::leftButtonModifier, 2, true));
    fader.mouseDoubleClick(jorv::ui::test::mouse(fader, {70, 8}, {70, 8}, {}, 2));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(fader.value, first);

    fader.onDoubleClick = nullptr; // without the action, the second press moves it
    fader.mouseDown(jorv::ui::test::mouse(fader, {70, 8}, {70, 8}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR(fader.value, 70.0f / 101.0f, 1e-5f);
}

TEST_F(HFaderTest, ValueTextDefaultsToAWholePercentage)
{
    fader.value = 0.426f;
    EXPECT_EQ(fader.valueText(), "43%");
    fader.format = [](float v) { return juce::String(v * 10, 1) + " dB"; };
    EXPECT_EQ(fader.valueText(), "4.3 dB");
}

TEST_F(HFaderTest, FillRunsFromTheOrigin)
{
    fader.centred = 1;
    fader.value = 0.25f;
    const auto tint = theme::sunken.overlaidWith(theme::blue.withAlpha(static_cast<juce::uint8>(0x4C)));
    // Centred, the fill spans x 25.25 to 50.5, so 40 is tinted while 20 and 60 are not. Without
    // centring it spans 0 to 25.25, so 10 is tinted and 40 is not.
    auto image = jorv::ui::test::render(fader);
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(40, 3), tint));
    EXPECT_EQ(image.getPixelAt(20, 3).getARGB(), theme::sunken.getARGB());
    EXPECT_EQ(image.getPixelAt(60, 3).getARGB(), theme::sunken.getARGB());
    fader.centred = 0;
    image = jorv::ui::test::render(fader);
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(10, 3), tint));
    EXPECT_EQ(image.getPixelAt(40, 3).getARGB(), theme::sunken.getARGB());
}

} // namespace
