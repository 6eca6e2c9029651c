/*
 * Drives a DrawerTab directly with synthetic mouse events and checks its computed values, its
 * rendered pixels and its click callback. The tab keeps open, flip and seam until they are set
 * again, so the tests set what they need and then read a value or render. A click reaches the
 * owner through onClick and leaves the open flag as it was.
 */
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/DrawerTab.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class DrawerTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme mode is global and the hover test leaves it light, so it is set again before
        // each test.
        theme::setMode(theme::dark);
        tab.setSize(60, 16);
    }
    DrawerTab tab;
};

TEST_F(DrawerTabTest, ChevronDirectionFollowsOpenAndFlip)
{
    struct Case {
        bool flip, open, down;
    };
    // The chevron points down when exactly one of open and flip is set.
    for (const auto& c :
        {Case {false, true, true}, Case {false, false, false}, Case {true, true, false}, Case {true, false, true}}) {
        tab.setFlip(c.flip);
        tab.setOpen(c.open);
        EXPECT_EQ(tab.chevronDown(), c.down) << c.flip << c.open;
    }
}

TEST_F(DrawerTabTest, GapStaysBetweenOneAndFourPixels)
{
    const int tw = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), "EDIT")));
    struct Case {
        int width, gap;
    };
    // The gap is a third of the pixels left beyond tw + 8, held between 1 and 4: 6 spare pixels
    // give 2 and 9 give 3. With the seam below, 9 become 8, and 8 / 3 rounds down to 2.
    for (const auto& c : {Case {4, 1}, Case {tw + 8 + 6, 2}, Case {tw + 8 + 9, 3}, Case {400, 4}}) {
        tab.setSize(c.width, 16);
        EXPECT_EQ(tab.labelGap(), c.gap) << c.width;
    }
    tab.setSeam(true); // the seam area is one pixel narrower
    tab.setSize(tw + 8 + 9, 16);
    EXPECT_EQ(tab.labelGap(), 2);
}

TEST_F(DrawerTabTest, SeamBordersShowOnlyWhileClosed)
{
    tab.setFlip(false);
    tab.setSeam(true);
    auto image = jorv::ui::test::render(tab);
    const auto line = theme::panel.overlaidWith(theme::borderStrong);
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(5, 0), line));
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(59, 8), line));
    EXPECT_EQ(image.getPixelAt(2, 8).getARGB(), theme::panel.getARGB());

    tab.setOpen(true);
    image = jorv::ui::test::render(tab);
    for (auto p : {juce::Point<int>(5, 0), juce::Point<int>(59, 8), juce::Point<int>(2, 8), juce::Point<int>(59, 0)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getARGB(), theme::blue.getARGB()) << p.toString();
}

TEST_F(DrawerTabTest, HoverLiftsTheOpenBlueByMode)
{
    tab.setOpen(true);
    tab.mouseEnter(jorv::ui::test::mouse(tab, {5, 5}, {5, 5}, {}));
    for (auto m : {theme::dark, theme::light}) {
        // The hover stays on while the mode changes, so the lifted colour must be worked out when
        // painting and not stored on mouseEnter.
        theme::setMode(m);
        const auto px = jorv::ui::test::render(tab).getPixelAt(2, 8);
        EXPECT_EQ(px.getARGB(), theme::lift(theme::blue, 0.8695652f).getARGB());
        if (m == theme::dark)
            EXPECT_GT(px.getBrightness(), theme::blue.getBrightness());
        else
            EXPECT_LT(px.getBrightness(), theme::blue.getBrightness());
    }
    tab.mouseExit(jorv::ui::test::mouse(tab, {70, 5}, {5, 5}, {}));
    EXPECT_EQ(jorv::ui::test::render(tab).getPixelAt(2, 8).getARGB(), theme::blue.getARGB());
}

TEST_F(DrawerTabTest, AReleaseInsideClicksWithoutPressTracking)
{
    int clicks = 0;
    tab.onClick = [&] { ++clicks; };
    tab.mouseUp(jorv::ui::test::mouse(tab, {10, 5}, {10, 5}));
    // x 60 is the first column outside a tab 60 pixels wide, so this release does not count.
    tab.mouseUp(jorv::ui::test::mouse(tab, {60, 5}, {10, 5}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(tab.open); // the owner decides
}

} // namespace
