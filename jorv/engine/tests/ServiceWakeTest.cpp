// The stretch pool and the bounce render threads sleep while the blocks leave them nothing
// to do, and the block that does leave them something wakes them: a player's new stretch
// key, a stretcher taken or retired, a render request. Blocks run on the test thread as the
// device runs them; the workers on their own threads (run under ThreadSanitizer too).
#include "jorv/stretch/StretchPool.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace jorv {
namespace {

using Clock = std::chrono::steady_clock;

// Generous for a loaded machine: a worker that was woken gets there long before.
constexpr auto kBound = std::chrono::seconds(30);

// Plays blocks, a millisecond apart, until `done` or the bound; true when done.
template <class Done> bool blocksUntil(test::EngineHost& h, Done&& done)
{
    const auto until = Clock::now() + kBound;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Blocks for about `ms` of wall clock, as a device would play them.
void blocksFor(test::EngineHost& h, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::shared_ptr<const SampleData> toneSample(int frames)
{
    auto s = std::make_shared<SampleData>();
    s->left.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s->left[static_cast<std::size_t>(i)] = 0.3f * static_cast<float>(std::sin(0.05 * i));
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = 48000.0f;
    return s;
}

class ServiceWakeThreads : public ::testing::Test {
protected:
    test::EngineHost h {48000, 256};
    StretchPool pool;

    void SetUp() override
    {
        for (int i = 0; i < Engine::kPlayers; ++i) {
            // Three players on the spectral engine get pooled stretchers; the rest resample.
            h.player(i).engine.set(
                static_cast<std::int32_t>(i < 3 ? StretchEngine::Signalsmith : StretchEngine::Pitch));
            pool.watch(h.player(i));
        }
        pool.start(48000);
        // Start-up: the first pass fills the rings, the first block tells the pool once more.
        ASSERT_TRUE(blocksUntil(h, [&] {
            return pool.passes() >= 2 && h.player(0).stretchers.size() == 1 && h.player(1).stretchers.size() == 1
                && h.player(2).stretchers.size() == 1;
        }));
        blocksFor(h, 50);
    }
    void TearDown() override { pool.stop(); }
};

TEST_F(ServiceWakeThreads, ThePoolSleepsThroughIdleBlocksAndWakesForANewKey)
{
    const std::uint64_t before = pool.passes();
    blocksFor(h, 400);
    EXPECT_EQ(pool.passes(), before) << "the pool made passes while nothing changed";

    // A new block size for player 1: the next block wakes the pool, which primes a second
    // stretcher of the new key beside the outdated one.
    h.player(1).sigBlock.set(1024);
    const StretchKey wanted = StretchPool::keyFor(h.player(1), 48000);
    // (A pass is counted once it ends, which may be after its stretcher is in the ring.)
    ASSERT_TRUE(blocksUntil(h, [&] { return h.player(1).stretchers.size() == 2 && pool.passes() > before; }));
    std::unique_ptr<IStretcher> s;
    ASSERT_TRUE(h.player(1).stretchers.pop(s));
    ASSERT_TRUE(h.player(1).stretchers.pop(s));
    EXPECT_EQ(s->key(), wanted);
    h.player(1).freshTaken.fetch_add(2);

    // The two taken: the pool refills the ring after the block that saw it.
    ASSERT_TRUE(blocksUntil(h, [&] { return h.player(1).stretchers.size() == 1; }));

    // A stretcher handed back is freed by the pool, not left in the ring.
    ASSERT_TRUE(h.player(1).stretcherRetire.push(std::move(s)));
    EXPECT_TRUE(blocksUntil(h, [&] { return h.player(1).stretcherRetire.empty(); }));

    // And then it sleeps again.
    blocksFor(h, 100);
    const std::uint64_t settled = pool.passes();
    blocksFor(h, 400);
    EXPECT_EQ(pool.passes(), settled);
}

TEST_F(ServiceWakeThreads, RenderThreadsSleepThroughIdleBlocksAndWakeForARequest)
{
    StretchRender& render = pool.renderers();
    const std::uint64_t before = render.passes();
    blocksFor(h, 400);
    EXPECT_EQ(render.passes(), before) << "the render threads made passes while nothing was asked";

    // A request posted during a block, as the voice posts it: the block's end wakes the
    // player's render thread, which renders it.
    PlayerState& p = h.player(5);
    const auto sample = toneSample(24000);
    p.sigGeneration = 3;
    RenderRequest r;
    r.sig.sample = sample.get();
    r.sig.start = 0;
    r.sig.end = 24000;
    r.sig.rate = 48000;
    r.sig.params.engine = StretchEngine::Signalsmith;
    r.sample = sample;
    r.generation = 3;
    ASSERT_TRUE(p.renderRequests.push(std::move(r)));
    ASSERT_TRUE(blocksUntil(h, [&] { return !p.bounces.empty(); }));
    EXPECT_EQ(render.rendered(), 1);

    // The bounce handed back is freed by its thread.
    std::unique_ptr<Bounce> b;
    ASSERT_TRUE(p.bounces.pop(b));
    ASSERT_TRUE(p.bounceRetire.push(std::move(b)));
    EXPECT_TRUE(blocksUntil(h, [&] { return p.bounceRetire.empty(); }));

    blocksFor(h, 100);
    const std::uint64_t settled = render.passes();
    blocksFor(h, 400);
    EXPECT_EQ(render.passes(), settled);
}

} // namespace
} // namespace jorv
