// Offline render of one loop player through a full effect rack (all six slots running) and
// its channel strip, at 48 kHz in blocks of 512, as the share job renders its clips: a
// two-bar drum loop at 100 BPM stretched to the session's 124 BPM by the spectral engine, or
// by resampling for comparison.
//
// Each iteration is one whole render (a private engine built, one bar of pre-roll, the
// warm-up passes and the kept pass). "rt_ratio" relates its cost to the length of the pass
// it returns; "engine_frames" counts the frames the engine ran for it.
#include "bench/RealtimeRatio.h"

#include "jorv/render/PlayerBounce.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SampleFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kRate = 48000.0;

jorv::SessionData rackSession(bool spectral)
{
    jorv::SessionData s;
    s.bpm = 124.0;
    s.players.resize(8);
    jorv::SessionData::Player& p = s.players[3];
    p.samplePath = "/bench/drums.wav";
    p.playMode = 0;
    p.sampleBpm = 100.0f;
    p.pitchMode = !spectral;
    p.engine = 0;
    p.eqMidGainDb = 3.0f;
    p.drive = 0.2f;
    p.delaySend = 0.2f;
    p.reverbSend = 0.2f;
    for (int slot = 0; slot < 6; ++slot) // comp, eq8, flanger, phaser, crusher, doubler
        p.fx[static_cast<std::size_t>(slot)] = {slot + 1, true, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    return s;
}

void BM_BounceLoopWithFullRack(benchmark::State& state)
{
    const bool spectral = state.range(0) != 0;
    const auto loop = jorv::test::drumLoop(100.0, 2, 48000, 3, 2);
    const auto sample = jorv::test::makeSample(loop.audio.channels[0], loop.audio.channels[1]);
    const jorv::SessionData session = rackSession(spectral);
    jorv::render::Options options;
    options.rate = kRate;
    options.block = 512;

    double passFrames = 0.0;
    for (auto _ : state) {
        const jorv::render::Bounce b = jorv::render::bouncePlayer(session, 3, sample, options, nullptr);
        if (!b.ok) {
            state.SkipWithError(b.why.c_str());
            return;
        }
        passFrames = static_cast<double>(b.left.size());
        benchmark::DoNotOptimize(b.peak);
    }
    // Pre-roll (one bar), warm-up (whole passes covering two bars) and the pass itself.
    const double bar = 4.0 * 60.0 / 124.0 * kRate;
    state.counters["engine_frames"] = bar + std::max(1.0, std::ceil(2.0 * bar / passFrames)) * passFrames + passFrames;
    jorv::bench::reportRealtimeRatio(state, passFrames, kRate);
}

} // namespace

BENCHMARK(BM_BounceLoopWithFullRack)->Arg(1)->Arg(0)->ArgNames({"spectral"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
