// The main window's interface timer: the slow poll (every fifth tick, 40 ms apart) and the
// plain 8 ms tick, on a window that is built but not shown, over a rig with no device; and
// the slow poll with the mixer open on all 24 players and 8 live-input channels whose
// meters, play positions and rows move between polls.
//
// "us_mean" and "us_p99" are microseconds per poll (mean and 99th percentile), "rt_mean" and
// "rt_p99" the same as a share of the poll's period (40 ms for the slow poll, 8 ms for the
// tick), "us_max" the slowest poll.
#include "BlockTimes.h"

#include "ui/hub/MainComponent.h"
#include "ui/hub/tests/TestRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

void runPolls(benchmark::State& state, bool slow, bool mixer = false)
{
    ::setenv("DISPLAY", ":65534", 0); // never a real X server
    jorv::test::GuiTest env; // a home of its own, the GUI framework, no update check
    jorv::test::TestRig rig;
    {
        MainComponent main(rig);
        main.stopTimer();
        main.setSize(1420, 900);
        if (mixer) {
            auto sample = std::make_shared<jorv::SampleData>();
            sample->left.assign(48000, 0.25f);
            sample->frames = 48000;
            sample->peak = 0.25f;
            for (int p = 0; p < MainComponent::kPlayers; ++p)
                main.playerSamples[static_cast<std::size_t>(p)] = sample;
            main.inputMatrix.setDeviceInputCount(8);
            for (int k = 0; k < 8; ++k)
                main.addInputChannel();
            main.openMixer();
        }
        jorv::bench::BlockTimes times;
        int round = 0;
        double worst = 0.0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            if (mixer) { // what the audio thread would have moved since the last poll
                ++round;
                for (int p = 0; p < MainComponent::kPlayers; ++p) {
                    auto& s = *rig.engine.players[static_cast<std::size_t>(p)];
                    s.outLevel.set(static_cast<float>((round + p) % 10) * 0.1f);
                    s.playState.set(2);
                    s.playHead.set((round * 1920 + p * 97) % 48000);
                    s.pan.set(static_cast<float>(round % 3) * 0.1f);
                }
                for (int k = 24; k < 32; ++k)
                    main.inputMatrix.meter[static_cast<std::size_t>(k)].set(static_cast<float>(round % 7) * 0.1f);
            }
            times.time([&] {
                if (slow)
                    main.slowPoll();
                else
                    main.timerCallback();
            });
            worst = std::max(
                worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        times.report(state, slow ? 40 : 8, 1000.0);
        state.counters["us_max"] = worst;
    }
}

void BM_HubSlowPoll(benchmark::State& state)
{
    runPolls(state, true);
}

void BM_HubTick(benchmark::State& state)
{
    runPolls(state, false);
}

void BM_HubSlowPollMixerOpen(benchmark::State& state)
{
    runPolls(state, true, true);
}

BENCHMARK(BM_HubSlowPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubSlowPollMixerOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
