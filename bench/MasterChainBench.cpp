// Cost of the master section for one 256-frame stereo block at 48 kHz, as a share of real
// time: the compressor alone (with its per-block update), and the whole chain the engine
// runs per block (parameter advance and stage settings, ducker, both send returns awake,
// filter, clipper, compressor, limiter, volume, recording copy and the aligned click).
// Goal for the whole chain with both returns awake: under 2 % of one core.
#include "bench/RealtimeRatio.h"

#include "jorv/dsp/Compressor.h"
#include "jorv/engine/MasterChain.h"

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr int kBlocks = 64;

// Material for many blocks, so that the branch predictor does not learn one block.
struct Material {
    std::vector<float> l, r;
    Material(float amplitude, std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-amplitude, amplitude);
        for (int i = 0; i < kBlocks * kBlock; ++i) {
            l.push_back(dist(rng));
            r.push_back(dist(rng));
        }
    }
    const float* left(int block) const { return l.data() + block * kBlock; }
    const float* right(int block) const { return r.data() + block * kBlock; }
};

void BM_Compressor(benchmark::State& state)
{
    const Material music(1.0f, 1);
    jorv::dsp::Compressor comp;
    const jorv::dsp::CompressorParams params {true, -18.0f, 4.0f, 10.0f, 120.0f, 3.0f, 1.0f};
    std::vector<float> l(kBlock), r(kBlock);
    int block = 0;
    for (auto _ : state) {
        std::copy_n(music.left(block), kBlock, l.begin());
        std::copy_n(music.right(block), kBlock, r.begin());
        block = (block + 1) % kBlocks;
        comp.update(params, static_cast<float>(kRate));
        for (int i = 0; i < kBlock; ++i)
            comp.process(l[static_cast<std::size_t>(i)], r[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_Compressor);

// state.range(0): 1 with both returns fed (awake), 0 with silent sends (asleep).
// state.range(1): 1 with every stage working hard (filter swept, clipper driven, compressor
// compressing, DUB delay with drive, wow and a colour bell, HUGE reverb); 0 with the
// settings of a fresh start (ECHO delay, MEDIUM reverb, clipper and compressor off, filter
// at centre).
void BM_MasterChain(benchmark::State& state)
{
    const bool returnsAwake = state.range(0) != 0;
    const bool everything = state.range(1) != 0;
    const Material music(0.8f, 2);
    const Material sends(0.3f, 3);
    const Material key(0.9f, 4);
    std::vector<float> click(kBlock, 0.0f);
    click[17] = 0.5f;

    auto master = std::make_unique<jorv::MasterState>();
    auto chain = std::make_unique<jorv::MasterChain>();
    chain->prepare(kRate, kBlock);
    if (everything) {
        jorv::applyDelayPreset(*master, 2); // DUB: drive, wow and a colour bell
        jorv::applyReverbPreset(*master, 2); // HUGE
        master->filterPos.reset(-0.4f);
        master->clipOn.set(true);
        master->clipDriveDb.reset(6.0f);
        master->compOn.set(true);
        master->compThresholdDb.reset(-18.0f);
        master->limitGain.reset(2.0f);
    } else {
        jorv::applyDelayPreset(*master, 1); // ECHO
        jorv::applyReverbPreset(*master, 1); // MEDIUM
    }

    std::vector<float> outL(kBlock), outR(kBlock), recL(kBlock), recR(kBlock), duck(kBlock);
    const std::vector<float> silence(kBlock, 0.0f);
    int block = 0;
    for (auto _ : state) {
        std::copy_n(music.left(block), kBlock, outL.begin());
        std::copy_n(music.right(block), kBlock, outR.begin());
        const float* sendL = returnsAwake ? sends.left(block) : silence.data();
        const float* sendR = returnsAwake ? sends.right(block) : silence.data();
        chain->beginBlock(*master, kBlock, 124.0);
        chain->runDucker(*master, key.left(block), key.right(block), duck.data(), kBlock);
        chain->addSendReturns(*master, sendL, sendR, sendL, sendR, outL.data(), outR.data(), kBlock);
        chain->processMaster(
            *master, outL.data(), outR.data(), click.data(), click.data(), kBlock, recL.data(), recR.data());
        block = (block + 1) % kBlocks;
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(recL.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_MasterChain)->ArgNames({"awake", "everything"})->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0});

} // namespace

BENCHMARK_MAIN();
