/*
 * Checks the path of a render request from a player's renderRequests ring, through StretchRender,
 * to a finished bounce in the same player's bounces ring, and of used bounces back through
 * bounceRetire. The poll-driven tests swap the renderer for RenderLog's function and call poll by
 * hand, so each step happens on the test's own thread. The tests that give work to running threads
 * raise the player's renderWake after the push and wait against a 30 second deadline.
 */
#include "jorv/stretch/StretchRender.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/stretch/ResampleStretcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using jorv::Bounce;
using jorv::PlayerState;
using jorv::RenderRequest;
using jorv::RenderSig;
using jorv::SampleData;
using jorv::StretchEngine;
using jorv::StretchRender;

namespace {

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

RenderRequest requestFor(const std::shared_ptr<const SampleData>& sample, int end, std::uint32_t generation)
{
    RenderRequest r;
    // The signature carries just the raw address; the shared pointer put into r.sample below is
    // what keeps the data alive while the request waits in a ring.
    r.sig.sample = sample.get();
    r.sig.start = 0;
    r.sig.end = end;
    r.sig.rate = 48000;
    r.sig.params.engine = StretchEngine::Signalsmith;
    r.sample = sample;
    r.generation = generation;
    return r;
}

// Stands in for the renderer: records what it was asked and makes an empty bounce at once.
struct RenderLog {
    std::mutex lock;
    std::vector<RenderSig> sigs;
    std::vector<const std::atomic<std::uint32_t>*> counters;
    std::vector<const std::atomic<bool>*> flags;

    // The returned function captures this, so the log must outlive the StretchRender it is given
    // to.
    StretchRender::RenderFn fn()
    {
        return [this](const RenderSig& sig, const std::shared_ptr<const SampleData>& sample,
                   const std::atomic<std::uint32_t>* counter, std::uint32_t, const std::atomic<bool>* flag) {
            std::lock_guard<std::mutex> hold(lock);
            sigs.push_back(sig);
            counters.push_back(counter);
            flags.push_back(flag);
            auto b = std::make_unique<Bounce>();
            b->sig = sig;
            b->sampleRef = sample;
            b->cpuSeconds = 0.25;
            return b;
        };
    }
};

// Member order matters: render is built from log.fn() and watches player, and members are
// destroyed in reverse, so log and player are both still there when render goes.
struct RenderFixture : ::testing::Test {
    RenderLog log;
    PlayerState player {5};
    StretchRender render {log.fn()};
    std::shared_ptr<const SampleData> sample = toneSample(20000);

    void SetUp() override { ASSERT_TRUE(render.watch(player)); }
};

} // namespace

TEST_F(RenderFixture, OnlyTheNewestOfSeveralRequestsIsRendered)
{
    // Set to the last generation pushed below, so requests 1 and 2 are outdated and request 3
    // matches. The end frame tells them apart: generation 1 asks for 10001, generation 3 for
    // 10003.
    player.sigGeneration = 3;
    for (std::uint32_t g = 1; g <= 3; ++g)
        ASSERT_TRUE(player.renderRequests.push(requestFor(sample, 10000 + static_cast<int>(g), g)));
    EXPECT_EQ(render.poll(0, 1), 1);
    ASSERT_EQ(log.sigs.size(), 1u);
    EXPECT_EQ(log.sigs[0].end, 10003);
    EXPECT_EQ(log.counters[0], &player.sigGeneration) << "abandons when the player's counter moves";
    EXPECT_NE(log.flags[0], nullptr);
    std::unique_ptr<Bounce> b;
    ASSERT_TRUE(player.bounces.pop(b));
    EXPECT_EQ(b->sig.end, 10003);
    EXPECT_EQ(render.rendered(), 1);
    EXPECT_EQ(render.lastCpuSeconds(), 0.25);
    EXPECT_EQ(render.poll(0, 1), 0) << "nothing new was asked for";
}

TEST_F(RenderFixture, AnOutdatedRequestIsDroppedUnrendered)
{
    player.sigGeneration = 2;
    ASSERT_TRUE(player.renderRequests.push(requestFor(sample, 10000, 1)));
    EXPECT_EQ(render.poll(0, 1), 0);
    player.sigGeneration = 1; // even if the counter came back, the request is gone
    EXPECT_EQ(render.poll(0, 1), 0);
    EXPECT_TRUE(log.sigs.empty());
    EXPECT_TRUE(player.bounces.empty());
    // The fixture's pointer is the one owner left; a copy forgotten in the ring or the renderer
    // would make this 2.
    EXPECT_EQ(sample.use_count(), 1) << "the dropped request let go of the sample";
}

TEST_F(RenderFixture, AFullBounceRingParksTheBounceAndHoldsBackRenders)
{
    // Three bounces fill the ring. Being default-made, they carry an end of 0, which tells them
    // from the rendered ones when the ring is read out below.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(player.bounces.push(std::make_unique<Bounce>()));
    ASSERT_TRUE(player.renderRequests.push(requestFor(sample, 10001, 0)));
    EXPECT_EQ(render.poll(0, 1), 1) << "made, then parked";
    ASSERT_TRUE(player.renderRequests.push(requestFor(sample, 10002, 0)));
    EXPECT_EQ(render.poll(0, 1), 0) << "no render while one waits";
    EXPECT_EQ(log.sigs.size(), 1u);

    std::unique_ptr<Bounce> taken;
    ASSERT_TRUE(player.bounces.pop(taken)); // the voice makes room
    EXPECT_EQ(render.poll(0, 1), 1) << "the parked one goes in, then the waiting request renders";
    ASSERT_EQ(log.sigs.size(), 2u);
    EXPECT_EQ(log.sigs[1].end, 10002);
    std::vector<int> ends;
    // Emptying the ring leaves bounce 10002 parked inside render, since it was made when 10001 had
    // just taken the last place.
    while (player.bounces.pop(taken))
        ends.push_back(taken->sig.end);
    EXPECT_EQ(ends, (std::vector<int> {0, 0, 10001})) << "the newest waits parked again";
    // Returns 0 although this poll moves the parked bounce into the ring: the count is of renders
    // made, not of bounces delivered.
    EXPECT_EQ(render.poll(0, 1), 0);
    ASSERT_TRUE(player.bounces.pop(taken));
    EXPECT_EQ(taken->sig.end, 10002);
}

TEST_F(RenderFixture, RetiredBouncesAreFreedHere)
{
    std::weak_ptr<const SampleData> watch = sample;
    auto b = std::make_unique<Bounce>();
    b->sampleRef = sample;
    ASSERT_TRUE(player.bounceRetire.push(std::move(b)));
    // With the fixture's own reference gone the retired bounce is the last owner, so the weak
    // pointer expires exactly when the bounce is freed.
    sample.reset();
    EXPECT_FALSE(watch.expired());
    render.poll(0, 1);
    EXPECT_TRUE(player.bounceRetire.empty());
    EXPECT_TRUE(watch.expired()) << "the bounce and its sample were released";
}

TEST(StretchRender, EachPollServesItsShareOfThePlayers)
{
    RenderLog log;
    StretchRender render(log.fn());
    std::vector<std::unique_ptr<PlayerState>> players;
    const auto sample = toneSample(20000);
    for (int i = 0; i < 8; ++i) {
        // Each player sits on the heap behind its own pointer, so its address stays put while the
        // vector grows; watch is handed a reference to it.
        players.push_back(std::make_unique<PlayerState>(i));
        ASSERT_TRUE(render.watch(*players.back()));
        ASSERT_TRUE(players.back()->renderRequests.push(requestFor(sample, 10000 + i, 0)));
    }
    EXPECT_FALSE(render.watch(*players[0])) << "a player is watched once";
    // Offset 1 with a stride of 4 over eight players picks 1 and 5, so the ends seen are 10001 and
    // 10005.
    EXPECT_EQ(render.poll(1, 4), 2);
    ASSERT_EQ(log.sigs.size(), 2u);
    EXPECT_EQ(log.sigs[0].end, 10001);
    EXPECT_EQ(log.sigs[1].end, 10005);
    // Six requests are still waiting, so the 0 comes from the stride and not from empty rings.
    EXPECT_EQ(render.poll(0, 0), 0) << "no stride, nothing served";
}

TEST_F(RenderFixture, StartAndStopFlagThePlayersAndStartOnlyOnce)
{
    EXPECT_FALSE(player.renderersRunning.get());
    render.start(true);
    render.start(true);
    EXPECT_EQ(render.threadCount(), 4u) << "four threads, not eight";
    EXPECT_TRUE(player.renderersRunning.get());
    PlayerState late(9);
    EXPECT_FALSE(render.watch(late)) << "the list is fixed while running";
    render.stop();
    EXPECT_FALSE(player.renderersRunning.get());
    EXPECT_EQ(render.threadCount(), 0u);
    render.stop();
    // Without threads the players are still flagged as having renderers running, so the flag and
    // the thread count are separate results of start.
    render.start(false);
    EXPECT_TRUE(player.renderersRunning.get());
    EXPECT_EQ(render.threadCount(), 0u);
}

// The real renderer on the real threads: a request becomes a bounce in the player's ring.
TEST(StretchRender, ThreadsDeliverARealBounce)
{
    std::vector<std::unique_ptr<PlayerState>> players;
    StretchRender render;
    for (int i = 0; i < 6; ++i) {
        players.push_back(std::make_unique<PlayerState>(i));
        render.watch(*players.back());
    }
    render.start(true);
    const auto sample = toneSample(24000);
    PlayerState& p = *players[5];
    // Set before the push: a running thread could otherwise take the request while the counter
    // still differs from 4 and drop it as outdated.
    p.sigGeneration = 4;
    ASSERT_TRUE(p.renderRequests.push(requestFor(sample, 24000, 4)));
    p.renderWake.load()->raise(); // as the engine does after the block that posted it
    std::unique_ptr<Bounce> b;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!p.bounces.pop(b) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sig.end, 24000);
    EXPECT_EQ(b->left.size(), 24000u);
    EXPECT_EQ(render.rendered(), 1);
    // Hand it back as the voice does; a render thread frees it.
    ASSERT_TRUE(p.bounceRetire.push(std::move(b)));
    p.renderWake.load()->raise();
    while (!p.bounceRetire.empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(p.bounceRetire.empty());
    render.stop();
}

namespace {

// Plays through unchanged but takes a millisecond a feed, so a render lasts long enough to
// be stopped in the middle.
class SlowStretcher : public jorv::IStretcher {
public:
    SlowStretcher()
        : inner(48000, jorv::StretchParams {})
    {
    }
    jorv::StretchKey key() const override { return inner.key(); }
    unsigned dstRate() const override { return 48000; }
    void reset() override { inner.reset(); }
    void prime(float*, float*, int) override { }
    void applyRuntime(const jorv::StretchParams&) override { }
    // Asking for at most 256 frames at a time forces many small feeds, and each feed costs the
    // sleep in process.
    int samplesRequired() const override { return std::min(inner.samplesRequired(), 256); }
    int available() const override { return inner.available(); }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int n) const override { return n; }
    int sourceFramesFor(int n) const override { return n; }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return inner.pendingSourceFrames(); }
    int process(const float* l, const float* r, int n, bool f) override
    {
        // At 10 ms for up to 256 frames, the 960000 frames of the test below need 3750 feeds, or
        // 37.5 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return inner.process(l, r, std::min(n, 256), f);
    }
    int retrieve(float* l, float* r, int n) override { return inner.retrieve(l, r, n); }

private:
    jorv::ResampleStretcher inner;
};

} // namespace

TEST(StretchRender, StopEndsARenderInProgress)
{
    // Both are captured by reference and used on a render thread, so they are atomic and declared
    // before render.
    std::atomic<bool> started {false};
    std::atomic<int> abandoned {0};
    StretchRender render(
        [&](const RenderSig& sig, const std::shared_ptr<const SampleData>& sample,
            const std::atomic<std::uint32_t>* counter, std::uint32_t expected, const std::atomic<bool>* flag) {
            // Raised before the long call, so the waiting test knows the render has begun, not
            // ended.
            started = true;
            auto b = jorv::detail::renderBounceWith(
                [](unsigned, const jorv::StretchParams&) { return std::make_unique<SlowStretcher>(); }, sig, sample,
                counter, expected, flag);
            // A null bounce means the pass was given up. Nothing in this test moves the player's
            // counter, so the stop flag is what ends it.
            if (!b)
                abandoned.fetch_add(1);
            return b;
        });
    PlayerState player(0);
    render.watch(player);
    render.start(true);
    const auto sample = toneSample(48000 * 20);
    // 20 s a pass at 256 frames and 10 ms a feed: over half a minute, unless it is stopped.
    ASSERT_TRUE(player.renderRequests.push(requestFor(sample, 48000 * 20, 0)));
    player.renderWake.load()->raise();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!started && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = std::chrono::steady_clock::now();
    render.stop();
    // Generous for a loaded machine, yet well short of what finishing the pass would take.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    // stop must not return before the render function has, or this count could still be 0.
    EXPECT_EQ(abandoned.load(), 1);
    EXPECT_EQ(render.rendered(), 0);
    EXPECT_TRUE(player.bounces.empty());
    EXPECT_FALSE(player.renderersRunning.get());
}
