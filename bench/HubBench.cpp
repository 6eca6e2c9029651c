// The main window's interface timer with every panel still a stand-in: the slow poll (every
// fifth tick, 40 ms apart) and the plain 8 ms tick, on a window that is built but not shown,
// over a rig with no device.
//
// "us_mean" and "us_p99" are microseconds per poll (mean and 99th percentile), "rt_mean" and
// "rt_p99" the same as a share of the poll's period (40 ms for the slow poll, 8 ms for the
// tick), "us_max" the slowest poll.
//
// BM_HearingPollRound is the hearing poll's round (every 120th slow poll) on a library of
// 100,000 rows that the hearing pass has all looked at: the count of waiting rows it makes
// on the message thread before it would start the pass.
#include "BlockTimes.h"

#include "ui/hub/MainComponent.h"
#include "ui/hub/tests/TestRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

// Rows of every kind the pass looks at, all settled: heard, mapped, measured and shaped.
void BM_HearingPollRound(benchmark::State& state)
{
    jorv::test::ScopedHome home;
    jorv::ui::TagLibrary library;
    jorv::ui::HearPass pass;
    std::vector<jorv::library::SampleTags> rows(100000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        row.path = "/home/user/Samples/pack " + std::to_string(i / 100) + "/sample " + std::to_string(i) + ".wav";
        row.kind.set(i % 3 == 0 ? jorv::library::Kind::OneShot : jorv::library::Kind::Loop, 0.9f,
            jorv::library::Source::Filename);
        row.instrument.set(static_cast<int>(i % 18), 0.9f, jorv::library::Source::Filename);
        row.heard = 1;
        pass.mapped.insert(row.path);
        pass.measured.insert(row.path);
        pass.shaped.insert(row.path);
    }
    library.store.merge(std::move(rows));
    int waiting = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(waiting = pass.waiting(library));
    state.counters["waiting"] = waiting;
}

BENCHMARK(BM_HubSlowPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HearingPollRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
