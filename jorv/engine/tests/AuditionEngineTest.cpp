// The sample audition inside the block loop: added after the master chain in line with the
// click, kept out of the recording copy, told the tempo, and free of heap traffic.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace jorv {
namespace {

using test::EngineHost;
using namespace std::chrono_literals;

TEST(AuditionEngine, ThePreviewLandsBehindTheChainLikeTheClickAndNeverInTheRecording)
{
    EngineHost h;
    h.record = true;
    std::vector<float> clickL(256, 0.0f), clickR(256, 0.0f);
    clickL[100] = 0.25f;
    clickR[100] = -0.25f;
    h.clickL = clickL.data();
    h.clickR = clickR.data();
    h.engine->audition.play(test::dcSample(2000, 0.5f), 0.0f, false);
    for (int b = 0; b < 12; ++b) {
        h.step();
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(h.recL[static_cast<std::size_t>(k)], 0.0f) << b << " " << k;
            ASSERT_EQ(h.recR[static_cast<std::size_t>(k)], 0.0f) << b << " " << k;
        }
    }
    const int latency = h.latency();
    ASSERT_GT(latency, 18);
    for (int k = 0; k < latency; ++k)
        ASSERT_EQ(h.historyL[static_cast<std::size_t>(k)], 0.0f) << k;
    // Frame k of the preview (fading in over 24 frames) comes out `latency` frames later,
    // on top of the click that went in with it.
    for (int k = 0; k < 1500; ++k) {
        const float preview = 0.5f * std::min(k, 24) / 24.0f;
        const float click = (k % 256) == 100 ? 0.25f : 0.0f;
        ASSERT_NEAR(h.historyL[static_cast<std::size_t>(k + latency)], preview + click, 1e-6) << k;
        ASSERT_NEAR(h.historyR[static_cast<std::size_t>(k + latency)], preview - click, 1e-6) << k;
    }
}

TEST(AuditionEngine, TheEngineTellsTheAuditionTheTempoEveryBlock)
{
    EngineHost h;
    h.step();
    EXPECT_EQ(h.engine->audition.tempo.load(), Transport::kDefaultBpm);
    h.transport.setBpm(97.0);
    h.step();
    EXPECT_EQ(h.engine->audition.tempo.load(), 97.0);
}

TEST(AuditionEngine, AGridLoopStartsOnTheBarLineAndTheClickPassesWhileItWaits)
{
    EngineHost h;
    h.transport.setBpm(120.0);
    h.transport.setPlaying(true);
    h.step();
    h.run(100); // 101 blocks: frame 25856, inside bar 0
    std::vector<float> clickL(256, 0.0f), clickR(256, 0.0f);
    clickL[7] = 0.5f;
    clickR[7] = 0.5f;
    h.clickL = clickL.data();
    h.clickR = clickR.data();
    const std::int64_t posted = h.transport.position.load();
    h.engine->audition.play(test::dcSample(96000, 0.25f), 0.0f, true);
    h.runUntil(96000 + 2048);
    const int latency = h.latency();
    // Silent but for the click until the bar line at frame 96000; the first frame of a
    // start fades in from 0.
    for (std::int64_t k = posted; k <= 96000; ++k) {
        const float click = (k - posted) % 256 == 7 ? 0.5f : 0.0f;
        ASSERT_EQ(h.historyL[static_cast<std::size_t>(k + latency)], click) << k;
    }
    EXPECT_GT(h.historyL[static_cast<std::size_t>(96001 + latency)], 0.0f);
}

TEST(AuditionEngine, AnInKeyPreviewThroughTheEngineNeverTouchesTheHeap)
{
    EngineHost h;
    h.realtime = true;
    h.transport.setBpm(120.0);
    h.transport.setPlaying(true);
    h.step();
    // A 1.9 s sample: fitted to one bar of 120 BPM and shifted up a fifth.
    h.engine->audition.playInKey(test::sineSample(91200, 330.0), -6.0f, 7);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    bool keyed = false;
    while (!keyed && std::chrono::steady_clock::now() < deadline) {
        h.step();
        std::this_thread::sleep_for(200us);
        for (const auto& s : h.engine->audition.slots)
            keyed = keyed || (s.active && s.sounding && s.keyed && !s.waiting);
    }
    ASSERT_TRUE(keyed);
    h.run(200);
    h.engine->audition.stop();
    h.run(4);
    EXPECT_FALSE(h.engine->audition.isBusy());
    EXPECT_EQ(h.heap.allocations, 0u);
    EXPECT_EQ(h.heap.frees, 0u);
}

} // namespace
} // namespace jorv
