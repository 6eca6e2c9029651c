// Costs of the windowed-sinc reads and conversions and of the onset curves.
//
// BM_BandLimitedRead: one 256-frame stereo block read at a playback ratio (argument in
// tenths: 13, 40, 80). The kernel stops widening at a ratio of 4, so 8 should cost what 4
// costs. BM_Resample: converting 10 s of mono audio between two rates. BM_BandFlux: the
// onset curves of 10 s of a drum loop with the analyses' settings.
#include "bench/RealtimeRatio.h"

#include "jorv/dsp/BandFlux.h"
#include "jorv/dsp/Resample.h"
#include "tests/support/AudioFixtures.h"

#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

void BM_BandLimitedRead(benchmark::State& state)
{
    const double ratio = static_cast<double>(state.range(0)) / 10.0;
    const auto source = jorv::test::noise(30.0, 1, kRate, 0.5f, 2);
    const float* left = source.channels[0].data();
    const float* right = source.channels[1].data();
    const double margin = 64.0;
    const double wrapAt = static_cast<double>(source.frames()) - margin - kBlock * ratio;
    std::vector<float> outL(kBlock), outR(kBlock);
    double position = margin + 0.37;
    for (auto _ : state) {
        if (position > wrapAt)
            position = margin + 0.37;
        for (int i = 0; i < kBlock; ++i, position += ratio)
            jorv::dsp::bandLimitedReadPlain(
                left, right, 0, position, ratio, outL[static_cast<std::size_t>(i)], outR[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_BandLimitedRead)->Arg(13)->Arg(40)->Arg(80);

void BM_Resample(benchmark::State& state)
{
    const auto from = static_cast<int>(state.range(0));
    const auto to = static_cast<double>(state.range(1));
    const auto source = jorv::test::noise(10.0, 2, from, 0.5f, 1);
    const auto& mono = source.channels[0];
    for (auto _ : state) {
        auto out = jorv::dsp::resample(mono.data(), mono.size(), from, to);
        benchmark::DoNotOptimize(out.data());
    }
    jorv::bench::reportRealtimeRatio(state, static_cast<double>(mono.size()), from);
}
BENCHMARK(BM_Resample)
    ->Args({44100, 48000})
    ->Args({48000, 44100})
    ->Args({48000, 16000})
    ->Args({44100, 22050})
    ->Args({16000, 48000})
    ->Unit(benchmark::kMillisecond);

void BM_BandFlux(benchmark::State& state)
{
    const auto loop = jorv::test::drumLoop(120.0, 5, kRate, 3, 1); // 10 s
    const auto& mono = loop.audio.channels[0];
    const jorv::dsp::BandFluxSpec spec {1024, 128, 120.0, 5000.0};
    for (auto _ : state) {
        auto flux = jorv::dsp::bandFlux(mono, kRate, spec, nullptr);
        benchmark::DoNotOptimize(flux.onset.data());
    }
    jorv::bench::reportRealtimeRatio(state, static_cast<double>(mono.size()), kRate);
}
BENCHMARK(BM_BandFlux)->Unit(benchmark::kMillisecond);

void BM_FluxPeaks(benchmark::State& state)
{
    const auto loop = jorv::test::drumLoop(120.0, 5, kRate, 3, 1);
    const auto flux = jorv::dsp::bandFlux(loop.audio.channels[0], kRate, {1024, 128, 120.0, 5000.0}, nullptr);
    for (auto _ : state) {
        auto peaks = jorv::dsp::fluxPeaks(flux.onset, flux.frameSeconds, 0.05f, 0.03);
        benchmark::DoNotOptimize(peaks.data());
    }
    jorv::bench::reportRealtimeRatio(state, static_cast<double>(loop.audio.frames()), kRate);
}
BENCHMARK(BM_FluxPeaks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
