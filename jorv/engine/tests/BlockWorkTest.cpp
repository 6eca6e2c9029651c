// How the block loop's work is laid out over the blocks: the spectral stretchers that the
// players' voices build for themselves, and the primed ones the pool hands them, run their
// heavy work on different blocks for different players, so loops launched together never
// pile their spectral work onto one block; and an attached block profile charges the
// block's time to the stages that spent it, while an engine without one reads no clock.
#include "tests/support/EngineHost.h"

#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/SignalsmithStretcher.h"
#include "jorv/stretch/StretchPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <numeric>

namespace jorv {
namespace {

using test::EngineHost;

// The program's own stretcher, counting the feeds after which it had more output to give:
// one per run of the spectral kit.
int gRuns = 0;

class CountingStretcher final : public IStretcher {
public:
    explicit CountingStretcher(std::unique_ptr<IStretcher> inner)
        : s(std::move(inner))
    {
    }
    StretchKey key() const override { return s->key(); }
    unsigned dstRate() const override { return s->dstRate(); }
    void reset() override { s->reset(); }
    void prime(float* l, float* r, int n) override { s->prime(l, r, n); }
    void applyRuntime(const StretchParams& p) override { s->applyRuntime(p); }
    int samplesRequired() const override { return s->samplesRequired(); }
    int available() const override { return s->available(); }
    int preferredStartPad() const override { return s->preferredStartPad(); }
    int startDelay() const override { return s->startDelay(); }
    int outputFramesFor(int n) const override { return s->outputFramesFor(n); }
    int sourceFramesFor(int n) const override { return s->sourceFramesFor(n); }
    double sourcePerOutputFrame() const override { return s->sourcePerOutputFrame(); }
    int pendingSourceFrames() const override { return s->pendingSourceFrames(); }
    int process(const float* l, const float* r, int n, bool flag) override
    {
        const int before = s->available();
        const int taken = s->process(l, r, n, flag);
        if (s->available() > before)
            ++gRuns;
        return taken;
    }
    int retrieve(float* l, float* r, int n) override { return s->retrieve(l, r, n); }
    int latencyOutputFrames() const override { return s->latencyOutputFrames(); }

    std::unique_ptr<IStretcher> s;
};

Voice::StretcherPtr countingStretcher(unsigned rate, const StretchParams& params)
{
    return std::make_unique<CountingStretcher>(makeStretcher(rate, params));
}

TEST(BlockWork, TheVoicesOwnSpectralStretchersAreStaggeredByPlayer)
{
    Engine e;
    e.prepare(48000.0, 256);
    for (int i = 0; i < Engine::kPlayers; ++i) {
        const Voice& v = e.channels[static_cast<std::size_t>(i)]->voice;
        for (const IStretcher* s : {v.primary.get(), v.secondary.get()}) {
            const auto* spectral = dynamic_cast<const SignalsmithStretcher*>(s);
            ASSERT_NE(spectral, nullptr) << "player " << i;
            EXPECT_EQ(spectral->stagger(), SignalsmithStretcher::staggerFor(i, spectral->chunk())) << "player " << i;
        }
    }
    EXPECT_EQ(dynamic_cast<const SignalsmithStretcher*>(e.channels[1]->voice.primary.get())->stagger(), 512);
}

TEST(BlockWork, TwentyFourLoopsLaunchedTogetherSpreadTheirSpectralRunsOverTheBlocks)
{
    // One-second loops at the project tempo through the spectral stretcher: each player's
    // kit runs once per 1024 output frames, so every fourth block of 256. Launched on the
    // same bar, they must not all run on the same block.
    constexpr int kBlock = 256;
    EngineHost h(48000.0, kBlock, 2048, countingStretcher);
    h.keepHistory = false;
    for (int i = 0; i < Engine::kPlayers; ++i) {
        ASSERT_TRUE(h.load(i, test::sineSample(48000, 110.0 + 20.0 * i, 0.2f)));
        h.player(i).launchCommand.store(1);
    }
    h.transport.setPlaying(true);
    h.run(4 * 48000 / kBlock);
    for (int i = 0; i < Engine::kPlayers; ++i)
        ASSERT_TRUE(h.engine->sounding[static_cast<std::size_t>(i)]) << "player " << i;

    std::array<int, 64> runs {};
    for (int& r : runs) {
        gRuns = 0;
        h.step();
        r = gRuns;
    }
    const int total = std::accumulate(runs.begin(), runs.end(), 0);
    EXPECT_NEAR(total, Engine::kPlayers * 64 / 4, Engine::kPlayers);
    EXPECT_LE(*std::max_element(runs.begin(), runs.end()), 8) << "an even spread is 6 a block";
}

TEST(BlockWork, LoopsOnThePoolsPrimedStretchersSpreadTheirSpectralRunsToo)
{
    // The program's players take primed stretchers from the pool. Eight loops at other
    // tempi, launched on one bar: a voice refills its ring from one kit run, so the blocks
    // in which rings grow are the blocks in which kits ran.
    constexpr int kBlock = 256;
    EngineHost h(48000.0, kBlock, 2048);
    h.keepHistory = false;
    StretchPool pool;
    constexpr int kLoops = 8;
    for (int i = 0; i < kLoops; ++i) {
        const int player = 16 + i;
        ASSERT_TRUE(pool.watch(h.player(player)));
        PlayerState& s = h.player(player);
        s.sampleBpm.set(100.0f + 5.0f * i);
        s.bounceAllowed.set(false);
        ASSERT_TRUE(h.load(player, test::sineSample(96000, 110.0 + 20.0 * i, 0.2f)));
    }
    for (int k = 0; k < 8; ++k) {
        pool.pollOnce();
        h.step();
    }
    for (int i = 0; i < kLoops; ++i)
        h.player(16 + i).launchCommand.store(1);
    h.transport.setPlaying(true);
    for (int k = 0; k < 4 * 48000 / kBlock; ++k) {
        pool.pollOnce();
        h.step();
    }

    std::array<int, 64> refills {};
    for (int& r : refills) {
        std::array<int, kLoops> before {};
        for (int i = 0; i < kLoops; ++i)
            before[static_cast<std::size_t>(i)] = h.channel(16 + i).voice.ringCount;
        h.step();
        for (int i = 0; i < kLoops; ++i) {
            const Voice& v = h.channel(16 + i).voice;
            ASSERT_TRUE(v.playing) << "player " << 16 + i;
            ASSERT_NE(dynamic_cast<const SignalsmithStretcher*>(v.active), nullptr);
            ASSERT_GT(h.player(16 + i).freshTaken.load(), 0) << "plays a stretcher from the pool";
            r += v.ringCount > before[static_cast<std::size_t>(i)] - kBlock ? 1 : 0;
        }
    }
    EXPECT_GE(std::accumulate(refills.begin(), refills.end(), 0), kLoops * 64 / 5);
    EXPECT_LE(*std::max_element(refills.begin(), refills.end()), 4) << "an even spread is 2 a block";
}

TEST(BlockWork, AnAttachedProfileChargesTheBlocksTimeToItsStages)
{
    EngineHost h(48000.0, 256);
    PlayerState& s = h.player(0);
    s.mode.set(static_cast<std::int32_t>(PlayMode::Synth));
    VoiceEvent on;
    on.kind = VoiceEvent::kTrigger;
    on.note = 0.0f;
    on.live = true;
    s.events.push(on);
    s.rack.setKind(0, 2);
    h.step();
    ASSERT_TRUE(h.engine->sounding[0]);

    BlockProfile profile;
    profile.nanos.fill(-1);
    h.engine->profile = &profile;
    const auto t0 = std::chrono::steady_clock::now();
    h.step();
    const auto t1 = std::chrono::steady_clock::now();
    h.engine->profile = nullptr;

    const std::int64_t total = std::accumulate(profile.nanos.begin(), profile.nanos.end(), std::int64_t {0});
    for (int st = 0; st < BlockProfile::kStages; ++st)
        EXPECT_GE(profile.nanos[static_cast<std::size_t>(st)], 0) << BlockProfile::name(st);
    EXPECT_GT(profile.nanos[BlockProfile::kSynth], 0);
    EXPECT_GT(profile.nanos[BlockProfile::kRack], 0);
    EXPECT_GT(profile.nanos[BlockProfile::kMaster], 0);
    EXPECT_EQ(profile.nanos[BlockProfile::kKit], 0) << "no kit played";
    EXPECT_EQ(profile.nanos[BlockProfile::kSample], 0) << "no sample played";
    EXPECT_LE(total, std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());

    // Detached, the block leaves the record alone.
    profile.nanos.fill(-1);
    h.step();
    EXPECT_EQ(profile.nanos[BlockProfile::kSynth], -1);
    EXPECT_STREQ(BlockProfile::name(BlockProfile::kReturns), "returns");
    EXPECT_STREQ(BlockProfile::name(BlockProfile::kStages), "");
}

} // namespace
} // namespace jorv
