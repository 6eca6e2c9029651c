// Scene payloads posted from a message thread while the audio thread runs blocks: every
// payload comes back exactly once, the pending flag never sticks, and the two threads share
// nothing but the rings and the counters (run under ThreadSanitizer).
#include "jorv/engine/ScenePayload.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionApply.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace jorv {
namespace {

using Clock = std::chrono::steady_clock;

// The message thread's side of the engine: posting and releasing what comes back.
struct Poster {
    Poster(Engine& e, const SessionData& s)
        : engine(e)
        , live(s)
    {
    }

    Engine& engine;
    const SessionData& live;
    std::set<std::int64_t> posted;
    std::set<std::int64_t> returned;
    int landed = 0;

    ScenePayloadPtr build(std::int64_t tag)
    {
        // Alternately a new loop for player 0 and a transplant into player 1.
        ScenePayloadPtr p;
        if (tag % 2 == 0) {
            std::vector<Repick> picks(1);
            picks[0].player = 0;
            picks[0].sample = test::dcSample(4800, 0.25f);
            picks[0].state = live.players[0];
            p = repickPayload(live, std::move(picks), -1);
        } else {
            PlayerTransplant t;
            t.player = 1;
            t.sample = test::dcSample(4800, 0.25f);
            t.state = live.players[1];
            t.state.notes = {{0.0, 1.0, 0, 1.0f}};
            t.on = true;
            p = playerPayload(live, std::move(t), -1);
        }
        p->tag = tag;
        return p;
    }

    bool post(std::int64_t tag)
    {
        if (!engine.postScene(build(tag)))
            return false;
        posted.insert(tag);
        return true;
    }

    // The 40 ms poll: spent payloads and everything the players let go of.
    void drain()
    {
        while (ScenePayloadPtr p = engine.takeRetiredScene()) {
            EXPECT_TRUE(returned.insert(p->tag).second) << "payload " << p->tag << " came back twice";
            landed += p->landed ? 1 : 0;
        }
        for (int i = 0; i < 2; ++i) {
            PlayerState& s = *engine.players[static_cast<std::size_t>(i)];
            std::shared_ptr<const SampleData> sample;
            while (s.sampleRetire.pop(sample))
                sample.reset();
            std::shared_ptr<const Pattern> pattern;
            while (s.patternRetire.pop(pattern))
                pattern.reset();
        }
    }
};

TEST(SceneThreads, PostingWhileBlocksRunLosesNothingAndThePendingFlagNeverSticks)
{
    // Pass-through stretchers keep the blocks cheap, so the threads meet often.
    test::EngineHost h(48000, 64, 2048, test::delayStretchers<0>);
    h.transport.setBpm(300.0); // short bars keep the test quick
    const SessionData live = captureSession(*h.engine, h.transport);
    Engine& engine = *h.engine;
    Transport& transport = h.transport;

    std::atomic<bool> stop {false};
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        while (!stop.load(std::memory_order_acquire)) {
            transport.beginBlock();
            engine.processBlock(
                transport, l.data(), r.data(), 64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            transport.advance(64);
        }
    });

    Poster poster(engine, live);
    std::int64_t tag = 1;
    // Generous: a slow sanitizer build on a loaded machine can take minutes over the hundred bars played.
    const auto deadline = Clock::now() + std::chrono::seconds(300);

    // First a pump that posts only while nothing is pending, stopped and then playing: each
    // payload must clear the flag when it lands, whichever thread gets there first.
    for (const bool playing : {false, true}) {
        transport.setPlaying(playing);
        for (int k = 0; k < 100 && Clock::now() < deadline; ++k) {
            while (engine.scenePending() && Clock::now() < deadline) {
                poster.drain();
                std::this_thread::yield();
            }
            const int before = engine.scenesLanded.load(std::memory_order_acquire);
            ASSERT_TRUE(poster.post(tag++)); // nothing pending: the ring has room
            while (engine.scenesLanded.load(std::memory_order_acquire) == before && Clock::now() < deadline)
                std::this_thread::yield();
            EXPECT_EQ(engine.lastSceneTag.load(std::memory_order_relaxed), tag - 1);
            poster.drain();
        }
    }
    ASSERT_LT(Clock::now(), deadline) << "the pump stalled: a landed payload left the pending flag set";

    // Then bursts without waiting: some posts are refused, older payloads are superseded, the
    // retire ring fills up between polls.
    for (int burst = 0; burst < 100 && Clock::now() < deadline; ++burst) {
        for (int k = 0; k < 5; ++k)
            poster.post(tag++);
        if (burst % 3 == 0)
            poster.drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while ((engine.scenePending() || poster.returned.size() < poster.posted.size()) && Clock::now() < deadline) {
        poster.drain();
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    poster.drain();

    EXPECT_FALSE(engine.scenePending());
    EXPECT_EQ(engine.scenesInFlight.load(), 0);
    EXPECT_EQ(poster.returned, poster.posted); // every payload came back, once
    EXPECT_EQ(poster.landed, engine.scenesLanded.load());
    EXPECT_GE(poster.landed, 200);
    EXPECT_EQ(engine.currentScene, nullptr);
}

} // namespace
} // namespace jorv
