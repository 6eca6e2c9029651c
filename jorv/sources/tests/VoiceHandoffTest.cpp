// The voice's hand-offs: stretchers from the pool (and what it plays while none fits),
// bounces from the renderers, stem sets from the router, and the retire rings behind them.
#include "jorv/sources/tests/VoiceRig.h"

#include <gtest/gtest.h>

namespace jorv {
namespace {

using test::DelayStretcher;
using test::VoiceRig;

// A playing synced loop of DC at 120 BPM with the sample at 120 BPM (ratio 1).
VoiceRig& playingLoop(VoiceRig& r, test::SamplePtr s = test::dc(48000, 0.5f))
{
    r.state.sampleBpm.set(120.0f);
    r.load(std::move(s));
    r.play(120.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.run(4);
    return r;
}

std::unique_ptr<IStretcher> freshFor(const VoiceRig& r, int latency = 0)
{
    StretchParams p = r.voice.params;
    return std::make_unique<DelayStretcher>(static_cast<unsigned>(r.voice.outputRate), p, latency);
}

TEST(VoiceStretchers, AKeyChangeWithNothingPrimedBuildsNothingAndCountsUntilThePoolDelivers)
{
    VoiceRig r;
    playingLoop(r);
    IStretcher* before = r.voice.primary.get();
    r.realtime = true;
    r.state.sigBlock.set(2048); // a spectral engine of another shape
    r.run(5);
    EXPECT_TRUE(r.heap.clean()) << r.heap.allocations << " allocations, " << r.heap.frees << " frees";
    EXPECT_EQ(r.voice.primary.get(), before); // played on, re-tuned
    EXPECT_EQ(r.voice.droppedBlocks(), 5);
    EXPECT_FLOAT_EQ(r.at(static_cast<std::int64_t>(r.historyL.size()) - 1), 0.5f);

    // The pool delivers: taken, the old one retired, the misses stop and nothing clicks.
    r.realtime = false;
    auto fresh = freshFor(r);
    IStretcher* delivered = fresh.get();
    r.state.stretchers.push(std::move(fresh));
    r.realtime = true;
    const auto mark = static_cast<std::int64_t>(r.historyL.size());
    r.run(4);
    EXPECT_TRUE(r.heap.clean());
    EXPECT_EQ(r.voice.primary.get(), delivered);
    EXPECT_EQ(r.state.freshTaken.load(), 1);
    EXPECT_EQ(r.state.stretcherRetire.size(), 1u);
    EXPECT_EQ(r.voice.droppedBlocks(), 5);
    EXPECT_LT(r.largestStep(mark - 4, 600), 0.03f);
    EXPECT_FLOAT_EQ(r.at(mark + 600), 0.5f);
}

TEST(VoiceStretchers, ResamplingAndBackReusesTheKeptResamplerAndAPrimedSpectralOne)
{
    VoiceRig r;
    playingLoop(r);
    IStretcher* spectral = r.voice.primary.get();
    IStretcher* resampler = r.voice.spare.get();
    ASSERT_NE(resampler, nullptr);
    EXPECT_EQ(resampler->key().engine, 1);
    r.state.watched.set(true);
    r.realtime = true;

    r.state.pitchMode.set(true);
    r.step();
    EXPECT_EQ(r.voice.primary.get(), resampler);
    EXPECT_EQ(r.voice.active, resampler);
    EXPECT_EQ(r.voice.spare, nullptr);
    EXPECT_EQ(r.state.stretcherRetire.size(), 1u); // the spectral one, for the pool

    r.state.pitchMode.set(false);
    r.step(); // nothing primed yet: plays on through the resampler
    EXPECT_EQ(r.voice.primary.get(), resampler);
    r.realtime = false;
    auto fresh = freshFor(r);
    IStretcher* primed = fresh.get();
    r.state.stretchers.push(std::move(fresh));
    r.realtime = true;
    r.step();
    EXPECT_EQ(r.voice.primary.get(), primed);
    EXPECT_EQ(r.voice.spare.get(), resampler); // kept for the next time
    EXPECT_NE(primed, spectral);
    EXPECT_TRUE(r.heap.clean()) << r.heap.allocations << " allocations, " << r.heap.frees << " frees";
    EXPECT_EQ(r.voice.droppedBlocks(), 1);
}

TEST(VoiceStretchers, AFreshStretcherOfAnotherKeyGoesBackAndAFullRetireRingParksIt)
{
    VoiceRig r;
    playingLoop(r);
    // Seven stretchers fill the retire ring.
    for (int k = 0; k < 7; ++k)
        ASSERT_TRUE(r.state.stretcherRetire.push(freshFor(r)));
    StretchParams other = r.voice.params;
    other.sigBlock = 1024;
    r.state.stretchers.push(std::make_unique<DelayStretcher>(48000u, other, 0));
    r.state.sigBlock.set(2048);
    r.realtime = true;
    r.step();
    EXPECT_NE(r.voice.parkedStretcher, nullptr); // no room: parked, not freed
    EXPECT_TRUE(r.heap.clean());
    r.realtime = false;
    std::unique_ptr<IStretcher> out;
    ASSERT_TRUE(r.state.stretcherRetire.pop(out));
    out.reset();
    r.realtime = true;
    r.step();
    EXPECT_EQ(r.voice.parkedStretcher, nullptr);
    EXPECT_TRUE(r.heap.clean());
}

TEST(VoiceStretchers, AVoiceWithoutStretchersOrWithAStalledOneCountsItsSilentBlocks)
{
    {
        VoiceRig r(test::noStretchers);
        playingLoop(r);
        EXPECT_FALSE(r.voice.playing);
        EXPECT_EQ(r.voice.droppedBlocks(), 1);
        EXPECT_EQ(r.peak(0, static_cast<std::int64_t>(r.historyL.size())), 0.0f);
    }
    {
        VoiceRig r(test::stallStretchers);
        playingLoop(r);
        EXPECT_TRUE(r.voice.playing); // it keeps trying, a segment at a time
        EXPECT_EQ(r.voice.droppedBlocks(), 4);
        EXPECT_EQ(r.voice.starvedSegments, 4u);
    }
}

// ---- Bounces ----

struct BounceRig : VoiceRig {
    BounceRig()
        : VoiceRig(test::delayStretchers<0>)
    {
        state.engine.set(0);
        state.bounceAllowed.set(true);
        state.renderersRunning.set(true);
    }

    // Plays the renderer: answers the voice's request with a bounce of constant `level`.
    bool answer(float level)
    {
        RenderRequest request;
        if (!state.renderRequests.pop(request))
            return false;
        auto b = std::make_unique<Bounce>();
        b->sig = request.sig;
        b->sampleRef = request.sample;
        b->passFrames = bouncePassFrames(request.sig);
        const auto n = static_cast<std::size_t>(std::ceil(b->passFrames));
        b->left.assign(n, level);
        b->right.assign(n, level);
        return state.bounces.push(std::move(b));
    }
};

TEST(VoiceBounce, ASteadyLoopAsksOnceAndTheBounceComesInOnTheNextBarLine)
{
    BounceRig r;
    playingLoop(r);
    r.run(40); // 10240 frames: not a quarter second yet
    EXPECT_TRUE(r.state.renderRequests.empty());
    r.runTo(12000 + 5 * 256 + 256);
    EXPECT_EQ(r.state.renderRequests.size(), 1u);
    r.run(40);
    EXPECT_EQ(r.state.renderRequests.size(), 1u); // exactly one
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 2000);
    // Live until the bar line, then the crossfade from 0.5 to 0.25 over 480 frames.
    EXPECT_FLOAT_EQ(r.at(95999), 0.5f);
    EXPECT_FLOAT_EQ(r.at(96000 + 480), 0.25f);
    EXPECT_LT(r.at(96000 + 100), 0.5f);
    EXPECT_GT(r.at(96000 + 100), 0.25f);
    EXPECT_TRUE(r.state.bounceIn.get());
    EXPECT_EQ(r.voice.ringCount, 0);
    EXPECT_EQ(r.state.playHead.get(), static_cast<std::int64_t>(r.transport.position.load() % 48000));
}

TEST(VoiceBounce, APitchChangeWhileInReturnsToLiveAfterTheLatencyAndOneCrossfade)
{
    BounceRig r;
    playingLoop(r);
    r.runTo(13000);
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 1024);
    ASSERT_TRUE(r.state.bounceIn.get());

    r.state.pitchSemitones.set(1.0f);
    const auto change = static_cast<std::int64_t>(r.historyL.size());
    r.step();
    EXPECT_FALSE(r.state.bounceIn.get());
    EXPECT_EQ(r.voice.liveCountdown, 480 - 256); // latency 0 plus one crossfade, less this block
    r.runTo(change + 2000);
    EXPECT_FLOAT_EQ(r.at(change + 478), 0.25f); // the bounce alone until the countdown ends
    EXPECT_NEAR(r.at(change + 479), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(r.at(change + 480 + 480 + 10), 0.5f); // then live again
    EXPECT_EQ(r.voice.xfadePos, 0);
    // A new request a quarter second after the change.
    EXPECT_TRUE(r.state.renderRequests.empty());
    r.runTo(change + 12000 + 256);
    EXPECT_EQ(r.state.renderRequests.size(), 1u);
}

TEST(VoiceBounce, APitchChangeHalfwayThroughTheCrossfadeReversesIt)
{
    BounceRig r;
    r.blockFrames = 64;
    playingLoop(r);
    r.runTo(13000);
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 256);
    ASSERT_EQ(r.voice.xfadeDir, 1);
    const int reached = r.voice.xfadePos;
    ASSERT_GT(reached, 200);
    r.state.pitchSemitones.set(1.0f);
    r.step();
    EXPECT_EQ(r.voice.xfadeDir, -1);
    EXPECT_EQ(r.voice.xfadePos, reached - 64);
    r.run(10);
    EXPECT_EQ(r.voice.xfadePos, 0);
    EXPECT_FLOAT_EQ(r.at(static_cast<std::int64_t>(r.historyL.size()) - 1), 0.5f);
}

TEST(VoiceBounce, NoBounceIsAskedForWhenSwitchedOffOrOnTheResampler)
{
    for (const int which : {0, 1, 2}) {
        BounceRig r;
        if (which == 0)
            r.state.bounceAllowed.set(false); // JORV_STRETCH_RENDER=0
        else if (which == 1)
            r.state.engine.set(1);
        else
            r.state.renderersRunning.set(false);
        playingLoop(r);
        r.run(200);
        EXPECT_TRUE(r.state.renderRequests.empty()) << which;
    }
}

TEST(VoiceBounce, DriftIsNudgedAFrameAtATimeOrJumpedWithATail)
{
    BounceRig r;
    playingLoop(r, test::ramp(48000));
    r.runTo(13000);
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 1024);
    ASSERT_TRUE(r.state.bounceIn.get());
    // Three frames behind the grid: one frame of it is made up per block, each step spread
    // over 96 frames, with no tail.
    const auto drift
        = [&] { return r.voice.anchoredBounceK(r.transport, r.transport.position.load()) - r.voice.bouncePos; };
    r.voice.bouncePos = (r.voice.bouncePos + 48000 - 3) % 48000;
    EXPECT_DOUBLE_EQ(drift(), 3.0);
    for (const double left : {2.0, 1.0, 0.0}) {
        r.step();
        EXPECT_DOUBLE_EQ(drift(), left);
    }
    EXPECT_EQ(r.voice.tailSize, 0);
    EXPECT_LT(r.largestStep(static_cast<std::int64_t>(r.historyL.size()) - 768, 768), 0.01f);
    // Twenty frames: a jump, the old position fading out as a tail under a fade-in.
    r.voice.bouncePos = (r.voice.bouncePos + 48000 - 20) % 48000;
    r.voice.nudgeDir = 0;
    r.step();
    EXPECT_EQ(r.voice.tailSize, 240);
    EXPECT_EQ(r.voice.nudgeDir, 0);
    const double k = r.voice.anchoredBounceK(r.transport, r.transport.position.load());
    EXPECT_EQ(r.voice.bouncePos, static_cast<std::int32_t>(k) % 48000);
}

TEST(VoiceBounce, AStartOnTheBounceWithItsAnchorAheadWaitsInSilence)
{
    BounceRig r;
    playingLoop(r);
    r.runTo(13000);
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 1024);
    ASSERT_TRUE(r.state.bounceIn.get());
    // A start anchored on bar 2, sent now: silent until the bar, then the bounce's frame 0.
    r.push(test::startEvent(8.0));
    const auto now = static_cast<std::int64_t>(r.historyL.size());
    r.runTo(2 * 96000 + 100);
    EXPECT_EQ(r.voice.silenceCountdown, 0);
    EXPECT_LT(r.peak(now + 240, 2 * 96000 - now - 240), 1e-9f);
    EXPECT_EQ(r.at(2 * 96000), 0.0f); // the fade-in's first frame
    EXPECT_FLOAT_EQ(r.at(2 * 96000 + 12), 0.25f * 12.0f / 24.0f);
    EXPECT_FLOAT_EQ(r.at(2 * 96000 + 50), 0.25f);
}

TEST(VoiceBounce, ThePlayHeadOfABounceCarriedLoopMovesInProportionAcrossTheSpan)
{
    // The sample at 60 BPM played at 120: a pass of 24000 output frames over 48000 source
    // frames, so the play head moves two frames per frame of the bounce.
    BounceRig r;
    r.state.sampleBpm.set(60.0f);
    r.load(test::dc(48000, 0.5f));
    r.play(120.0);
    r.step();
    r.push(test::startEvent(0.0));
    r.runTo(13000);
    ASSERT_TRUE(r.answer(0.25f));
    r.runTo(96000 + 1024);
    ASSERT_TRUE(r.state.bounceIn.get());
    for (int k = 0; k < 4; ++k) {
        r.step();
        EXPECT_EQ(r.state.playHead.get(), 2 * r.voice.bouncePos);
        EXPECT_EQ(r.voice.bouncePos, static_cast<std::int32_t>(r.transport.position.load() % 24000));
    }
}

TEST(VoiceBounce, BouncesGoBackThroughTheirRingOrWaitParked)
{
    BounceRig r;
    playingLoop(r);
    while (r.state.bounceRetire.push(std::make_unique<Bounce>())) { }
    // Two outdated bounces arrive: the first is parked, the second waits in its ring.
    auto stale = [] {
        auto b = std::make_unique<Bounce>();
        b->left.assign(1000, 0.0f);
        b->right.assign(1000, 0.0f);
        return b;
    };
    r.state.bounces.push(stale());
    r.state.bounces.push(stale());
    r.realtime = true;
    r.run(3);
    EXPECT_TRUE(r.heap.clean());
    EXPECT_NE(r.voice.parkedBounce, nullptr);
    EXPECT_EQ(r.state.bounces.size(), 1u);
    r.realtime = false;
    std::unique_ptr<Bounce> out;
    ASSERT_TRUE(r.state.bounceRetire.pop(out));
    ASSERT_TRUE(r.state.bounceRetire.pop(out));
    out.reset();
    r.realtime = true;
    r.run(2);
    EXPECT_TRUE(r.heap.clean());
    EXPECT_EQ(r.voice.parkedBounce, nullptr);
    EXPECT_TRUE(r.state.bounces.empty());
}

// ---- Stems ----

std::shared_ptr<stems::StemSet> stemsOf(const test::SamplePtr& s, float drums, float bass, float vocals)
{
    auto set = std::make_shared<stems::StemSet>(s, true);
    for (int k = 0; k < set->frames; ++k) {
        set->drumsL[static_cast<std::size_t>(k)] = set->drumsR[static_cast<std::size_t>(k)] = drums;
        set->bassL[static_cast<std::size_t>(k)] = set->bassR[static_cast<std::size_t>(k)] = bass;
        set->vocalsL[static_cast<std::size_t>(k)] = set->vocalsR[static_cast<std::size_t>(k)] = vocals;
    }
    return set;
}

TEST(VoiceStems, ASelectionWaitsForItsChunksThenFadesInOverFiveMilliseconds)
{
    VoiceRig r;
    const auto s = test::dc(48000, 0.8f);
    r.load(s);
    r.step();
    auto set = stemsOf(s, 0.1f, 0.2f, 0.3f);
    r.state.stemSets.push(set);
    r.state.stems.set(2); // bass
    playingLoop(r, nullptr);
    r.run(10);
    EXPECT_FLOAT_EQ(r.at(static_cast<std::int64_t>(r.historyL.size()) - 1), 0.8f); // not ready yet
    EXPECT_EQ(r.state.stemStatus.get(), 0);

    set->markReady(0);
    const auto ready = static_cast<std::int64_t>(r.historyL.size());
    r.run(10);
    // A raised cosine over 240 frames from the sample to the bass, in fed frames.
    EXPECT_EQ(r.state.stemStatus.get(), 2);
    EXPECT_FLOAT_EQ(r.at(static_cast<std::int64_t>(r.historyL.size()) - 1), 0.2f);
    EXPECT_LT(r.largestStep(ready, 2560), 0.6f / 240.0f * 2.0f);
}

TEST(VoiceStems, AllFourStemsPlayTheWholeSampleOnceAndMusicAloneIsTheRest)
{
    struct Case {
        int mask;
        float expected;
    };
    // Sample 0.8 = drums 0.1 + bass 0.2 + vocals 0.3 + the rest 0.2.
    for (const Case c : {Case {15, 0.8f}, Case {8, 0.2f}, Case {9, 0.3f}, Case {0, 0.8f}, Case {5, 0.4f}}) {
        SCOPED_TRACE(c.mask);
        VoiceRig r;
        const auto s = test::dc(48000, 0.8f);
        auto set = stemsOf(s, 0.1f, 0.2f, 0.3f);
        set->markReady(0);
        r.state.stemSets.push(set);
        r.state.stems.set(c.mask);
        playingLoop(r, s);
        r.run(4);
        EXPECT_NEAR(r.at(static_cast<std::int64_t>(r.historyL.size()) - 1), c.expected, 1e-6f);
    }
}

TEST(VoiceStems, SetsForOtherSamplesAndFullRetireRingsNeverFreeOnTheAudioThread)
{
    VoiceRig r;
    const auto s = test::dc(48000, 0.8f);
    r.load(s);
    r.step();
    while (r.state.stemRetire.push(stemsOf(test::dc(1), 0, 0, 0))) { }
    const auto foreign = stemsOf(test::dc(10), 0, 0, 0);
    const auto own = stemsOf(s, 0, 0, 0);
    r.state.stemSets.push(foreign);
    r.state.stemSets.push(own);
    std::weak_ptr<const stems::StemSet> watchForeign = foreign;
    r.realtime = true;
    r.run(3);
    EXPECT_TRUE(r.heap.clean());
    EXPECT_EQ(r.voice.parkedStems, foreign); // the ring is full: parked
    r.realtime = false;
    std::shared_ptr<const stems::StemSet> out;
    ASSERT_TRUE(r.state.stemRetire.pop(out));
    r.realtime = true;
    r.run(2);
    EXPECT_TRUE(r.heap.clean());
    EXPECT_EQ(r.voice.parkedStems, nullptr);
    EXPECT_EQ(r.voice.stems, own);
}

} // namespace
} // namespace jorv
