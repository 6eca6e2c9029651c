// The main window's frame rate: slow only after a quiet spell with nothing asked, the
// display's again at the first ask.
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

} // namespace
} // namespace jorv::app
