// Cost of the master chain's clipper and limiter for one 256-frame stereo block at
// 48 kHz, with the per-block update included, as a share of real time.
#include "bench/RealtimeRatio.h"

#include "jorv/dsp/Clipper.h"
#include "jorv/dsp/Limiter.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// Each benchmark copies the next block of prepared noise into working buffers, updates the
// processor's parameters, processes the buffers in place and finally reports the time against the
// block's real-time length. The clipper runs share one function and differ only in the enabled
// flag, so their difference is the cost of clipping itself. The copy is inside the timed loop and
// counts in every result.
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

// A few blocks of loud noise, so that the clipper clips and the limiter limits.
struct Material {
    std::vector<float> l, r;
    Material()
    {
        // The fixed seed gives every benchmark the same noise, so their figures can be compared.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
        for (int i = 0; i < 16 * kBlock; ++i) {
            l.push_back(dist(rng));
            r.push_back(dist(rng));
        }
    }
};

void runClipper(benchmark::State& state, bool on)
{
    const Material m;
    jorv::dsp::Clipper clipper;
    const jorv::dsp::ClipParams params {on, 6.0f, -3.0f, 0.35f};
    clipper.update(params, static_cast<float>(kRate));
    clipper.reset();
    std::vector<float> l(kBlock), r(kBlock);
    std::size_t offset = 0;
    for (auto _ : state) {
        // Processing overwrites the buffers, so each pass needs fresh input; otherwise it would
        // work on its own earlier output.
        std::copy_n(m.l.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, l.begin());
        std::copy_n(m.r.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, r.begin());
        // The material is 16 whole blocks, 4096 frames, so the offset goes from 3840 back to 0 and
        // a copy never runs past the end.
        offset = (offset + kBlock) % m.l.size();
        clipper.update(params, static_cast<float>(kRate));
        clipper.processRun(l.data(), r.data(), kBlock);
        // Keeps the compiler from dropping work whose output is never read.
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

void BM_ClipperOn(benchmark::State& state)
{
    runClipper(state, true);
}
void BM_ClipperOff(benchmark::State& state)
{
    runClipper(state, false);
}

void BM_Limiter(benchmark::State& state)
{
    const Material m;
    jorv::dsp::Limiter limiter;
    limiter.prepare(kRate);
    const jorv::dsp::LimitParams params {true, -0.3f, 120.0f};
    std::vector<float> l(kBlock), r(kBlock);
    // One gain per frame, filled before the loop so that it adds nothing to the timing.
    const std::vector<float> gains(kBlock, 1.4f);
    std::size_t offset = 0;
    for (auto _ : state) {
        std::copy_n(m.l.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, l.begin());
        std::copy_n(m.r.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, r.begin());
        offset = (offset + kBlock) % m.l.size();
        limiter.update(params, static_cast<float>(kRate));
        limiter.processRun(l.data(), r.data(), gains.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

BENCHMARK(BM_Limiter);
BENCHMARK(BM_ClipperOn);
BENCHMARK(BM_ClipperOff);

} // namespace

BENCHMARK_MAIN();
