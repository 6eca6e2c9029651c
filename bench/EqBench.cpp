// Cost of the channel EQ stack and the colour EQ per audio block (48 kHz, 256 frames,
// stereo), as the strip and the send returns run them: controls advanced, coefficients
// updated once per block, then every frame processed; and the channel stack's glides.
#include "bench/RealtimeRatio.h"
#include "bench/StereoBlock.h"

#include "jorv/dsp/ColourEq.h"
#include "jorv/dsp/EqStack.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr float kRate = 48000.0f;

using jorv::bench::StereoBlock;

template <class Eq> void processBlock(Eq& eq, StereoBlock& b, int from = 0, int to = kBlock)
{
    for (int i = from; i < to; ++i) {
        const auto n = static_cast<std::size_t>(i);
        float l = b.inL[n];
        float r = b.inR[n];
        eq.process(l, r);
        b.outL[n] = l;
        b.outR[n] = r;
    }
}

void setChannelEq(jorv::dsp::EqControls& c, bool busy)
{
    if (!busy)
        return;
    c.hpFreq.reset(80.0f);
    c.hpRes.reset(0.3f);
    c.lpFreq.reset(9000.0f);
    c.lpRes.reset(0.2f);
    c.midFreq.reset(1500.0f);
    c.midGainDb.reset(-4.0f);
    c.lowGainDb.reset(3.0f);
    c.highGainDb.reset(-6.0f);
}

// Arg 0: flat (shelves skipped), frame by frame; 1: every section set, frame by frame; 2: every
// section set, a block at a time as the strip runs it; 3: the same while the bell and both
// shelves glide all the time (a new gain every block, as while a row is dragged).
void BM_EqStackBlock(benchmark::State& state)
{
    const auto mode = state.range(0);
    jorv::dsp::EqControls controls;
    setChannelEq(controls, mode != 0);
    jorv::dsp::EqStack eq;
    StereoBlock b;
    float t = 0.0f;
    for (auto _ : state) {
        if (mode == 3) {
            t = std::fmod(t + 0.05f, 1.0f);
            controls.midGainDb.set(-12.0f * t);
            controls.lowGainDb.set(6.0f * t);
            controls.highGainDb.set(-40.0f * t);
        }
        controls.beginBlock(kBlock);
        if (mode < 2) {
            eq.update(controls.smoothedParams(), kRate);
            processBlock(eq, b);
        } else {
            eq.update(controls.smoothedParams(), kRate, kBlock);
            std::copy(b.inL.begin(), b.inL.end(), b.outL.begin());
            std::copy(b.inR.begin(), b.inR.end(), b.outR.begin());
            eq.processBlock(b.outL.data(), b.outR.data(), kBlock);
        }
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_EqStackBlock)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// The strip's worst case: a flatten sweep updates the coefficients every 32 frames.
void BM_EqStackFlattenSweep(benchmark::State& state)
{
    jorv::dsp::EqControls controls;
    setChannelEq(controls, true);
    jorv::dsp::EqStack eq;
    StereoBlock b;
    float amount = 0.0f;
    for (auto _ : state) {
        controls.beginBlock(kBlock);
        const jorv::dsp::EqParams set = controls.smoothedParams();
        for (int chunk = 0; chunk < kBlock; chunk += 32) {
            amount = std::fmod(amount + 0.01f, 1.0f);
            jorv::dsp::EqParams p = set;
            p.hpFreq = set.hpFreq * std::pow(20.0f / set.hpFreq, amount);
            p.lpFreq = set.lpFreq * std::pow(20000.0f / set.lpFreq, amount);
            p.hpRes = set.hpRes * (1.0f - amount);
            p.lpRes = set.lpRes * (1.0f - amount);
            eq.update(p, kRate);
            processBlock(eq, b, chunk, chunk + 32);
        }
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_EqStackFlattenSweep);

// Every player sounding: 24 channel stacks per block.
void BM_EqStack24Channels(benchmark::State& state)
{
    constexpr int kChannels = 24;
    std::vector<jorv::dsp::EqControls> controls(kChannels);
    std::vector<jorv::dsp::EqStack> eqs(kChannels);
    for (auto& c : controls)
        setChannelEq(c, true);
    StereoBlock b;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            controls[static_cast<std::size_t>(c)].beginBlock(kBlock);
            eqs[static_cast<std::size_t>(c)].update(controls[static_cast<std::size_t>(c)].smoothedParams(), kRate);
            processBlock(eqs[static_cast<std::size_t>(c)], b);
        }
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_EqStack24Channels);

// Arg 0: settled (update returns at once); 1: gliding, so coefficients and the peak gain
// are recomputed every block, as while a preset or the FLAT button glides the curve.
void BM_ColourEqBlock(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    jorv::dsp::ColourEq eq;
    eq.prepare(kRate);
    jorv::dsp::ColourEqParams p {350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f};
    StereoBlock b;
    float t = 0.0f;
    for (auto _ : state) {
        if (gliding) {
            t = std::fmod(t + 0.01f, 1.0f);
            p.hpHz = 100.0f + 300.0f * t;
            p.bell1Db = 4.0f * t;
        }
        eq.update(p);
        benchmark::DoNotOptimize(eq.peakGain());
        processBlock(eq, b);
        benchmark::DoNotOptimize(b.outL.data());
        benchmark::DoNotOptimize(b.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_ColourEqBlock)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
