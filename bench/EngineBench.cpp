// The engine's whole block loop at 48 kHz: 24 players and 32 extra channels through the real
// master chain, with 0, 8 or 24 players sounding (one-second sample loops, empty racks) and
// every extra channel idle, in blocks of 64, 256 and 512 frames.
//
// BM_EngineStoppedBlock is the block of a stopped program at 256 frames: nothing sounds,
// with an empty engine or with eight players holding sounds (three one-shots, four loops and
// a polyphonic synth) as a loaded project leaves them, behind the default master chain; with
// "rest" 0 the engine may not rest, so the master chain runs in every block. Under
// scripts/block-instructions.sh it counts the instructions such a block costs.
//
// Besides Google Benchmark's mean over iterations, every block is timed on its own
// (bench/BlockTimes.h): "rt_mean", "rt_p99", "rt_p999" and "rt_max" are the mean, the 99th
// and 99.9th percentile and the worst block as shares of the block's real-time duration
// (0.01 is 1 %), "us_mean" and "us_p99" the first two in microseconds.
#include "BlockTimes.h"
#include "EngineLoad.h"
#include "RealtimeRatio.h"

#include "jorv/dsp/NoDenormals.h"
#include "jorv/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

void BM_EngineBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int soundingPlayers = static_cast<int>(state.range(1));
    const jorv::dsp::NoDenormals noDenormals; // as the audio host's callback runs blocks
    auto engine = std::make_unique<jorv::Engine>();
    jorv::Transport transport;
    transport.prepare(kRate);
    engine->prepare(kRate, std::max(2048, 4 * block));
    jorv::bench::loadPlayers(*engine, soundingPlayers, kRate);
    transport.setPlaying(true);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    const auto runBlock = [&] {
        transport.beginBlock();
        engine->processBlock(
            transport, l.data(), r.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport.advance(block);
    };
    for (int k = 0; k < 64; ++k) // samples adopted, loops launched and settled
        runBlock();

    jorv::bench::BlockTimes times;
    for (auto _ : state) {
        times.time(runBlock);
        benchmark::DoNotOptimize(l.data());
    }

    int sounding = 0;
    for (bool s : engine->sounding)
        sounding += s ? 1 : 0;
    if (sounding != soundingPlayers)
        state.SkipWithError("the players did not sound as set up");
    times.report(state, block, kRate);
    jorv::bench::reportRealtimeRatio(state, block, kRate);
}

BENCHMARK(BM_EngineBlock)
    ->ArgNames({"block", "sounding"})
    ->ArgsProduct({{64, 256, 512}, {0, 8, 24}})
    ->Unit(benchmark::kMicrosecond);

void BM_EngineStoppedBlock(benchmark::State& state)
{
    constexpr int kBlock = 256;
    const bool loaded = state.range(0) != 0;
    const jorv::dsp::NoDenormals noDenormals;
    auto engine = std::make_unique<jorv::Engine>();
    engine->restWhenQuiet = state.range(1) != 0;
    jorv::Transport transport;
    transport.prepare(kRate);
    engine->prepare(kRate, 2048);
    if (loaded) {
        for (int i = 0; i < 8; ++i) {
            jorv::PlayerState& p = *engine->players[static_cast<std::size_t>(i)];
            const jorv::PlayMode mode = i < 3 ? jorv::PlayMode::OneShot
                : i < 7                       ? jorv::PlayMode::Loop
                                              : jorv::PlayMode::Synth;
            p.mode.set(static_cast<std::int32_t>(mode));
            p.poly.set(mode == jorv::PlayMode::Synth);
            if (mode != jorv::PlayMode::Synth)
                p.samples.push(jorv::bench::loopSample(i, kRate));
        }
    }
    std::vector<float> l(kBlock), r(kBlock);
    const auto runBlock = [&] {
        transport.beginBlock();
        engine->processBlock(
            transport, l.data(), r.data(), kBlock, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport.advance(kBlock);
    };
    for (int k = 0; k < 400; ++k) // samples adopted, every player idle, the chain at rest
        runBlock();

    jorv::bench::BlockTimes times;
    for (auto _ : state) {
        times.time(runBlock);
        benchmark::DoNotOptimize(l.data());
    }

    for (bool s : engine->sounding)
        if (s)
            state.SkipWithError("a player sounds in the stopped engine");
    if (engine->resting != engine->restWhenQuiet)
        state.SkipWithError("the engine did not rest as set up");
    times.report(state, kBlock, kRate);
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

BENCHMARK(BM_EngineStoppedBlock)
    ->ArgNames({"loaded", "rest"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
