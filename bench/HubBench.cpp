// The main window's interface timer with every panel still a stand-in: the slow poll (every
// fifth tick, 40 ms apart) and the plain 8 ms tick, on a window that is built but not shown,
// over a rig with no device.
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

void runPolls(benchmark::State& state, bool slow)
{
    ::setenv("DISPLAY", ":65534", 0); // never a real X server
    jorv::test::GuiTest env; // a home of its own, the GUI framework, no update check
    jorv::test::TestRig rig;
    {
        MainComponent main(rig);
        main.stopTimer();
        jorv::bench::BlockTimes times;
        double worst = 0.0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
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

BENCHMARK(BM_HubSlowPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
