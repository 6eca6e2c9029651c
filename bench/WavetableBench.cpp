// How long the shared wavetable set takes to build: 510 inverse transforms of 2048
// points and their spectra, paid once when the engine is constructed, before audio
// starts.
#include "jorv/synth/Wavetables.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WavetableSetBuild(benchmark::State& state)
{
    for (auto _ : state) {
        jorv::synth::Wavetables tables;
        benchmark::DoNotOptimize(tables.samples.data());
        benchmark::ClobberMemory();
    }
    state.counters["tables"] = jorv::synth::Wavetables::kSets * jorv::synth::Wavetables::kLevels;
}
BENCHMARK(BM_WavetableSetBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
