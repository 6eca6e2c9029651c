// A loop on the bar grid: starts in phase through a stretcher's latency, loop-length changes
// on bar lines, re-anchoring, the play head and taking a new sample.
#include "jorv/sources/tests/VoiceRig.h"

#include <gtest/gtest.h>

namespace jorv {
namespace {

using test::SamplePtr;
using test::VoiceRig;

constexpr std::int64_t kBar120 = 96000; // one bar at 120 BPM and 48 kHz

// Runs blocks until the next block holds `frame`; returns that block's start.
std::int64_t runUntilBlockHolds(VoiceRig& r, std::int64_t frame)
{
    while (r.transport.position.load() + r.blockFrames <= frame)
        r.step();
    return r.transport.position.load();
}

// The gain of the k-th frame of a 24-frame fade-in (the first is silent).
float fadeInGain(int k)
{
    return k >= 24 ? 1.0f : static_cast<float>(k) / 24.0f;
}

TEST(VoiceLoop, AStartSentEarlyByTheLatencyPutsTheLoopsFirstFrameOnTheBar)
{
    for (const int latency : {0, 1, 300, 2047}) {
        SCOPED_TRACE(latency);
        const auto factory = latency == 0 ? test::delayStretchers<0>
            : latency == 1                ? test::delayStretchers<1>
            : latency == 300              ? test::delayStretchers<300>
                                          : test::delayStretchers<2047>;
        VoiceRig r(factory);
        r.state.sampleBpm.set(120.0f);
        r.load(test::ramp(48000));
        r.play(120.0);
        const std::int64_t early = kBar120 - latency;
        const std::int64_t block = runUntilBlockHolds(r, early);
        r.push(test::startEvent(4.0, static_cast<int>(early - block)));
        r.runTo(kBar120 + 2000);

        // Frame equality on the bar: nothing before it, sample frame k at bar + k.
        EXPECT_EQ(r.transport.frameAtBar(r.transport.barAtOrAfter(kBar120)), kBar120);
        EXPECT_EQ(r.peak(0, kBar120), 0.0f);
        for (int k = 1; k < 1000; ++k)
            ASSERT_NEAR(r.at(kBar120 + k), static_cast<float>(k + 1) / 1.0e6f * fadeInGain(k), 1e-11f) << k;
        EXPECT_TRUE(r.voice.synced);
        EXPECT_EQ(r.state.busy.get(), 1);
    }
}

TEST(VoiceLoop, AStartInTheMiddleOfALoopTakesThePhaseTheTransportImplies)
{
    // The loop was anchored on bar 0; a start at frame 150000 picks it up 150000 frames in.
    VoiceRig r(test::delayStretchers<256>);
    r.state.sampleBpm.set(120.0f);
    r.load(test::ramp(40000));
    r.play(120.0);
    const std::int64_t block = runUntilBlockHolds(r, 150000);
    r.push(test::startEvent(0.0, static_cast<int>(150000 - block)));
    r.runTo(150000 + 3000);
    // Output frame f sounds loop frame (f - 0) mod 40000 once the latency has passed.
    for (std::int64_t f = 150000 + 256 + 24; f < 150000 + 2500; ++f)
        ASSERT_FLOAT_EQ(r.at(f), static_cast<float>(f % 40000 + 1) / 1.0e6f) << f;
    EXPECT_EQ(r.peak(150000, 256), 0.0f); // the stretcher's own silence
    EXPECT_EQ(r.state.playHead.get(), r.transport.position.load() % 40000);
}

TEST(VoiceLoop, ALengthChangeWhilePlayingLandsOnTheBarAndRelocatesToThePhase)
{
    // 120 BPM, sample tempo 120: one bar is 96000 source frames. The loop first runs the
    // whole 150000-frame sample; asked for one bar, it changes on the next bar line.
    VoiceRig r(test::delayStretchers<0>);
    r.state.sampleBpm.set(120.0f);
    r.load(test::ramp(150000, 1.0e7f));
    r.play(120.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.runTo(100000);
    r.state.loopLengthBarsX100.set(100);
    r.step();
    EXPECT_EQ(r.voice.latchedLength, 0); // not yet: the bar line is not in this block
    const std::int64_t barBlock = runUntilBlockHolds(r, 2 * kBar120);
    const std::int64_t blockOfBar = barBlock;
    r.step();
    EXPECT_EQ(r.voice.latchedLength, 100);
    EXPECT_EQ(r.voice.spanEnd, 96000);
    r.runTo(2 * kBar120 + 4000);
    // From the block of the bar line on, the loop plays at the phase of a one-bar loop: frame
    // f sounds f mod 96000, under a 24-frame fade-in, with the old sound as a 240-frame tail.
    const std::int64_t from = blockOfBar;
    // Before, the whole sample ran as the loop; its next frame is what the tail starts with.
    const float oldFrame = static_cast<float>(from % 150000 + 1) / 1.0e7f;
    EXPECT_NEAR(r.at(from - 1), static_cast<float>((from - 1) % 150000 + 1) / 1.0e7f, 1e-9f);
    // The first frame: the tail at full level, the new loop silent.
    EXPECT_NEAR(r.at(from), oldFrame, 1e-9f);
    for (std::int64_t f = from + 240; f < from + 2000; ++f)
        ASSERT_NEAR(r.at(f), static_cast<float>(f % 96000 + 1) / 1.0e7f, 1e-9f) << f;
    // Between, the tail falls linearly and the new loop fades in: no jump larger than what
    // the ramp itself and the fades make.
    EXPECT_LT(r.largestStep(from - 10, 300), 0.002f);
}

TEST(VoiceLoop, ALengthChangeWhileStoppedOrUnsyncedIsTakenAtOnce)
{
    for (const bool transportPlays : {false, true}) {
        SCOPED_TRACE(transportPlays);
        VoiceRig r(test::delayStretchers<0>);
        r.state.sampleBpm.set(120.0f);
        r.load(test::ramp(150000));
        if (transportPlays)
            r.play(120.0);
        r.step();
        // Not synced: a loop triggered at a position.
        r.push(test::triggerEvent(0.0f));
        r.run(4);
        ASSERT_FALSE(r.voice.synced);
        ASSERT_TRUE(r.voice.playing);
        const std::int32_t readBefore = r.voice.readPos;
        r.state.loopLengthBarsX100.set(50);
        r.step();
        EXPECT_EQ(r.voice.latchedLength, 50);
        EXPECT_EQ(r.voice.spanEnd, 48000);
        EXPECT_GT(r.voice.readPos, readBefore); // no relocation: it plays on
        EXPECT_EQ(r.voice.tailSize, 0);
    }
}

TEST(VoiceLoop, TheExactLengthCorrectsTheTempoRatio)
{
    // 0.37 bars at 123 BPM is a fractional number of frames; the ratio makes the rounded span
    // last exactly that long at the project tempo.
    VoiceRig r(test::delayStretchers<0>);
    r.state.sampleBpm.set(123.0f);
    r.state.loopLengthBarsX100.set(37);
    r.load(test::dc(100000));
    r.play(123.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.step();
    const double exact = 0.37 * 48000.0 * 4.0 * 60.0 / 123.0;
    EXPECT_DOUBLE_EQ(r.voice.exactLoopFrames, exact);
    EXPECT_EQ(r.voice.spanEnd - r.voice.spanStart, static_cast<int>(std::llround(exact)));
    EXPECT_DOUBLE_EQ(r.voice.params.tempoRatio, exact / std::llround(exact));
}

TEST(VoiceLoop, DriftOfTheLiveStretcherIsPulledBackToThePhase)
{
    VoiceRig r(test::delayStretchers<0>);
    r.state.sampleBpm.set(120.0f);
    r.state.engine.set(1);
    r.load(test::ramp(48000));
    r.play(120.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.run(20);
    // Knock the feed position off by 100 frames: the next block measures and corrects it.
    r.voice.readPos = r.voice.spanStart + (r.voice.readPos - r.voice.spanStart + 100) % 48000;
    r.run(3);
    const std::int64_t now = r.transport.position.load();
    EXPECT_EQ(r.state.playHead.get(), now % 48000);
    // Within the tolerance nothing moves.
    r.voice.readPos = r.voice.spanStart + (r.voice.readPos - r.voice.spanStart + 10) % 48000;
    r.step();
    EXPECT_EQ(r.state.playHead.get(), (r.transport.position.load() + 10) % 48000);
}

TEST(VoiceLoop, ANewSampleWaitsForTheVoiceToFallIdleAndForcesAFadeAfterSixteenBlocks)
{
    VoiceRig r(test::delayStretchers<0>);
    const auto first = test::dc(48000, 0.5f);
    const auto second = test::dc(48000, 0.25f);
    r.load(first);
    r.play(120.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.run(4);
    ASSERT_EQ(r.voice.sample, first);

    r.load(second);
    for (int k = 0; k < 15; ++k) {
        r.step();
        EXPECT_EQ(r.voice.pendingSample, second);
        EXPECT_EQ(r.voice.fadeOutLeft, 0) << k;
    }
    const std::int64_t fadeStart = static_cast<std::int64_t>(r.historyL.size());
    r.step(); // the 16th busy block forces the 240-frame fade-out
    EXPECT_TRUE(r.voice.forcedOut || r.voice.sample == second);
    EXPECT_FLOAT_EQ(r.at(fadeStart), 0.5f);
    EXPECT_FLOAT_EQ(r.at(fadeStart + 120), 0.5f * 120.0f / 240.0f);
    EXPECT_EQ(r.at(fadeStart + 240), 0.0f);
    EXPECT_FALSE(r.voice.playing);
    r.step(); // idle now: adopted
    EXPECT_EQ(r.voice.sample, second);
    EXPECT_EQ(r.voice.pendingSample, nullptr);
    SamplePtr retired;
    ASSERT_TRUE(r.state.sampleRetire.pop(retired));
    EXPECT_EQ(retired, first);
}

TEST(VoiceLoop, ASampleIsNotReplacedWhileTheRetireRingIsFull)
{
    VoiceRig r(test::delayStretchers<0>);
    r.load(test::dc(1000));
    r.step();
    const auto held = r.voice.sample;
    while (r.state.sampleRetire.push(test::dc(1))) { }
    const auto next = test::dc(2000);
    r.load(next);
    r.run(3);
    EXPECT_EQ(r.voice.sample, held);
    EXPECT_EQ(r.voice.pendingSample, next);
    SamplePtr out;
    ASSERT_TRUE(r.state.sampleRetire.pop(out));
    r.step();
    EXPECT_EQ(r.voice.sample, next);
}

} // namespace
} // namespace jorv
