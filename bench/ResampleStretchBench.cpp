// Costs of the resampling stretcher and of rendering a bounce.
//
// BM_ResampleStretch: 512-frame blocks of output through the streaming order (feed what it
// asks for, take what is ready) from a looping stereo noise source. Argument 0 is tempo
// ratio 0.8 (a step of 1.25: band-limited read), 1 is tempo ratio 1.25 (a step of 0.8:
// cubic), 2 is pitch +3 semitones (the step right at 2^(1/4): still cubic), 3 is pitch +7
// semitones (band-limited). "out_s_per_cpu_s" is seconds of output made per CPU second.
//
// BM_RenderBounce: one bounce of a 4-bar drum loop at 120 BPM played at 124 BPM on the
// spectral engine (makeStretcher for engine 0), reported per kept pass.
#include "bench/RealtimeRatio.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/ResampleStretcher.h"
#include "jorv/state/stretch/Bounce.h"
#include "tests/support/AudioFixtures.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

void reportOutputRate(benchmark::State& state, double framesPerIteration)
{
    jorv::bench::reportRealtimeRatio(state, framesPerIteration, kRate);
    state.counters["out_s_per_cpu_s"]
        = benchmark::Counter(framesPerIteration / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ResampleStretch(benchmark::State& state)
{
    jorv::StretchParams p;
    p.engine = jorv::StretchEngine::Pitch;
    switch (state.range(0)) {
    case 0:
        p.tempoRatio = 0.8;
        state.SetLabel("tempo 0.8");
        break;
    case 1:
        p.tempoRatio = 1.25;
        state.SetLabel("tempo 1.25");
        break;
    case 2:
        p.pitchRatio = std::exp2(3.0 / 12.0);
        state.SetLabel("pitch +3 st");
        break;
    default:
        p.pitchRatio = std::exp2(7.0 / 12.0);
        state.SetLabel("pitch +7 st");
        break;
    }
    jorv::ResampleStretcher s(kRate, p);
    const auto source = jorv::test::noise(10.0, 3, kRate, 0.5f, 2);
    const auto frames = static_cast<std::int64_t>(source.frames());
    const float* srcL = source.channels[0].data();
    const float* srcR = source.channels[1].data();
    std::vector<float> outL(kBlock), outR(kBlock);
    std::int64_t pos = 0;
    for (auto _ : state) {
        while (s.available() < kBlock) {
            int need = s.samplesRequired();
            if (need == 0)
                break;
            if (pos + need > frames)
                need = static_cast<int>(frames - pos);
            pos += s.process(srcL + pos, srcR + pos, need, false);
            if (pos >= frames)
                pos = 0;
        }
        s.retrieve(outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    reportOutputRate(state, kBlock);
}
BENCHMARK(BM_ResampleStretch)->DenseRange(0, 3);

void BM_RenderBounce(benchmark::State& state)
{
    const auto loop = jorv::test::drumLoop(120.0, 4, kRate, 11, 2);
    auto data = std::make_shared<jorv::SampleData>();
    data->left = loop.audio.channels[0];
    data->right = loop.audio.channels[1];
    data->frames = static_cast<std::int32_t>(loop.audio.frames());
    data->sampleRate = static_cast<float>(kRate);
    const std::shared_ptr<const jorv::SampleData> sample = data;

    jorv::RenderSig sig;
    sig.sample = sample.get();
    sig.start = 0;
    sig.end = data->frames;
    sig.rate = kRate;
    sig.params.engine = jorv::StretchEngine::Signalsmith;
    sig.params.tempoRatio = 120.0 / 124.0;
    sig.loopXfadeMs = 10.0f;
    const double pass = jorv::bouncePassFrames(sig);
    for (auto _ : state) {
        auto bounce = jorv::renderBounce(sig, sample, nullptr, 0, nullptr);
        if (!bounce) {
            state.SkipWithError("the render was refused");
            break;
        }
        benchmark::DoNotOptimize(bounce->left.data());
    }
    reportOutputRate(state, pass);
}
BENCHMARK(BM_RenderBounce)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
