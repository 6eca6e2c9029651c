// Who does a periodic look: its own timer, or a window's frames with the timer as a slow
// backstop that takes the looking back when frames stop.
#include "app/shell/FramePace.h"

#include <gtest/gtest.h>

namespace jorv::app {
namespace {

TEST(FramePace, FramesTakeTheLookingAndTheTimerTakesItBackWhenTheyStop)
{
    for (const int own : {25, 50}) {
        SCOPED_TRACE(own);
        FramePace pace {own};
        // No frames yet: the timer looks on every tick, at its own pace.
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_TRUE(pace.tick());
            EXPECT_EQ(pace.intervalMs(), own);
        }
        // A frame came: the frames look, the timer slows to a backstop.
        pace.frame();
        EXPECT_EQ(pace.intervalMs(), FramePace::kBackstopMs);
        pace.frame();
        EXPECT_FALSE(pace.tick()) << "frames came since the last tick: they look";
        EXPECT_EQ(pace.intervalMs(), FramePace::kBackstopMs);
        // A backstop tick with no frame since the last: the timer looks, at its own pace again.
        EXPECT_TRUE(pace.tick());
        EXPECT_EQ(pace.intervalMs(), own);
        EXPECT_TRUE(pace.tick());
        // Frames again: back to the backstop.
        pace.frame();
        EXPECT_EQ(pace.intervalMs(), FramePace::kBackstopMs);
        EXPECT_FALSE(pace.tick());
    }
}

// Frames stopped on purpose: the timer looks itself, but at the slow backstop pace, until they
// run again; frames that come meanwhile (on either side of the pause) do not undo it.
TEST(FramePace, PausedFramesLeaveTheLookingToTheTimerAtTheSlowPace)
{
    FramePace pace {25};
    pace.frame();
    EXPECT_FALSE(pace.tick());
    pace.frame();
    pace.pause(true);
    pace.frame(); // a listener that hears the last frame after the pause
    EXPECT_FALSE(pace.tick()) << "the last frames looked";
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(pace.tick()) << "no frames: the timer looks";
        EXPECT_EQ(pace.intervalMs(), FramePace::kBackstopMs) << "at the slow pace, not its own";
    }
    pace.pause(false);
    EXPECT_EQ(pace.intervalMs(), 25) << "running again, before a frame came: its own pace";
    pace.frame();
    EXPECT_EQ(pace.intervalMs(), FramePace::kBackstopMs);
    EXPECT_FALSE(pace.tick());
}

} // namespace
} // namespace jorv::app
