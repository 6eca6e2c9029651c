// The sample voice inside the engine: retunes and pitch-mode switches on their bars, dropped
// blocks, bad input, and every voice path clocked in a real-time section with the program's
// own stretchers, the stretch pool and the bounce renderers around it.
#include "jorv/state/sources/SliceSet.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stretch/StretchPool.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <limits>

namespace jorv {
namespace {

using test::EngineHost;

constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;

void launchLoop(EngineHost& h, int player, test::SamplePtr s)
{
    h.unity(h.player(player));
    h.player(player).sampleBpm.set(static_cast<float>(h.transport.bpm()));
    h.load(player, std::move(s));
    h.player(player).launchCommand.store(1);
}

TEST(VoiceEngine, ARetuneLandsInTheBlockOfItsBarAndALateOneInTheNext)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120);
    h.transport.setPlaying(true);
    launchLoop(h, 0, test::sineSample(48000));
    h.run(4);
    std::array<float, Engine::kPlayers> semis {};
    semis.fill(3.0f);
    semis[5] = std::numeric_limits<float>::quiet_NaN();
    h.engine->retuneAtBar(2, semis);
    const std::int64_t bar2 = h.transport.frameAtBar(2);
    while (h.transport.position.load() + 256 <= bar2) {
        h.step();
        ASSERT_EQ(h.player(0).pitchSemitones.get(), 0.0f);
    }
    h.step(); // the block holding the bar
    EXPECT_EQ(h.player(0).pitchSemitones.get(), 3.0f);
    EXPECT_EQ(h.player(5).pitchSemitones.get(), 0.0f); // a non-number lands as no transposition
    EXPECT_DOUBLE_EQ(h.channel(0).voice.params.pitchRatio, std::exp2(3.0 / 12.0));
    EXPECT_FALSE(h.engine->retunePending);

    // A retune for a bar that has already started waits for the next block.
    semis.fill(-2.0f);
    h.engine->retuneAtBar(2, semis);
    h.step();
    EXPECT_EQ(h.player(0).pitchSemitones.get(), -2.0f);

    // While stopped it lands at once.
    h.transport.setPlaying(false);
    h.step();
    semis.fill(1.0f);
    EXPECT_TRUE(h.engine->retuneAtBar(40, semis));
    h.step();
    EXPECT_EQ(h.player(3).pitchSemitones.get(), 1.0f);

    // Seven retunes wait at most between two blocks; an eighth is refused and says so, and
    // the newest that was taken lands.
    for (int k = 0; k < 7; ++k) {
        semis.fill(static_cast<float>(k));
        EXPECT_TRUE(h.engine->retuneAtBar(40, semis)) << k;
    }
    semis.fill(9.0f);
    EXPECT_FALSE(h.engine->retuneAtBar(40, semis));
    h.step();
    EXPECT_EQ(h.player(3).pitchSemitones.get(), 6.0f);
}

TEST(VoiceEngine, ARetuneCutsHeldSequencerNotesAtItsBar)
{
    // A synth note held from beat 2 to beat 7 is cut at bar 1 (beat 4), where the key changes.
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120);
    PlayerState& s = h.player(0);
    s.mode.set(3);
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = {{2.0, 5.0, 0, 1.0f}};
    pattern->lengthBeats = 16.0;
    s.patterns.push(pattern);
    s.launchCommand.store(1);
    h.transport.setPlaying(true);
    h.runUntil(3 * 24000);
    ASSERT_EQ(h.channel(0).sequencer.heldCount, 1);
    EXPECT_DOUBLE_EQ(h.channel(0).sequencer.held[0].end, 7.0);
    std::array<float, Engine::kPlayers> semis {};
    h.engine->retuneAtBar(1, semis);
    h.runUntil(96000);
    EXPECT_EQ(h.channel(0).sequencer.heldCount, 1);
    h.step(); // the block holding the bar
    EXPECT_EQ(h.channel(0).sequencer.heldCount, 0); // ended at the bar, in that block
    EXPECT_FALSE(h.engine->retunePending);
}

TEST(VoiceEngine, APitchModeSwitchLandsOnItsBarAndTheVoiceResamplesFromThere)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setBpm(120);
    h.transport.setPlaying(true);
    launchLoop(h, 0, test::sineSample(48000));
    h.run(8);
    h.engine->stretchAtBar(0, 1, true);
    h.engine->stretchAtBar(99, 1, true); // not a player: ignored
    h.step();
    EXPECT_FALSE(h.player(0).stretchWaiting.get()); // waiting for "not pitch mode": false
    EXPECT_TRUE(h.engine->stretchPending[0]);
    while (h.transport.position.load() + 256 <= 96000) {
        h.step();
        ASSERT_FALSE(h.player(0).pitchMode.get());
        ASSERT_NE(h.channel(0).voice.key.engine, 1);
    }
    h.step();
    EXPECT_TRUE(h.player(0).pitchMode.get());
    EXPECT_EQ(h.channel(0).voice.key.engine, 1); // the kept resampler took over in that block
    EXPECT_FALSE(h.engine->stretchPending[0]);

    // Back, while the player is not playing: at once, with the waiting flag in between.
    h.player(0).launchCommand.store(2);
    h.step();
    h.engine->stretchAtBar(0, 50, false);
    h.step();
    EXPECT_FALSE(h.player(0).pitchMode.get());
    EXPECT_FALSE(h.player(0).stretchWaiting.get());
}

TEST(VoiceEngine, DroppedBlocksCountWhatTheVoicesCouldNotSupply)
{
    {
        EngineHost h(48000, 256, 2048, test::stallStretchers);
        h.transport.setPlaying(true);
        launchLoop(h, 0, test::dcSample(48000));
        h.run(10);
        EXPECT_EQ(h.engine->droppedBlocks(), 10);
    }
    {
        // A stretcher of another shape asked for with no pool to deliver: played on, counted.
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setPlaying(true);
        launchLoop(h, 0, test::sineSample(48000));
        h.run(10);
        EXPECT_EQ(h.engine->droppedBlocks(), 0);
        h.player(0).sigInterval.set(512);
        h.run(6);
        EXPECT_EQ(h.engine->droppedBlocks(), 6);
        EXPECT_GT(h.musicPeak(h.rendered() - 1024, 512), 0.3f);
    }
}

TEST(VoiceEngine, BadInputNeverCrashesOrLeavesAsNonNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EngineHost h(48000, 256);
    h.transport.setPlaying(true);
    for (int i = 0; i < 6; ++i)
        launchLoop(h, i, i == 5 ? test::dcSample(0) : test::sineSample(30000));
    h.player(0).markerL.set(nan);
    h.player(0).markerE.set(nan);
    h.player(1).pitchSemitones.set(1e30f);
    h.player(2).pitchSemitones.set(-inf);
    h.player(3).mode.set(1);
    h.player(3).markerS.set(nan);
    h.player(3).fadeInMs.set(inf);
    h.player(3).fadeOutMs.set(nan);
    h.player(4).loopSeamMs.set(1e30f);
    h.player(4).loopLengthBarsX100.set(3);
    h.player(4).sampleBpm.set(nan);
    h.run(20);
    for (int k = 0; k < 20; ++k) {
        VoiceEvent e;
        e.kind = VoiceEvent::kTrigger;
        e.note = k % 2 == 0 ? 1e30f : nan;
        e.velocity = inf;
        e.position = nan;
        e.aligned = true;
        e.lead = std::numeric_limits<std::int32_t>::max();
        h.player(3).events.push(e);
        h.step();
    }
    h.run(40);
    for (std::size_t k = 0; k < h.historyL.size(); ++k) {
        ASSERT_TRUE(std::isfinite(h.historyL[k])) << k;
        ASSERT_LE(std::fabs(h.historyL[k]), 1.0f);
    }
    EXPECT_GT(h.musicPeak(h.rendered() - 2048, 1024), 0.0f);
}

std::shared_ptr<stems::StemSet> readyStems(const test::SamplePtr& s)
{
    auto set = std::make_shared<stems::StemSet>(s, true);
    for (int k = 0; k < set->frames; ++k) {
        const auto i = static_cast<std::size_t>(k);
        set->drumsL[i] = set->drumsR[i] = 0.25f * s->left[i];
        set->bassL[i] = set->bassR[i] = 0.25f * s->left[i];
        set->vocalsL[i] = set->vocalsR[i] = 0.25f * s->left[i];
    }
    for (int c = 0; c < set->chunks; ++c)
        set->markReady(c);
    return set;
}

// Every voice path the tests know, with the program's own stretchers and the pool and the
// bounce renderers polled between blocks: not one allocation or free inside a block.
TEST(VoiceEngine, EveryVoicePathStaysOffTheHeap)
{
    EngineHost h(48000, 256);
    h.keepHistory = false;
    StretchPool pool;
    for (int i = 0; i < 8; ++i)
        pool.watch(h.player(i));
    pool.setRate(48000);
    pool.renderers().start(false);
    const auto loopA = test::sineSample(24000, 330.0);
    const auto loopB = test::sineSample(36000, 440.0);
    const auto shot = test::sineSample(6000, 550.0);
    const auto stemmed = test::sineSample(24000, 220.0);
    h.transport.setBpm(120);
    for (int i = 0; i < 4; ++i)
        launchLoop(h, i, i % 2 == 0 ? loopA : loopB);
    launchLoop(h, 6, stemmed);
    h.player(6).stemSets.push(readyStems(stemmed));
    h.player(6).stems.set(2);
    h.unity(h.player(4));
    h.player(4).mode.set(1);
    h.player(4).sustainLoop.set(true);
    h.player(4).markerLS.set(0.3f);
    h.player(4).markerLE.set(0.6f);
    h.load(4, shot);
    h.unity(h.player(5));
    h.player(5).mode.set(2);
    h.player(5).sliceSets.push(makeSliceSet({0.0f, 0.25f, 0.5f, 0.75f}, SliceType::UserMarkers));
    h.load(5, loopB);
    h.player(1).engine.set(0);
    h.player(2).pitchMode.set(true);
    h.player(3).loopSeamMs.set(3.0f);

    int blocks = 0;
    bool bounced = false;
    const auto run = [&](int count) {
        for (int k = 0; k < count; ++k) {
            h.realtime = true;
            h.step();
            h.realtime = false;
            for (int i = 0; i < 8; ++i)
                bounced = bounced || h.player(i).bounceIn.get();
            pool.pollOnce();
            if (++blocks % 16 == 0)
                pool.renderers().poll(0, 1);
        }
    };
    const auto note = [&](int player, std::uint8_t kind, float n, int offset, bool aligned) {
        VoiceEvent e;
        e.kind = kind;
        e.note = n;
        e.offset = offset;
        e.aligned = aligned;
        e.lead = aligned ? 700 : 0;
        e.live = !aligned;
        h.player(player).events.push(e);
    };

    pool.pollOnce();
    h.transport.setPlaying(true);
    run(400); // launches, steady loops, bounce requests, renders and cross-fades
    note(4, VoiceEvent::kTrigger, 0.0f, 30, true);
    note(5, VoiceEvent::kTrigger, 2.0f, 40, false);
    run(20);
    note(4, VoiceEvent::kNoteOff, 0.0f, 3, false);
    note(5, VoiceEvent::kTrigger, 3.0f, 200, true);
    h.player(0).loopLengthBarsX100.set(50); // lands on the next bar
    h.player(1).sigBlock.set(2048); // a new key: the pool delivers
    h.player(3).pitchSemitones.set(2.0f); // any bounce goes live again
    h.player(6).stems.set(9);
    run(200);
    std::array<float, Engine::kPlayers> semis {};
    semis.fill(-1.0f);
    h.engine->retuneAtBar(h.transport.barAt(h.transport.position.load()) + 1, semis);
    h.engine->stretchAtBar(2, h.transport.barAt(h.transport.position.load()) + 1, false);
    h.engine->stretchAtBar(1, -1, true);
    h.load(3, loopA); // waits, forces the fade, is adopted
    run(200);
    h.player(6).stems.set(15);
    h.player(0).mode.set(3); // to the synth and back
    run(20);
    h.player(0).mode.set(0);
    h.transport.setPlaying(false);
    run(20);
    h.transport.setPlaying(true);
    h.player(2).launchRequest.store(12345);
    run(200);

    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_GT(pool.renderers().rendered(), 0);
    EXPECT_TRUE(bounced); // a loop played from its bounce at some point
    EXPECT_GT(h.player(1).freshTaken.load(), 0);
    pool.renderers().stop();
}

// The pool and the four render threads run on their own while blocks run: hand-offs through
// the rings only (run under ThreadSanitizer too).
TEST(VoiceEngine, ThePoolAndRenderThreadsServeVoicesWhileBlocksRun)
{
    EngineHost h(48000, 256);
    h.keepHistory = false;
    StretchPool pool;
    for (int i = 0; i < 4; ++i)
        pool.watch(h.player(i));
    h.transport.setBpm(120);
    for (int i = 0; i < 4; ++i)
        launchLoop(h, i, test::sineSample(24000 + 6000 * i, 200.0 + 50.0 * i));
    pool.start(48000);
    h.transport.setPlaying(true);
    for (int k = 0; k < 600; ++k) {
        if (k == 200)
            h.player(1).sigBlock.set(2048);
        if (k == 300)
            h.player(2).pitchSemitones.set(-3.0f);
        h.step();
    }
    // The pool runs on its own thread; on a loaded machine it may need longer than the blocks
    // above took, so keep playing (in real time now) until it delivers or a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((h.player(1).freshTaken.load() == 0 || (h.channel(1).voice.key.shape & 0xffffffff) != 2048)
        && std::chrono::steady_clock::now() < deadline) {
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool.stop();
    EXPECT_GT(h.player(1).freshTaken.load(), 0);
    EXPECT_EQ(h.channel(1).voice.key.shape & 0xffffffff, 2048);
}

} // namespace
} // namespace jorv
