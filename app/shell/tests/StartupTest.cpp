// What start-up reads from its environment and where it puts the main window: the dry run
// only with a non-empty JORV_AI_DRY, the default brief for an empty JORV_BUILD, no inputs
// for any JORV_NO_INPUT, a second instance for any JORV_SECOND_INSTANCE; JORV_WINDOW sizes
// in either letter case and the display placement for every malformed value or none; the
// window's frame inside the work area at every desktop scale.
#include "app/shell/Startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace jorv::app;

void setOrUnset(const char* name, std::optional<const char*> value)
{
    if (value)
        ::setenv(name, *value, 1);
    else
        ::unsetenv(name);
}

TEST(StartupTest, EnvironmentChoosesTheModeBriefInputsAndInstances)
{
    struct Case {
        std::optional<const char*> value;
        bool present;
        bool nonEmpty;
    };
    for (const Case& c : {Case {std::nullopt, false, false}, Case {"", true, false}, Case {"1", true, true},
             Case {"/tmp/report.txt", true, true}}) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        setOrUnset("JORV_AI_DRY", c.value);
        EXPECT_EQ(dryRunReport().isNotEmpty(), c.nonEmpty);
        if (c.nonEmpty)
            EXPECT_EQ(dryRunReport(), *c.value);
        setOrUnset("JORV_BUILD", c.value);
        EXPECT_EQ(dryRunBrief(), c.nonEmpty ? juce::String(*c.value) : juce::String(kDefaultBrief));
        setOrUnset("JORV_NO_INPUT", c.value);
        EXPECT_EQ(inputChannelsWanted(), c.present ? 0 : 64);
        setOrUnset("JORV_SECOND_INSTANCE", c.value);
        EXPECT_EQ(secondInstanceAllowed(), c.present);
    }
    for (const char* name : {"JORV_AI_DRY", "JORV_BUILD", "JORV_NO_INPUT", "JORV_SECOND_INSTANCE"})
        ::unsetenv(name);
    EXPECT_EQ(juce::String(kDefaultBrief), "dark disco with a bass that leads");
}

// A display in screen pixels, with the window manager's frame (none without one) and a scale.
Screen onScreen(ScreenBox workArea, FrameExtents frame = {}, double scale = 1.0)
{
    Screen screen;
    screen.workArea = workArea;
    screen.frame = frame;
    screen.scale = scale;
    return screen;
}

// JORV_WINDOW's forms: a size at 80, 80 in either letter case, read like atoi; anything else
// falls back to filling the work area.
TEST(StartupTest, MainWindowPlacementReadsTheWindowSize)
{
    using R = juce::Rectangle<int>;
    struct Case {
        const char* window;
        std::optional<ScreenBox> workArea;
        R current;
        R expected;
    };
    const ScreenBox screen {0, 25, 1440, 875};
    const R whole {0, 25, 1440, 875};
    const Case cases[] = {
        {"1280X800", screen, {0, 0, 1420, 900}, {80, 80, 1280, 800}},
        {"1280x800", std::nullopt, {0, 0, 1420, 900}, {80, 80, 1280, 800}},
        {" 900x700px", screen, {0, 0, 1420, 900}, {80, 80, 900, 700}}, // read like atoi
        {"1280", screen, {0, 0, 1420, 900}, whole}, // no "x"
        {"0x800", screen, {0, 0, 1420, 900}, whole},
        {"-5x800", screen, {0, 0, 1420, 900}, whole},
        {"widexhigh", screen, {0, 0, 1420, 900}, whole},
        {"", screen, {0, 0, 1420, 900}, whole},
        {nullptr, screen, {0, 0, 1420, 900}, whole},
        {nullptr, ScreenBox {100, 50, 1101, 641}, {0, 0, 1420, 900}, {100, 50, 1101, 641}},
        {nullptr, std::nullopt, {30, 40, 800, 500}, {0, 0, 1100, 640}}, // no display: grown to the minimum
        {nullptr, std::nullopt, {30, 40, 1420, 900}, {0, 0, 1420, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window != nullptr ? c.window : "(unset)");
        Screen s;
        s.workArea = c.workArea;
        EXPECT_EQ(mainWindowPlacement(c.window, s, c.current).bounds, c.expected);
    }
}

// The window's frame, title bar included, lies in the work area at every scale, with and
// without a window manager, beside panels, and for a JORV_WINDOW larger than the screen; the
// minimum size never needs more room than the work area has.
TEST(StartupTest, MainWindowFrameFitsTheWorkArea)
{
    using R = juce::Rectangle<int>;
    // A window manager's frame: thin edges and a title bar, in screen pixels.
    const FrameExtents frame {1, 21, 1, 5};
    struct Case {
        const char* name;
        const char* window;
        Screen screen;
        WindowPlacement expected;
    };
    Screen offset = onScreen({1920, 0, 1920, 1080}, frame, 2.0); // the primary display right of another
    offset.physicalOrigin = {1920, 0};
    offset.logicalOrigin = {960, 0};
    const Case cases[] = {
        {"1920x1080", nullptr, onScreen({0, 0, 1920, 1080}, frame), {{1, 21, 1918, 1054}, 1100, 640}},
        {"1920x1080 without a window manager", nullptr, onScreen({0, 0, 1920, 1080}), {{0, 0, 1920, 1080}, 1100, 640}},
        {"1366x768", nullptr, onScreen({0, 0, 1366, 768}, frame), {{1, 21, 1364, 742}, 1100, 640}},
        // 1092.8 x 614.4 logical: the room rounds inwards, the frame's edges (0.8, 16.8, 0.8,
        // 4) round up.
        {"1366x768 at 1.25", nullptr, onScreen({0, 0, 1366, 768}, frame, 1.25), {{1, 17, 1090, 593}, 1090, 593}},
        {"1920x1080 at 2", nullptr, onScreen({0, 0, 1920, 1080}, frame, 2.0), {{1, 11, 958, 526}, 958, 526}},
        {"1920x1080 at 2 without a window manager", nullptr, onScreen({0, 0, 1920, 1080}, {}, 2.0),
            {{0, 0, 960, 540}, 960, 540}},
        {"a panel at the top", nullptr, onScreen({0, 30, 1920, 1050}, frame), {{1, 51, 1918, 1024}, 1100, 640}},
        {"a panel at the left", nullptr, onScreen({48, 0, 1872, 1080}, frame), {{49, 21, 1870, 1054}, 1100, 640}},
        {"a screen below the minimum", nullptr, onScreen({0, 0, 1000, 600}), {{0, 0, 1000, 600}, 1000, 600}},
        {"a display right of another at 2", nullptr, offset, {{961, 11, 958, 526}, 958, 526}},
        {"JORV_WINDOW that fits", "1280x800", onScreen({0, 0, 1920, 1080}, frame), {{80, 80, 1280, 800}, 1100, 640}},
        {"JORV_WINDOW larger than the screen", "3000x2000", onScreen({0, 0, 1920, 1080}, frame),
            {{1, 21, 1918, 1054}, 1100, 640}},
        {"JORV_WINDOW under a panel at the left", "1280x800", onScreen({100, 0, 1820, 1080}, frame),
            {{101, 80, 1280, 800}, 1100, 640}},
        {"JORV_WINDOW below the bottom", "1280x800", onScreen({0, 0, 1366, 768}, frame),
            {{80, 21, 1280, 742}, 1100, 640}},
        {"JORV_WINDOW at 2", "1280x800", onScreen({0, 0, 1920, 1080}, frame, 2.0), {{1, 11, 958, 526}, 958, 526}},
        {"a frame wider than the screen", nullptr, onScreen({0, 0, 100, 100}, {60, 60, 60, 60}),
            {{60, 60, 1, 1}, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement got = mainWindowPlacement(c.window, c.screen, R {0, 0, 1420, 900});
        EXPECT_EQ(got.bounds, c.expected.bounds);
        EXPECT_EQ(got.minWidth, c.expected.minWidth);
        EXPECT_EQ(got.minHeight, c.expected.minHeight);
        // The frame around the bounds, in screen pixels, lies inside the work area (when the
        // frame alone leaves room for a window at all).
        const double s = c.screen.scale;
        const auto& a = *c.screen.workArea;
        if (c.screen.frame.left + c.screen.frame.right >= a.width)
            continue;
        const double left = c.screen.physicalOrigin.x + (got.bounds.getX() - c.screen.logicalOrigin.x) * s;
        const double top = c.screen.physicalOrigin.y + (got.bounds.getY() - c.screen.logicalOrigin.y) * s;
        EXPECT_GE(left - c.screen.frame.left, a.x);
        EXPECT_GE(top - c.screen.frame.top, a.y);
        EXPECT_LE(left + got.bounds.getWidth() * s + c.screen.frame.right, a.x + a.width + 0.0);
        EXPECT_LE(top + got.bounds.getHeight() * s + c.screen.frame.bottom, a.y + a.height + 0.0);
    }
}

// A window the window manager put somewhere else (or a size that no longer fits) is brought
// back inside the least distance, shrunk only when it must be; without a work area it stays.
TEST(StartupTest, FitInsideBringsAWindowBackOnScreen)
{
    using R = juce::Rectangle<int>;
    const Screen screen = onScreen({0, 0, 1920, 1080}, {1, 21, 1, 5});
    struct Case {
        const char* name;
        R bounds;
        R expected;
    };
    const Case cases[] = {
        {"inside", {100, 100, 1200, 800}, {100, 100, 1200, 800}},
        {"off the right and the top", {2500, -300, 1200, 800}, {719, 21, 1200, 800}},
        {"off the left and the bottom", {-500, 900, 1200, 800}, {1, 275, 1200, 800}},
        {"the inside at the screen's corner, its title bar above it", {0, 0, 1200, 800}, {1, 21, 1200, 800}},
        {"larger than the screen", {-40, -40, 2400, 1400}, {1, 21, 1918, 1054}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitInside(c.bounds, screen), c.expected);
    }
    EXPECT_EQ(fitInside({2500, -300, 1200, 800}, Screen {}), R(2500, -300, 1200, 800));
}

} // namespace
