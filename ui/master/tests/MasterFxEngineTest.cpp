// The master effects bar over the real engine's master state in a host that clocks blocks:
// while a loop plays, every control of the bar is moved between blocks (each map target in
// turn, the presets and switches, the EQ fields, the ON switches, the volume) and the audio
// callback never touches the heap; the edits are heard (the volume fader silences the output
// and brings it back, the filter darkens it), and the bar's meters read what the chain wrote.
#include "ui/master/MasterFxBar.h"

#include "app/tests/TestHome.h"
#include "app/widgets/MapTargets.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::ui {
namespace {

float peakOf(const std::vector<float>& x, int n)
{
    float p = 0.0f;
    for (int k = 0; k < n; ++k)
        p = std::max(p, std::fabs(x[static_cast<std::size_t>(k)]));
    return p;
}

struct FxOnEngine : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::EngineHost h {48000, 256, 2048, jorv::test::delayStretchers<0>};
    std::unique_ptr<MasterFxBar> bar;
    MapRegistry targets;

    void SetUp() override
    {
        h.unity(h.player(0));
        h.load(0, jorv::test::sineSample(48000, 440.0));
        h.player(0).launchCommand.store(1);
        h.transport.setPlaying(true);
        bar = std::make_unique<MasterFxBar>(h.engine->master);
        bar->setSize(1057, 81);
        bar->startFresh();
        bar->registerMapTargets(targets);
        h.run(8);
    }
    float blockPeak() const { return peakOf(h.outL, h.block); }
};

TEST_F(FxOnEngine, MovingEveryControlNeverTouchesTheHeapOnTheAudioThread)
{
    h.keepHistory = false;
    h.realtime = true;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int round = 0; round < 12; ++round) {
        for (const auto& t : targets.all()) {
            t.set(next());
            h.step();
        }
        bar->poll();
        h.run(4);
    }
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_GT(h.blocks, 12 * static_cast<int>(targets.size()));
}

TEST_F(FxOnEngine, TheEditsAreHeardAndTheMetersReadTheChain)
{
    MasterState& m = h.engine->master;
    m.delayReturn.set(0.0f);
    m.reverbReturn.set(0.0f);
    h.run(40);
    const float open = blockPeak();
    ASSERT_GT(open, 0.1f) << "the loop plays through the chain";

    targets.set("m.volume", 0.0f);
    EXPECT_FLOAT_EQ(m.masterVolume.get(), 0.0f);
    h.run(8);
    EXPECT_LT(blockPeak(), 1e-6f) << "the fader silences the master";
    targets.set("m.volume", 1.0f / 1.5f);
    h.run(8);
    EXPECT_NEAR(blockPeak(), open, 0.05f * open);

    // A low-pass all the way down darkens a 440 Hz tone.
    targets.set("m.filter.cutoff", 0.0f); // -1: the lowest low-pass
    h.run(80);
    EXPECT_LT(blockPeak(), 0.5f * open);
    targets.set("m.filter.cutoff", 0.5f);
    h.run(80);

    // The bar's output meter and the limiter's reduction come from the audio thread.
    bar->poll();
    EXPECT_GT(bar->volume->level, 0.1f);
    targets.set("m.limit.on", 1.0f);
    targets.set("m.limit.gain", 1.0f); // +12 dB into the limiter
    h.run(40);
    bar->poll();
    EXPECT_LT(m.limitReductionDb.get(), -1.0f);
    EXPECT_FLOAT_EQ(bar->devices.back()->meters[0].shown, m.limitReductionDb.get());
}

} // namespace
} // namespace jorv::ui
