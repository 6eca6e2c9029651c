// Window placement shared by every window but the main one: a designed size and minimum
// centred in the room the work area leaves once the frame is put around the window, both cut
// to that room on a small or scaled screen; a window placed before the frame was known
// brought back inside; the installed screen measure is the one windows are placed by.
#include "app/WindowFit.h"
#include "app/tests/WindowFitCheck.h"

#include <gtest/gtest.h>

namespace {

using namespace jorv::app;
using jorv::app::test::frameInsideWorkArea;
using jorv::app::test::onScreen;
using R = juce::Rectangle<int>;

// A window manager's frame: thin edges and a title bar, in screen pixels.
constexpr FrameExtents kFrame {1, 21, 1, 5};

TEST(WindowFitTest, CentredFitCutsSizeAndMinimumToTheRoom)
{
    struct Case {
        const char* name;
        Screen screen;
        WindowFit expected;
    };
    Screen offset = onScreen({1920, 0, 1920, 1080}, kFrame, 2.0); // a display right of another
    offset.physicalOrigin = {1920, 0};
    offset.logicalOrigin = {960, 0};
    const Case cases[] = {
        {"1920x1080", onScreen({0, 0, 1920, 1080}, kFrame), {{510, 218, 900, 660}, 760, 540}},
        {"1366x768 with a panel below", onScreen({0, 0, 1366, 740}, kFrame), {{233, 48, 900, 660}, 760, 540}},
        // The room is 958 x 526 logical at 1, 11: the height and the minimum height are cut.
        {"1920x1080 at 2", onScreen({0, 0, 1920, 1080}, kFrame, 2.0), {{30, 11, 900, 526}, 760, 526}},
        {"1920x1080 at 2 without a window manager", onScreen({0, 0, 1920, 1080}, {}, 2.0),
            {{30, 0, 900, 540}, 760, 540}},
        {"1280x720 at 1.5", onScreen({0, 0, 1280, 720}, {}, 1.5), {{0, 0, 853, 480}, 760, 480}},
        {"1024x600 at 1.25", onScreen({0, 0, 1024, 600}, kFrame, 1.25), {{1, 17, 817, 459}, 760, 459}},
        {"a display right of another at 2", offset, {{990, 11, 900, 526}, 760, 526}},
        {"no display", Screen {}, {{0, 0, 900, 660}, 760, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFit got = centredFit({900, 660}, {760, 540}, c.screen);
        EXPECT_EQ(got, c.expected);
        if (c.screen.workArea)
            EXPECT_TRUE(frameInsideWorkArea(got.bounds, c.screen));
    }
}

TEST(WindowFitTest, RefitBringsAnEarlyWindowInsideOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::ResizableWindow window("early", false);
    window.setResizable(true, false);
    window.setResizeLimits(760, 540, 2200, 1600);
    // Placed before the frame was known: the whole scaled display, the title bar above it.
    window.setBounds(0, 0, 960, 540);
    const Screen screen = onScreen({0, 0, 1920, 1080}, kFrame, 2.0);

    EXPECT_TRUE(refit(window, screen));
    EXPECT_EQ(window.getBounds(), R(1, 11, 958, 526));
    EXPECT_EQ(window.getConstrainer()->getMinimumWidth(), 760);
    EXPECT_EQ(window.getConstrainer()->getMinimumHeight(), 526);
    EXPECT_EQ(window.getConstrainer()->getMaximumWidth(), 2200);
    EXPECT_TRUE(frameInsideWorkArea(window.getBounds(), screen));
    EXPECT_FALSE(refit(window, screen)) << "a window inside stays as it is";
    // Without a work area nothing is known to move it by.
    window.setBounds(-50, -50, 900, 660);
    EXPECT_FALSE(refit(window, Screen {}));
    EXPECT_EQ(window.getBounds(), R(-50, -50, 900, 660));
}

TEST(WindowFitTest, PlaceCentredUsesTheInstalledMeasure)
{
    juce::ScopedJuceInitialiser_GUI gui;
    R asked {1, 1, 1, 1};
    setScreenMeasure([&asked](R near) {
        asked = near;
        return onScreen({0, 0, 1920, 1080}, kFrame, 2.0);
    });
    juce::ResizableWindow window("placed", false);
    window.setResizable(true, false);
    placeCentred(window, {900, 660}, {760, 540}, {2200, 1600});
    setScreenMeasure(nullptr);

    EXPECT_TRUE(asked.isEmpty()) << "a new window opens on the primary display";
    EXPECT_EQ(window.getBounds(), R(30, 11, 900, 526));
    EXPECT_EQ(window.getConstrainer()->getMinimumHeight(), 526);
    EXPECT_EQ(window.getConstrainer()->getMaximumHeight(), 1600);
}

} // namespace
