// Players launched on bar lines through the whole block loop: the first sound lands on the
// exact frame of the bar, and the loop runs in phase with the song position.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

namespace jorv {
namespace {

using test::EngineHost;

// Stretchers that pass the sample through frame for frame, so the tests can count frames.
constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;

constexpr int kLoopFrames = 48000;

// Player 0 holds a one-second loop and sounds at unity.
void loadLoop(EngineHost& h, int player = 0)
{
    h.unity(h.player(player));
    h.load(player, test::dcSample(kLoopFrames));
}

std::int64_t mod(std::int64_t a, std::int64_t b)
{
    return ((a % b) + b) % b;
}

// A loop's first frame falls on the fade-in's silent first frame: the first sound is the
// frame after it. A loop one frame late would first sound two frames after the bar.
constexpr std::int64_t kOnset = 1;

TEST(Launch, AnArmedLoopStartsExactlyOnTheNextBarLineThroughItsStretchersLatency)
{
    struct Case {
        double bpm;
        int block;
        std::int64_t armAt; // the launch is asked for in the block holding this frame
        Voice::StretcherFactory stretchers;
        int latency;
    };
    for (const Case c : {Case {124, 256, 30000, kExact, 0}, Case {124, 64, 50000, test::delayStretchers<300>, 300},
             Case {97, 500, 1000, test::delayStretchers<1500>, 1500}, Case {120, 256, 20000, kExact, 0},
             Case {173, 333, 100000, test::delayStretchers<300>, 300}, Case {124, 256, 92903 + 5, kExact, 0},
             Case {120, 256, 95900, test::delayStretchers<300>, 300}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, blocks of " << c.block << ", armed at " << c.armAt
                                        << ", latency " << c.latency);
        EngineHost h(48000, c.block, 2048, c.stretchers);
        h.transport.setBpm(c.bpm);
        h.transport.setPlaying(true);
        loadLoop(h);
        h.runUntil(c.armAt);
        h.player(0).launchCommand.store(1);
        const std::int64_t armedBlock = h.transport.position.load();
        const std::int64_t bar = h.transport.barAtOrAfter(armedBlock);
        const std::int64_t barFrame = h.transport.frameAtBar(bar);
        // A bar closer than the latency cannot be met: the loop starts at once, in phase,
        // and is heard once the latency has passed.
        const std::int64_t heard = std::max(barFrame, armedBlock + c.latency);
        ASSERT_EQ(h.transport.frameAtBar(h.transport.barAtOrAfter(barFrame)), barFrame);
        h.runUntil(barFrame + 2 * c.block);
        h.run(1 + h.latency() / c.block); // until the bar's music is out of the chain
        EXPECT_EQ(h.firstSound(), heard + kOnset);
        EXPECT_EQ(h.player(0).playState.get(), 2);
        EXPECT_EQ(h.player(0).startBeat.get(), 4.0 * static_cast<double>(bar));
        // The loop's phase is measured from the bar: the source frame leaving the voice is
        // the frames played since the bar line, wrapped into the loop.
        EXPECT_EQ(h.player(0).playHead.get(), mod(h.transport.position.load() - barFrame, kLoopFrames));
    }
}

TEST(Launch, ABlockThatStartsOnABarLineLaunchesAtItsFirstFrame)
{
    // 120 BPM: a bar is 96000 frames, a whole number of 256-frame blocks.
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.runUntil(96000 - 256);
    ASSERT_EQ(h.transport.position.load(), 96000 - 256);
    h.step();
    h.player(0).launchCommand.store(1); // asked for just before the block at the bar line
    ASSERT_EQ(h.transport.position.load(), 96000);
    h.run(2);
    EXPECT_EQ(h.firstSound(), 96000 + kOnset);
    EXPECT_EQ(h.player(0).startBeat.get(), 4.0);
}

TEST(Launch, PressingPlayStartsArmedPlayersOnTheFirstBar)
{
    EngineHost h(48000, 256, 2048, kExact);
    loadLoop(h, 0);
    loadLoop(h, 9);
    h.run(3); // samples adopted while stopped
    h.player(0).launchCommand.store(1);
    h.player(9).launchCommand.store(1);
    h.run(2);
    EXPECT_EQ(h.player(0).playState.get(), 1);
    EXPECT_EQ(h.engine->launchAt[0], -1);
    EXPECT_EQ(h.firstSound(), -1);

    const std::int64_t mark = h.rendered();
    h.transport.setPlaying(true);
    h.step();
    EXPECT_EQ(h.player(0).playState.get(), 2);
    EXPECT_EQ(h.player(9).playState.get(), 2);
    EXPECT_EQ(h.player(0).startBeat.get(), 0.0);
    h.step();
    EXPECT_EQ(h.firstSound(mark), mark + kOnset); // the first frame of the run
}

TEST(Launch, PressingPlayThroughALatencyStartsTheLoopInPhaseOnceItsSoundArrives)
{
    // Bar 0 is the run's first frame: too soon to send the start early, so the loop comes in
    // when the stretcher's latency has passed, already at the phase of that frame.
    EngineHost h(48000, 256, 2048, test::delayStretchers<300>);
    loadLoop(h, 0);
    h.run(3);
    h.player(0).launchCommand.store(1);
    h.step();
    const std::int64_t mark = h.rendered();
    h.transport.setPlaying(true);
    h.run(4);
    EXPECT_EQ(h.firstSound(mark), mark + 300 + kOnset);
    EXPECT_EQ(h.player(0).playHead.get(), h.transport.position.load() % kLoopFrames);
}

TEST(Launch, StoppingTheTransportRearmsPlayingPlayersAndPlayRelaunchesThem)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.player(0).launchCommand.store(1);
    h.run(10);
    ASSERT_EQ(h.player(0).playState.get(), 2);

    h.transport.setPlaying(false);
    h.step();
    EXPECT_EQ(h.player(0).playState.get(), 1);
    EXPECT_FALSE(h.channel(0).voice.synced);
    h.run(3); // the 240-frame stop fade, then the player falls idle
    EXPECT_FALSE(h.channel(0).voice.playing);
    EXPECT_FALSE(h.engine->sounding[0]);

    const std::int64_t mark = h.rendered();
    h.transport.setPlaying(true);
    h.step();
    EXPECT_EQ(h.player(0).playState.get(), 2);
    EXPECT_EQ(h.player(0).playHead.get(), 256);
    h.step();
    EXPECT_EQ(h.firstSound(mark), mark + kOnset);
}

TEST(Launch, AStopAndStartBetweenTwoBlocksIsARestart)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.player(0).launchCommand.store(1);
    h.run(100);
    ASSERT_EQ(h.player(0).playState.get(), 2);
    ASSERT_GT(h.player(0).playHead.get(), 0);

    // The message thread stops and starts again before the next block runs.
    h.transport.setPlaying(false);
    h.transport.setPlaying(true);
    h.step();
    EXPECT_EQ(h.blockStart, 0);
    EXPECT_EQ(h.player(0).playState.get(), 2);
    EXPECT_EQ(h.player(0).startBeat.get(), 0.0);
    // The loop restarted with the song.
    EXPECT_EQ(h.player(0).playHead.get(), 256);
}

TEST(Launch, ALaunchRequestWhilePlayingStartsInTheSameBlockInPhaseWithTheRequestedFrame)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.runUntil(70000);
    const std::int64_t requested = 12345;
    h.player(0).launchRequest.store(requested);
    const std::int64_t start = h.transport.position.load();
    h.step();
    EXPECT_EQ(h.player(0).playState.get(), 2);
    EXPECT_DOUBLE_EQ(h.player(0).startBeat.get(), h.transport.beatAt(requested));
    const std::int64_t anchor = h.transport.frameAtBeat(h.player(0).startBeat.get());
    EXPECT_EQ(h.player(0).playHead.get(), mod(start + 256 - anchor, kLoopFrames));
    h.step();
    EXPECT_EQ(h.firstSound(), start + kOnset); // the block's first frame
}

TEST(Launch, ALoopLaunchedFromTheTopStartsAtBeatZeroInTheMiddleOfTheSong)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.runUntil(250000);
    // What a scene landing leaves behind for its players.
    h.player(0).playState.set(1);
    h.engine->launchAt[0] = -2;
    h.engine->launchFromTop[0] = true;
    const std::int64_t barFrame = h.transport.frameAtBar(h.transport.barAtOrAfter(h.transport.position.load()));
    h.runUntil(barFrame + 256);
    h.step();
    EXPECT_EQ(h.player(0).startBeat.get(), 0.0);
    EXPECT_FALSE(h.engine->launchFromTop[0]);
    EXPECT_EQ(h.firstSound(), barFrame + kOnset);
    // Phase counted from beat 0, not from the bar.
    EXPECT_EQ(h.player(0).playHead.get(), mod(h.transport.position.load(), kLoopFrames));
}

TEST(Launch, AStopCommandStopsThePlayerAndFadesItsLoopOut)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    loadLoop(h);
    h.player(0).launchCommand.store(1);
    h.run(10);
    ASSERT_TRUE(h.channel(0).voice.playing);

    h.player(0).launchCommand.store(2);
    const std::int64_t stop = h.rendered();
    h.step();
    EXPECT_EQ(h.player(0).playState.get(), 0);
    EXPECT_FALSE(h.channel(0).voice.playing); // faded out within the block's first 240 frames
    h.step();
    EXPECT_FALSE(h.engine->sounding[0]);
    h.step();
    EXPECT_NE(h.musicL(stop), 0.0f);
    EXPECT_EQ(h.musicPeak(stop + 256, 256), 0.0f); // idle: nothing at all
}

TEST(Launch, PlayersOtherThanLoopsBecomePlayingWithoutAStartEvent)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    h.player(4).mode.set(1); // one-shot: started by its notes
    h.load(4, test::dcSample(1000));
    h.run(2);
    h.player(4).launchCommand.store(1);
    h.runUntil(h.transport.frameAtBar(1) + 256);
    EXPECT_EQ(h.player(4).playState.get(), 2);
    EXPECT_FALSE(h.channel(4).voice.playing);
    EXPECT_EQ(h.firstSound(), -1);
}

} // namespace
} // namespace jorv
