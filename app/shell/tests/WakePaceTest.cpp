// Who looks at the X library's queue for events read ahead of the loop: the wake's own timer,
// or a window's frames with the timer as a slow backstop.
#include "app/shell/XEventWake.h"

#include <gtest/gtest.h>

namespace jorv::app {
namespace {

TEST(WakePace, FramesTakeTheLookingAndTheTimerTakesItBackWhenTheyStop)
{
    WakePace pace;
    // No frames yet: the timer looks on every tick, at its own quick pace.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(pace.tick());
        EXPECT_EQ(pace.intervalMs(), WakePace::kOwnMs);
    }
    // A frame came: the frames look, the timer slows to a backstop.
    pace.frame();
    EXPECT_EQ(pace.intervalMs(), WakePace::kBackstopMs);
    pace.frame();
    EXPECT_FALSE(pace.tick()) << "frames came since the last tick: they look";
    EXPECT_EQ(pace.intervalMs(), WakePace::kBackstopMs);
    // A backstop tick with no frame since the last: the timer looks, quickly, at once.
    EXPECT_TRUE(pace.tick());
    EXPECT_EQ(pace.intervalMs(), WakePace::kOwnMs);
    EXPECT_TRUE(pace.tick());
    // Frames again: back to the backstop.
    pace.frame();
    EXPECT_EQ(pace.intervalMs(), WakePace::kBackstopMs);
    EXPECT_FALSE(pace.tick());
}

} // namespace
} // namespace jorv::app
