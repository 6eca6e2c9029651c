// Cost of the send delay and the send reverb per audio block (48 kHz, 256 frames, stereo),
// as the master chain runs them: one update per block, then the block processed.
#include "bench/RealtimeRatio.h"
#include "bench/StereoBlock.h"

#include "jorv/dsp/DelayLine.h"
#include "jorv/dsp/Reverb.h"

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

using jorv::bench::StereoBlock;

template <class Effect> void processBlock(Effect& fx, StereoBlock& b)
{
    fx.processBlock(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
}

// The heaviest setting: wow, drive, ping-pong and a colour EQ all on (the "DUB" preset).
jorv::dsp::DelayParams dubDelay(float timeMs, bool sync)
{
    jorv::dsp::DelayParams p;
    p.timeMs = timeMs;
    p.sync = sync;
    p.feedback = 0.72f;
    p.pingPong = true;
    p.drive = 0.45f;
    p.wow = 0.35f;
    p.colour = {350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f};
    return p;
}

// Arg 0: steady time; 1: a synced time that keeps changing, so the two-head crossfade runs
// in almost every block (a new jump starts as soon as the last one ends); 2: a free-running
// time that keeps gliding.
void BM_DelayBlock(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    auto delay = std::make_unique<jorv::dsp::DelayLine>();
    delay->prepare(kRate);
    delay->update(dubDelay(375.0f, mode != 2));
    StereoBlock b;
    long block = 0;
    long fadingBlocks = 0;
    for (auto _ : state) {
        float ms = 375.0f;
        if (mode == 1)
            ms = (block / 10) % 2 == 0 ? 250.0f : 500.0f;
        else if (mode == 2)
            ms = (block / 400) % 2 == 0 ? 250.0f : 500.0f;
        delay->update(dubDelay(ms, mode != 2));
        fadingBlocks += delay->fadeRemaining > 0 ? 1 : 0;
        processBlock(*delay, b);
        ++block;
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    state.counters["fading_share"] = block > 0 ? static_cast<double>(fadingBlocks) / static_cast<double>(block) : 0.0;
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_DelayBlock)->Arg(0)->Arg(1)->Arg(2);

jorv::dsp::ReverbParams hugeRoom(float size)
{
    jorv::dsp::ReverbParams p;
    p.preDelayMs = 45.0f;
    p.size = size;
    p.decayMs = 7000.0f;
    p.dampHz = 4000.0f;
    p.width = 1.0f;
    p.colour = {160.0f, 8000.0f, 400.0f, 0.0f, 5000.0f, 2.0f};
    return p;
}

// Arg 0: steady room; 1: a size that keeps changing, so the 40 ms size crossfade (double
// reads of every line) and the coefficient ramps run in almost every block.
void BM_ReverbBlock(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    auto reverb = std::make_unique<jorv::dsp::Reverb>();
    reverb->prepare(kRate);
    reverb->update(hugeRoom(0.95f));
    StereoBlock b;
    long block = 0;
    for (auto _ : state) {
        const float size = changing ? 0.5f + 0.4f * static_cast<float>((block / 8) % 2) : 0.95f;
        reverb->update(hugeRoom(size));
        processBlock(*reverb, b);
        ++block;
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_ReverbBlock)->Arg(0)->Arg(1);

// Both returns together, as the master chain runs them while they are awake.
void BM_SendReturnsBlock(benchmark::State& state)
{
    auto delay = std::make_unique<jorv::dsp::DelayLine>();
    auto reverb = std::make_unique<jorv::dsp::Reverb>();
    delay->prepare(kRate);
    reverb->prepare(kRate);
    StereoBlock b;
    std::vector<float> dl(kBlock), dr(kBlock), rl(kBlock), rr(kBlock);
    for (auto _ : state) {
        delay->update(dubDelay(375.0f, true));
        reverb->update(hugeRoom(0.5f));
        delay->processBlock(b.inL.data(), b.inR.data(), dl.data(), dr.data(), kBlock);
        reverb->processBlock(b.inL.data(), b.inR.data(), rl.data(), rr.data(), kBlock);
        for (std::size_t n = 0; n < static_cast<std::size_t>(kBlock); ++n) {
            b.outL[n] = dl[n] + rl[n];
            b.outR[n] = dr[n] + rr[n];
        }
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_SendReturnsBlock);

} // namespace

BENCHMARK_MAIN();
