// The main window's interface timer with every panel still a stand-in: the slow poll (every
// fifth tick, 40 ms apart) and the plain 8 ms tick, on a window that is built but not shown,
// over a rig with no device.
//
// BM_HubSlowPollFollowing does the same with a master and eight followers over a master chord
// progression: the master poll's watch and the follow pass of a band that has nothing to
// re-render.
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

// A synth master playing chords and eight synth followers with a line each, over four chords.
void setUpBand(MainComponent& main)
{
    const auto note = [](double start, int semi) { return jorv::Note {start, 1.0, semi, 0.8f}; };
    for (int p = 0; p < 9; ++p) {
        main.engine.players[static_cast<std::size_t>(p)]->mode.set(3);
        main.playerFamily[static_cast<std::size_t>(p)] = 6;
        main.playerNotes[static_cast<std::size_t>(p)] = {note(0.0, 0), note(1.0, 4), note(2.0, 7), note(3.0, 11)};
    }
    main.playerNotes[0] = {note(0.0, 0), note(0.0, 4), note(0.0, 7), note(4.0, 5), note(4.0, 9), note(4.0, 12)};
    main.setMaster(0);
    jorv::SessionData::Progression p;
    p.source = 3;
    jorv::harmony::ChordTrack track;
    for (int root : {0, 5, 7, 0}) {
        jorv::harmony::ChordSpan span;
        span.start = track.length;
        span.length = 4.0;
        span.root = root;
        span.quality = "M";
        track.spans.push_back(span);
        track.length += 4.0;
    }
    track.key.tonic = 0;
    track.key.minor = 0;
    p.options.push_back({"sheet", "THE BRIEF'S", track, 1.0f, ""});
    main.setProgression(p, "the benchmark");
    main.slowPoll(); // everything rendered and sent once
}

void runPolls(benchmark::State& state, bool slow, bool band = false)
{
    ::setenv("DISPLAY", ":65534", 0); // never a real X server
    jorv::test::GuiTest env; // a home of its own, the GUI framework, no update check
    jorv::test::TestRig rig;
    {
        MainComponent main(rig);
        main.stopTimer();
        if (band)
            setUpBand(main);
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

void BM_HubSlowPollFollowing(benchmark::State& state)
{
    runPolls(state, true, true);
}

BENCHMARK(BM_HubSlowPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubSlowPollFollowing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
