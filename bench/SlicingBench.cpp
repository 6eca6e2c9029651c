// Costs of refreshing a slice player's slices.
//
// BM_AnalyzeOnsets: the onset map of 10 s of a stereo drum loop (one 1024-point transform per
// 256 frames plus a median per peak); rt_ratio is its cost against the audio's length.
// BM_PickTransients: 100 transient slices from the onset map of 60 s of the loop, what a full
// transient amount costs on every refresh once the map is cached.
#include "bench/RealtimeRatio.h"

#include "jorv/harmony/OnsetMap.h"
#include "jorv/sources/Slicing.h"
#include "tests/support/AudioFixtures.h"

#include <vector>

namespace {

constexpr int kRate = 48000;

jorv::SampleData loopSample(int bars)
{
    const auto loop = jorv::test::drumLoop(120.0, bars, kRate, 3, 2);
    jorv::SampleData s;
    s.left = loop.audio.channels[0];
    s.right = loop.audio.channels[1];
    s.frames = static_cast<std::int32_t>(s.left.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

void BM_AnalyzeOnsets(benchmark::State& state)
{
    const auto sample = loopSample(5); // 10 s
    for (auto _ : state) {
        auto map = jorv::library::analyzeOnsets(sample);
        benchmark::DoNotOptimize(map.onsetFrames.data());
    }
    jorv::bench::reportRealtimeRatio(state, sample.frames, kRate);
}
BENCHMARK(BM_AnalyzeOnsets)->Unit(benchmark::kMillisecond);

void BM_PickTransients(benchmark::State& state)
{
    const auto sample = loopSample(30); // 60 s
    const auto map = jorv::library::analyzeOnsets(sample);
    for (auto _ : state) {
        auto positions
            = jorv::library::buildSliceTable(sample, jorv::SliceType::Transients, 120.0, 8, 1.0f, {}, 0.0f, 1.0f, &map);
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["onsets"] = static_cast<double>(map.onsetFrames.size());
}
BENCHMARK(BM_PickTransients)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
