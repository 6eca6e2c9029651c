// The main window's frame rate: slow only after a quiet spell with nothing asked, stopped
// instead at rest, following the slow ticks while only they ask, the display's again at
// the first other ask.
#include "app/shell/FrameRate.h"

#include <gtest/gtest.h>

namespace jorv::app {
namespace {

// Frames until the rate changes, at most `limit`; the count of frames it took, or -1.
int framesUntilChange(FrameRate& rate, bool quiet, int limit = 100)
{
    for (int k = 1; k <= limit; ++k)
        if (rate.frame(quiet))
            return k;
    return -1;
}

TEST(FrameRate, SlowsOnlyAfterAQuietSpellAndComesBackAtTheFirstAsk)
{
    FrameRate rate;
    EXPECT_EQ(rate.hz(), 0);
    // Something moves: the display's rate, however long.
    EXPECT_EQ(framesUntilChange(rate, false), -1);
    // Quiet: slow after the grace frames.
    EXPECT_EQ(framesUntilChange(rate, true), FrameRate::kGraceFrames);
    EXPECT_EQ(rate.hz(), FrameRate::kQuietHz);
    EXPECT_EQ(framesUntilChange(rate, true), -1);

    // An ask comes back at once, not at the next (slow) frame.
    EXPECT_TRUE(rate.ask());
    EXPECT_EQ(rate.hz(), 0);
    EXPECT_FALSE(rate.ask()) << "a second ask changes nothing";
    // The frame that shows what was asked for counts as busy; the grace starts after it.
    EXPECT_EQ(framesUntilChange(rate, true), FrameRate::kGraceFrames + 1);

    // Movement while slow brings the display's rate back on the next frame.
    EXPECT_TRUE(rate.frame(false));
    EXPECT_EQ(rate.hz(), 0);
}

TEST(FrameRate, AnAskOrMovementWithinTheGraceStartsItAgain)
{
    struct Case {
        const char* name;
        bool ask; // an ask, else a frame that finds something moving
    };
    for (const Case c : {Case {"an ask", true}, Case {"movement", false}}) {
        SCOPED_TRACE(c.name);
        FrameRate rate;
        for (int k = 0; k < FrameRate::kGraceFrames - 1; ++k)
            EXPECT_FALSE(rate.frame(true));
        if (c.ask) {
            EXPECT_FALSE(rate.ask()) << "not slow yet: nothing to change";
            EXPECT_FALSE(rate.frame(true));
        } else {
            EXPECT_FALSE(rate.frame(false));
        }
        EXPECT_EQ(framesUntilChange(rate, true), FrameRate::kGraceFrames);
    }
}

// At rest (the window unseen, or the interface resting) the frames stop after the same
// grace, and come back at the display's rate at the first ask; a frame that comes while they
// should stop (the framework set them up anew) asks for the stop again.
TEST(FrameRate, StopsAtRestAndComesBackAtTheFirstAsk)
{
    struct Case {
        const char* name;
        bool slowFirst; // slow frames came before the rest
    };
    for (const Case c : {Case {"from the display's rate", false}, Case {"from slow frames", true}}) {
        SCOPED_TRACE(c.name);
        FrameRate rate;
        if (c.slowFirst) {
            ASSERT_EQ(framesUntilChange(rate, true), FrameRate::kGraceFrames);
            ASSERT_EQ(rate.hz(), FrameRate::kQuietHz);
        }
        int k = 1;
        while (!rate.frame(true, true) && k < 100)
            ++k;
        EXPECT_EQ(k, c.slowFirst ? 1 : FrameRate::kGraceFrames);
        EXPECT_TRUE(rate.stopped);
        EXPECT_EQ(rate.hz(), FrameRate::kStopped);

        EXPECT_FALSE(rate.frame(true, true)) << "a stray frame changes nothing";
        EXPECT_EQ(rate.hz(), FrameRate::kStopped) << "and the stop is asked for again";

        EXPECT_TRUE(rate.ask());
        EXPECT_FALSE(rate.stopped);
        EXPECT_EQ(rate.hz(), 0);
        // Still resting: the asked frame, then the grace, and they stop again.
        int again = 1;
        while (!rate.frame(true, true) && again < 100)
            ++again;
        EXPECT_EQ(again, FrameRate::kGraceFrames + 1);
        EXPECT_TRUE(rate.stopped);
    }

    // The rest ends while the frames run slow or stop: they slow, they do not stop.
    FrameRate rate;
    for (int k = 0; k < FrameRate::kGraceFrames; ++k)
        rate.frame(true, true);
    ASSERT_TRUE(rate.stopped);
    EXPECT_TRUE(rate.frame(true, false));
    EXPECT_EQ(rate.hz(), FrameRate::kQuietHz);
    // Movement: the display's rate.
    EXPECT_TRUE(rate.frame(false, true));
    EXPECT_EQ(rate.hz(), 0);
}

// The interface timer's slow ticks repaint every 41 ms, every fourth frame at the display's
// rate: once nothing else has asked for the grace, the frames follow the ticks, a frame at
// once for each tick's first ask, the slow rate between. Anything else that asks brings the
// display's rate back at once; ticks that stop asking leave the frames slow.
TEST(FrameRate, FollowsTheSlowTicksWhileOnlyTheyAsk)
{
    constexpr int kFramesPerTick = 4; // 41 ms at 100 Hz
    FrameRate rate;
    int k = 1;
    for (; k <= 100; ++k) {
        if (k % kFramesPerTick == 1)
            EXPECT_FALSE(rate.ask(true)) << "at the display's rate, a tick changes nothing";
        if (rate.frame(true))
            break;
    }
    EXPECT_EQ(k, FrameRate::kGraceFrames);
    EXPECT_EQ(rate.hz(), FrameRate::kQuietHz) << "waiting for the next tick";

    // Each tick: its frame at once (one, however many repaints it makes), then the wait.
    for (int tick = 0; tick < 20; ++tick) {
        EXPECT_TRUE(rate.ask(true));
        EXPECT_EQ(rate.hz(), FrameRate::kTickFrameHz);
        EXPECT_FALSE(rate.ask(true)) << "a second repaint of the same tick";
        EXPECT_TRUE(rate.frame(true));
        EXPECT_EQ(rate.hz(), FrameRate::kQuietHz);
    }

    struct Case {
        const char* name;
        bool ask; // an ask from elsewhere, else a frame that finds something moving
        int graceFrames; // until the frames follow the ticks again
    };
    for (const Case c : {Case {"an ask from elsewhere", true, FrameRate::kGraceFrames + 1},
             Case {"movement", false, FrameRate::kGraceFrames}}) {
        SCOPED_TRACE(c.name);
        FrameRate following = rate;
        if (c.ask)
            EXPECT_TRUE(following.ask()) << "at once, not at the next tick's frame";
        else
            EXPECT_TRUE(following.frame(false));
        EXPECT_EQ(following.hz(), 0);
        // The ticks alone again, each asking at once: followed after the grace.
        int frames = 1;
        for (; frames <= 100; ++frames) {
            following.ask(true);
            if (following.frame(true))
                break;
        }
        EXPECT_EQ(frames, c.graceFrames);
        EXPECT_EQ(following.hz(), FrameRate::kQuietHz);
    }

    // The ticks stop asking (the music stopped): slow, then stopped at rest; a tick's ask
    // from either asks for its frame at once.
    for (const bool resting : {false, true}) {
        SCOPED_TRACE(resting ? "at rest" : "slow");
        FrameRate stillness = rate;
        for (int frame = 0; frame < FrameRate::kGraceFrames; ++frame)
            stillness.frame(true, resting);
        EXPECT_EQ(stillness.hz(), resting ? FrameRate::kStopped : FrameRate::kQuietHz);
        EXPECT_FALSE(stillness.followsTicks);
        EXPECT_TRUE(stillness.ask(true));
        EXPECT_EQ(stillness.hz(), FrameRate::kTickFrameHz);
    }
}

} // namespace
} // namespace jorv::app
