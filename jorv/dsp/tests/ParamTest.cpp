/*
 * Drives Param through its two sides: set and requestSnap leave a wish, and nothing moves until
 * advance(block) takes it up. advance moves smoothed toward the target by block / 512, at most the
 * whole way, and starts a linear ramp of at least 256 frames, which nextRamp then walks one frame
 * per call. The tests read smoothed, ramp, rampGoal, rampLeft and rampStep directly, so they pin
 * the state between calls as well as the values that come out. The last test runs both sides on
 * separate threads.
 */
#include "jorv/dsp/Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using jorv::Param;

TEST(Param, NewParamHoldsItsDefaultEverywhere)
{
    Param<float> p(0.85f);
    EXPECT_EQ(p.get(), 0.85f);
    EXPECT_EQ(p.smoothed, 0.85f);
    EXPECT_EQ(p.ramp, 0.85f);
    EXPECT_EQ(p.rampGoal, 0.85f);
    EXPECT_EQ(p.rampLeft, 0);
    EXPECT_EQ(p.rampStep, 0.0f);
}

TEST(Param, BlockFactorAndRampLengthFollowTheBlockSize)
{
    const struct { int block; float firstSmoothed; int rampFrames; } cases[] = {
        {512, 1.0f, 512},   // factor 1: the one-pole arrives in one block
        {64, 0.125f, 256},  // factor 64/512; ramps never shorter than 256 frames
        {1024, 1.0f, 1024}, // a long block ramps over the block
    };
    for (const auto& c : cases) {
        Param<float> p(0.0f);
        p.set(1.0f);
        p.advance(c.block);
        EXPECT_FLOAT_EQ(p.smoothed, c.firstSmoothed) << c.block;
        EXPECT_EQ(p.rampLeft, c.rampFrames) << c.block;
        // Stops one call short of the ramp's length, so the call after the loop is the ramp's last
        // frame.
        float last = 0.0f;
        for (int i = 0; i < c.rampFrames - 1; ++i) {
            last = p.nextRamp();
            ASSERT_LT(last, 1.0f) << "ramp arrived early at frame " << i;
        }
        EXPECT_EQ(p.nextRamp(), 1.0f) << "the last ramp frame lands exactly on the goal";
        EXPECT_EQ(p.rampLeft, 0);
    }
}

TEST(Param, SmoothedSnapsWhenCloseEnough)
{
    Param<float> p(0.0f);
    p.set(1.0f);
    int blocks = 0;
    // Each block of 64 leaves 7/8 of the distance, so a pure one-pole would still be about 2e-6
    // short after 99 blocks. Arriving exactly takes a snap, and the limit of 1000 ends the loop if
    // none comes.
    while (p.smoothed != 1.0f && blocks < 1000) {
        p.advance(64);
        ++blocks;
    }
    EXPECT_EQ(p.smoothed, 1.0f);
    EXPECT_LT(blocks, 100);
}

TEST(Param, ChangingTheTargetMidRampRestartsFromTheCurrentValue)
{
    Param<float> p(0.0f);
    p.set(1.0f);
    p.advance(256);
    // Half of 256 steps of 1/256 puts the ramp near 0.5.
    for (int i = 0; i < 128; ++i) p.nextRamp();
    const float midway = p.ramp;
    EXPECT_NEAR(midway, 0.5f, 1e-5f);

    // Same goal: the running ramp continues untouched.
    p.advance(256);
    EXPECT_EQ(p.rampLeft, 128);

    p.set(0.0f);
    p.advance(256);
    // A new goal gets a full ramp starting at the value reached, not at the old goal, so the
    // output has no jump: the step is about -0.5 / 256.
    EXPECT_EQ(p.rampLeft, 256);
    EXPECT_FLOAT_EQ(p.rampStep, -midway / 256.0f);
}

TEST(Param, SnapRequestsAreTakenAtTheNextAdvance)
{
    Param<float> p(0.0f);
    p.set(0.7f);
    p.requestSnap();
    EXPECT_EQ(p.smoothed, 0.0f) << "nothing changes before the audio thread advances";
    // Without the snap a block of 64 would bring smoothed to only 0.7 * 0.125 = 0.0875.
    p.advance(64);
    EXPECT_EQ(p.smoothed, 0.7f);
    EXPECT_EQ(p.ramp, 0.7f);
    EXPECT_EQ(p.rampLeft, 0);
}

TEST(Param, NonFiniteTargetsNeverReachTheOutput)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Param<float> p(0.5f);
        p.set(bad);
        // Four blocks make 512 frames, longer than a whole 256-frame ramp, so a bad goal would
        // have time to show.
        for (int b = 0; b < 4; ++b) {
            p.advance(128);
            for (int i = 0; i < 128; ++i) ASSERT_TRUE(std::isfinite(p.nextRamp()));
        }
        EXPECT_EQ(p.smoothed, 0.5f);
    }
}

TEST(Param, ZeroOrNegativeBlocksChangeNothing)
{
    Param<float> p(0.0f);
    p.set(1.0f);
    p.advance(0);
    p.advance(-5);
    EXPECT_EQ(p.smoothed, 0.0f);
    EXPECT_EQ(p.rampLeft, 0);
}

// A caller may skip the step of a parameter at rest: it must then be one the step leaves alone,
// and every state the step would still move must not count as at rest.
TEST(Param, AtRestExactlyWhenAdvanceChangesNothing)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*arrange)(Param<float>&);
        bool atRest;
    } cases[] = {
        {"new", [](Param<float>&) {}, true},
        {"target moved", [](Param<float>& p) { p.set(0.75f); }, false},
        {"settled, ramp still running",
            [](Param<float>& p) {
                // A block of 512 has factor 1, so smoothed arrives at once while the ramp still
                // has 512 frames to go; atRest must look at both.
                p.set(0.75f);
                p.advance(512);
            },
            false},
        {"ramp finished",
            [](Param<float>& p) {
                p.set(0.75f);
                p.advance(512);
                for (int i = 0; i < 512; ++i)
                    p.nextRamp();
                p.advance(64);
            },
            true},
        {"snap asked for", [](Param<float>& p) { p.requestSnap(); }, false},
        {"non-finite target", [](Param<float>& p) { p.set(nan); }, false},
        {"step left behind", [](Param<float>& p) { p.rampStep = 1e-3f; }, false},
        {"negative zero step", [](Param<float>& p) { p.rampStep = -0.0f; }, false},
        {"zero of the other sign",
            [](Param<float>& p) {
                // The two zeros compare equal, so this target is no change although its bits
                // differ.
                p.reset(0.0f);
                p.set(-0.0f);
            },
            true},
    };
    for (const auto& c : cases) {
        Param<float> p(0.5f);
        c.arrange(p);
        EXPECT_EQ(p.atRest(), c.atRest) << c.what;
        if (!c.atRest)
            continue;
        const Param<float> before = p;
        p.advance(64);
        EXPECT_EQ(p.smoothed, before.smoothed) << c.what;
        EXPECT_EQ(p.ramp, before.ramp) << c.what;
        EXPECT_EQ(p.rampGoal, before.rampGoal) << c.what;
        EXPECT_EQ(p.rampLeft, before.rampLeft) << c.what;
        // EXPECT_EQ takes -0.0f and 0.0f as equal, so the sign is compared separately.
        EXPECT_EQ(std::signbit(p.rampStep), std::signbit(before.rampStep)) << c.what;
        EXPECT_EQ(p.rampStep, before.rampStep) << c.what;
    }
}

TEST(Param, WriterAndAudioThreadsShareItWithoutRaces)
{
    Param<float> p(0.0f);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            // Which values the reader meets depends on timing, so the reading loop asks only that
            // they are finite.
            p.set(static_cast<float>(i % 7));
            if (i % 100 == 0) p.requestSnap();
        }
        done = true;
    });
    while (!done) {
        p.advance(64);
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(p.nextRamp()));
    }
    writer.join();
}
