// The main window's layout as numbers: the worked example of a 1100 x 640 window with no
// panel open, the widths of the samples and tracks panels on both sides of their
// thresholds, the scenes panel's size for its grid (clamped to the window), the edit
// window's floor and third, the recovery bar's band, and strips that tile their area in
// reading order with one pixel of overlap.
#include "ui/hub/HubLayout.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::hub::layOut;
using jorv::ui::hub::LayoutIn;
using R = juce::Rectangle<int>;

LayoutIn window(int w, int h)
{
    LayoutIn in;
    in.width = w;
    in.height = h;
    in.samplesTab = true;
    in.editWordWidth = 22;
    return in;
}

TEST(HubLayoutTest, WorkedExampleOf1100By640)
{
    const auto out = layOut(window(1100, 640));
    EXPECT_EQ(out.masterBar, R(0, 0, 1100, 52));
    EXPECT_EQ(out.editTab, R(0, 559, 43, 81));
    EXPECT_EQ(out.masterFx, R(43, 559, 1057, 81));
    EXPECT_EQ(out.samplesTab, R(0, 52, 16, 507));
    EXPECT_EQ(out.stripArea, R(16, 52, 1084, 507));
    EXPECT_EQ(out.strips[0], R(16, 52, 543, 127));
    EXPECT_EQ(out.strips[1], R(558, 52, 542, 127));
    const int tops[] = {52, 178, 304, 430};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        const R r = out.strips[static_cast<std::size_t>(s)];
        EXPECT_EQ(r.getY(), tops[s / 2]);
        EXPECT_EQ(r.getHeight(), s / 2 < 3 ? 127 : 129);
        EXPECT_EQ(r.getX(), s % 2 == 0 ? 16 : 558);
        EXPECT_EQ(r.getRight(), s % 2 == 0 ? 559 : 1100);
    }
    EXPECT_TRUE(out.scenes.isEmpty());
    EXPECT_TRUE(out.editWindow.isEmpty());
    EXPECT_TRUE(out.recoveryBar.isEmpty());
}

TEST(HubLayoutTest, SidePanelWidthsFollowTheWindowWidth)
{
    struct Case {
        int width;
        bool samples;
        bool tracks;
        int stripX;
        int tracksWidth;
    };
    const Case cases[] = {
        {1239, true, false, 16 + 340, 0},
        {1240, true, false, 16 + 420, 0},
        {1159, false, true, 16 + 340, 340},
        {1160, false, true, 16 + 340, 340},
        {1500, false, true, 16 + 600, 600},
        {1300, true, true, 16 + 420 + 480, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        LayoutIn in = window(c.width, 900);
        in.samplesVisible = c.samples;
        in.tracksVisible = c.tracks;
        const auto out = layOut(in);
        EXPECT_EQ(out.stripArea.getX(), c.stripX);
        EXPECT_EQ(out.tracks.getWidth(), c.tracksWidth);
        EXPECT_EQ(out.stripArea.getRight(), c.width);
    }
}

TEST(HubLayoutTest, ScenesPanelFollowsItsGridAndIsClamped)
{
    struct Case {
        int rows, columns, width, height;
        R expected;
    };
    const Case cases[] = {
        {4, 1, 1420, 900, R(1420 - 324, 53, 324, 328)}, {8, 5, 1420, 900, R(1420 - 710, 53, 710, 548)},
        {8, 5, 1100, 560, R(1100 - 710, 53, 710, 507)}, // height clamped to H - 53
        {3, 12, 1100, 640, R(0, 53, 1100, 273)}, // width clamped to W
        {-1, -1, 1420, 900, R(1420 - 710, 53, 710, 383)}, // no grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
        LayoutIn in = window(c.width, c.height);
        in.scenesVisible = true;
        in.gridRows = c.rows;
        in.gridColumns = c.columns;
        EXPECT_EQ(layOut(in).scenes, c.expected);
    }
}

TEST(HubLayoutTest, ShareAndCreatePanelsHangUnderTheMasterBar)
{
    LayoutIn in = window(1420, 900);
    in.shareVisible = true;
    in.createVisible = true;
    auto out = layOut(in);
    EXPECT_EQ(out.share, R(1420 - 440, 53, 440, 368 - 53));
    EXPECT_EQ(out.create, R(1420 - 721, 53, 721, 412 - 53));
    in.width = 400;
    in.height = 300;
    out = layOut(in);
    EXPECT_EQ(out.share, R(0, 53, 400, 247));
    EXPECT_EQ(out.create, R(0, 53, 400, 247));
}

TEST(HubLayoutTest, EditWindowTakesTheBottomOfTheStripArea)
{
    struct Case {
        int height; // of the window
        int areaHeight;
        int editHeight;
    };
    // Area height = H - 52 - 81.
    const Case cases[] = {{733, 600, 210}, {1033, 900, 300}, {300, 167, 167}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        LayoutIn in = window(1420, c.height);
        in.editOpen = true;
        in.mixerVisible = true;
        in.scenesVisible = true;
        in.gridRows = 8;
        in.gridColumns = 5;
        const auto out = layOut(in);
        ASSERT_EQ(out.stripArea.getHeight(), c.areaHeight);
        EXPECT_EQ(out.editWindow.getHeight(), c.editHeight);
        EXPECT_EQ(out.editWindow.getBottom(), out.stripArea.getBottom());
        EXPECT_EQ(out.mixer, out.stripArea); // the mixer covers the whole area
        // The strips fill what stays above, with one pixel of gap.
        EXPECT_EQ(out.strips[7].getBottom(), std::max(out.stripArea.getY(), out.editWindow.getY() - 1));
        EXPECT_EQ(out.scenes.getBottom(), std::max(53, std::min(53 + 548, out.editWindow.getY() - 1)));
        EXPECT_GE(out.scenes.getHeight(), 0);
    }
}

TEST(HubLayoutTest, RecoveryBarTakesTheTopOfTheBand)
{
    LayoutIn in = window(1100, 640);
    in.recoveryBar = true;
    const auto out = layOut(in);
    EXPECT_EQ(out.recoveryBar, R(0, 52, 1100, 34));
    EXPECT_EQ(out.stripArea, R(16, 87, 1084, 640 - 81 - 87));
    in.height = 70; // too short: every band is clamped
    const auto small = layOut(in);
    EXPECT_EQ(small.masterBar, R(0, 0, 1100, 52));
    EXPECT_EQ(small.recoveryBar.getHeight(), 18);
    EXPECT_GE(small.stripArea.getHeight(), 0);
}

TEST(HubLayoutTest, StripsTileTheirAreaAtAnySize)
{
    // Below 1100 x 640 too: the sizes a scaled desktop leaves (958 x 526 at 2, 1090 x 593 for
    // 1366 x 768 at 1.25).
    for (const int w : {958, 1090, 1100, 1101, 1420, 2561})
        for (const int h : {526, 593, 640, 641, 900, 1443}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const auto out = layOut(window(w, h));
            const R area = out.stripArea;
            EXPECT_EQ(out.strips[0].getTopLeft(), area.getTopLeft());
            EXPECT_EQ(out.strips[7].getBottomRight(), area.getBottomRight());
            for (int s = 0; s < 8; s += 2) {
                const R left = out.strips[static_cast<std::size_t>(s)];
                const R right = out.strips[static_cast<std::size_t>(s + 1)];
                EXPECT_EQ(left.getRight() - 1, right.getX()); // borders coincide
                EXPECT_EQ(left.getY(), right.getY());
                EXPECT_EQ(left.getHeight(), right.getHeight());
                if (s >= 2)
                    EXPECT_EQ(out.strips[static_cast<std::size_t>(s - 2)].getBottom() - 1, left.getY());
            }
        }
}

} // namespace
