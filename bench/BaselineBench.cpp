// The floor every mixing benchmark stands on: summing 24 stereo channels with a gain
// each, the least work a block of the engine could do with every player sounding.
#include "bench/RealtimeRatio.h"

#include <vector>

namespace {

void BM_SumChannels(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    constexpr int kChannels = 24;
    std::vector<std::vector<float>> in(kChannels * 2, std::vector<float>(static_cast<std::size_t>(blockSize), 0.25f));
    std::vector<float> outL(static_cast<std::size_t>(blockSize)), outR(static_cast<std::size_t>(blockSize));
    for (auto _ : state) {
        std::fill(outL.begin(), outL.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
        for (int c = 0; c < kChannels; ++c) {
            const float g = 0.5f + 0.01f * static_cast<float>(c);
            const float* l = in[static_cast<std::size_t>(2 * c)].data();
            const float* r = in[static_cast<std::size_t>(2 * c + 1)].data();
            for (int i = 0; i < blockSize; ++i) {
                outL[static_cast<std::size_t>(i)] += g * l[i];
                outR[static_cast<std::size_t>(i)] += g * r[i];
            }
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, blockSize, 48000.0);
}
BENCHMARK(BM_SumChannels)->Arg(64)->Arg(256)->Arg(512);

} // namespace

BENCHMARK_MAIN();
