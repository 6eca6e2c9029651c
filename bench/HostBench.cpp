// The audio host's whole device callback at 48 kHz in 256-frame blocks, called as the device
// calls it: with the engine idle, and with the engine benchmark's load (24 players sounding
// one-second loops) plus the metronome, both without and with master recording running
// (the writer thread draining the queue to a file meanwhile).
//
// "us_mean" and "us_p99" are microseconds per block, "rt_mean" and "rt_p99" the same as a
// share of the block's real-time duration (0.01 is 1 %).
#include "BlockTimes.h"
#include "EngineLoad.h"
#include "RealtimeRatio.h"

#include "app/tests/HostFixtures.h"
#include "app/tests/TestHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

void BM_HostCallback(benchmark::State& state)
{
    const int sounding = static_cast<int>(state.range(0));
    const bool recording = state.range(1) != 0;
    // The log, the take and anything kept at the end stay in a home of the benchmark's own.
    jorv::test::ScopedHome home;
    ::unsetenv("XDG_RUNTIME_DIR");
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::FakeHost h(jorv::test::FakeSpec {kRate, kBlock, 2, 2, 0, 0});
    jorv::AudioHost& host = *h.host;
    jorv::bench::loadPlayers(host.engine, sounding, kRate);
    if (sounding > 0) {
        host.click.on.store(true);
        host.transport.setPlaying(true);
    }
    if (recording && !host.startMasterRecord()) {
        state.SkipWithError("master recording did not start");
        return;
    }
    jorv::test::Buffers buffers(2, 2, kBlock);
    for (int k = 0; k < 64; ++k) // samples adopted, loops launched and settled
        buffers.run(host, kBlock);

    jorv::bench::BlockTimes times;
    for (auto _ : state) {
        times.time([&] { buffers.run(host, kBlock); });
        benchmark::DoNotOptimize(buffers.out[0].data());
    }

    int heard = 0;
    for (bool s : host.engine.sounding)
        heard += s ? 1 : 0;
    if (heard != sounding)
        state.SkipWithError("the players did not sound as set up");
    if (recording) { // blocks come far faster than real time here: drops say nothing
        host.stopMasterRecord();
        buffers.run(host, kBlock);
    }
    times.report(state, kBlock, kRate);
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

BENCHMARK(BM_HostCallback)
    ->ArgNames({"sounding", "recording"})
    ->ArgsProduct({{0, 24}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
