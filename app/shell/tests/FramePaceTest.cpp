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

} // namespace
} // namespace jorv::app
