// The engine's whole block loop at 48 kHz: 24 players and 32 extra channels through the real
// master chain, with 0, 8 or 24 players sounding (one-second sample loops, empty racks) and
// every extra channel idle, in blocks of 64, 256 and 512 frames.
//
// Besides Google Benchmark's mean over iterations, every block is timed on its own:
// "us_mean" and "us_p99" are microseconds per block (mean and 99th percentile), "rt_mean"
// and "rt_p99" the same as a share of the block's real-time duration (0.01 is 1 %).
#include "RealtimeRatio.h"

#include "jorv/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

std::shared_ptr<const jorv::SampleData> loopSample(int index)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->frames = 48000;
    s->sampleRate = 48000.0f;
    s->left.resize(48000);
    for (int k = 0; k < 48000; ++k)
        s->left[static_cast<std::size_t>(k)]
            = 0.2f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * (110.0 + 20.0 * index) * k / kRate));
    s->right = s->left;
    return s;
}

void BM_EngineBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int soundingPlayers = static_cast<int>(state.range(1));
    auto engine = std::make_unique<jorv::Engine>();
    jorv::Transport transport;
    transport.prepare(kRate);
    engine->prepare(kRate, std::max(2048, 4 * block));
    for (int i = 0; i < soundingPlayers; ++i) {
        jorv::PlayerState& p = *engine->players[static_cast<std::size_t>(i)];
        p.samples.push(loopSample(i));
        p.launchCommand.store(1);
        p.pan.set(i % 2 == 0 ? -0.3f : 0.3f);
    }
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

    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runBlock();
        const auto t1 = std::chrono::steady_clock::now();
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(l.data());
    }

    int sounding = 0;
    for (bool s : engine->sounding)
        sounding += s ? 1 : 0;
    if (sounding != soundingPlayers)
        state.SkipWithError("the players did not sound as set up");
    if (!times.empty()) {
        double sum = 0.0;
        for (double t : times)
            sum += t;
        const double mean = sum / static_cast<double>(times.size());
        const auto rank = static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1));
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(rank), times.end());
        const double p99 = times[rank];
        const double blockUs = 1e6 * block / kRate;
        state.counters["us_mean"] = mean;
        state.counters["us_p99"] = p99;
        state.counters["rt_mean"] = mean / blockUs;
        state.counters["rt_p99"] = p99 / blockUs;
    }
    jorv::bench::reportRealtimeRatio(state, block, kRate);
}

BENCHMARK(BM_EngineBlock)
    ->ArgNames({"block", "sounding"})
    ->ArgsProduct({{64, 256, 512}, {0, 8, 24}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
