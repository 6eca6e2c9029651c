// A close request that the X library read ahead of the message loop: a shown window is asked
// to close by another connection (as a window manager does), and a call that waits for the
// server on the program's own connection reads the request into the X library's queue before
// the loop sees the socket turn readable. With the wake running the window still hears it at
// once; the request is not left waiting for some later event. Needs a display of its own
// (tests/e2e/with-display.sh).
#include "app/shell/XEventWake.h"
#include "app/shell/tests/XTestConnection.h"
#include "platform/FrameTimer.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace x11 = jorv::test::x11;

class CloseCounter final : public juce::DocumentWindow {
public:
    CloseCounter()
        : juce::DocumentWindow("wake test", juce::Colours::black, juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar(true);
    }
    void closeButtonPressed() override { ++closes; }
    int closes = 0;
};

class XEventWakeOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
        gui = std::make_unique<jorv::test::GuiTest>();
    }

    // Shows the window and lets its first events (map, exposure, paint) come and go.
    static void showQuietly(CloseCounter& window)
    {
        window.setBounds(100, 100, 400, 300);
        window.setVisible(true);
        jorv::test::GuiTest::pumpUntil([&] { return window.isShowing(); }, 5000);
        for (int quiet = 0, waited = 0; quiet < 20 && waited < 5000; waited += 10) {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            quiet = x11::queued() == 0 ? quiet + 1 : 0;
        }
    }

    // A close request the X library has read ahead of the loop (so no file event tells of
    // it) reaches the window at once, the wake having looked.
    static void closeRequestReadAheadIsHeard(CloseCounter& window, const jorv::app::XEventWake& wake)
    {
        ASSERT_TRUE(x11::askToClose(static_cast<unsigned long>(
            reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle()))));
        x11::readAhead();
        ASSERT_GT(x11::queued(), 0) << "the request should wait in the X library's queue";

        EXPECT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return window.closes > 0; }, 2000))
            << "the close request waited in the queue";
        EXPECT_EQ(window.closes, 1);
        EXPECT_GE(wake.wakes(), 1);
    }

    std::unique_ptr<jorv::test::GuiTest> gui;
};

TEST_F(XEventWakeOnDisplay, ACloseRequestReadAheadOfTheLoopIsHeardAtOnce)
{
    const jorv::app::XEventWake wake;
    CloseCounter window;
    showQuietly(window);
    ASSERT_NE(window.getPeer(), nullptr);

    closeRequestReadAheadIsHeard(window, wake);
}

// The wake looking on the window's frames, its own timer a slow backstop: the request read
// ahead is heard as soon.
TEST_F(XEventWakeOnDisplay, ACloseRequestReadAheadIsHeardAtOnceOnTheWindowsFrames)
{
    CloseCounter window;
    jorv::app::XEventWake wake;
    showQuietly(window);
    ASSERT_NE(window.getPeer(), nullptr);
    wake.follow(window);
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return wake.pace().onFrames; }, 2000))
        << "the window's frames should do the looking";

    closeRequestReadAheadIsHeard(window, wake);
    EXPECT_TRUE(wake.pace().onFrames) << "the frames should have looked all along";
    wake.unfollow();
}

// The window's frames stopped at rest: the wake's own timer looks again, at the slow backstop
// pace rather than its own, and the request read ahead is still heard.
TEST_F(XEventWakeOnDisplay, ACloseRequestReadAheadIsHeardWhileTheFramesRest)
{
    CloseCounter window;
    jorv::app::XEventWake wake;
    showQuietly(window);
    ASSERT_NE(window.getPeer(), nullptr);
    wake.follow(window);
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&] { return wake.pace().onFrames; }, 2000));
    ASSERT_TRUE(jorv::platform::setFrameRate(window, -1));
    wake.pauseFrames(true);
    EXPECT_EQ(wake.pace().intervalMs(), jorv::app::FramePace::kBackstopMs);

    closeRequestReadAheadIsHeard(window, wake);
    EXPECT_FALSE(wake.pace().onFrames) << "no frames came: the timer looked";
    EXPECT_EQ(wake.pace().intervalMs(), jorv::app::FramePace::kBackstopMs);
    wake.unfollow();
}

// Following a window's frames is listening to them: one listener more on its native window
// while the wake follows it (what tells the program's own looks from an animation's).
TEST_F(XEventWakeOnDisplay, FollowingTheFramesIsOneListenerMore)
{
    CloseCounter window;
    EXPECT_EQ(jorv::platform::frameListenerCount(window), 0) << "no native window yet";
    jorv::app::XEventWake wake;
    showQuietly(window);
    ASSERT_NE(window.getPeer(), nullptr);
    const int before = jorv::platform::frameListenerCount(window);
    wake.follow(window);
    EXPECT_EQ(jorv::platform::frameListenerCount(window), before + 1);
    wake.unfollow();
    EXPECT_EQ(jorv::platform::frameListenerCount(window), before);
}

} // namespace
