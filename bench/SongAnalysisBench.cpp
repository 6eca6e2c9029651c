// Whole-song analysis of a four-minute song at 44.1 kHz: reports the seconds of analysis
// per minute of audio ("s_per_audio_min") and the ratio to real time.
#include "RealtimeRatio.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/tests/SongFixtures.h"

#include <benchmark/benchmark.h>

namespace {

const jorv::track::test::Song& fourMinuteSong()
{
    static const jorv::track::test::Song song = [] {
        using jorv::track::test::Style;
        jorv::track::test::SongSpec spec;
        spec.bpm = 120.0; // 2 s bars: 120 bars make four minutes
        spec.sampleRate = 44100;
        spec.sections = {{16, Style::breakdown}, {32, Style::groove}, {16, Style::lift}, {8, Style::pads},
            {32, Style::lift}, {16, Style::groove}};
        return jorv::track::test::makeSong(spec);
    }();
    return song;
}

void BM_AnalyzeFourMinuteSong(benchmark::State& state)
{
    const auto& song = fourMinuteSong();
    for (auto _ : state) {
        auto analysis = jorv::track::analyzeTrack(song.left, song.right, song.sampleRate, nullptr);
        benchmark::DoNotOptimize(analysis);
    }
    const double frames = static_cast<double>(song.left.size());
    const double minutes = frames / song.sampleRate / 60.0;
    state.counters["s_per_audio_min"]
        = benchmark::Counter(minutes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    jorv::bench::reportRealtimeRatio(state, frames, song.sampleRate);
}
BENCHMARK(BM_AnalyzeFourMinuteSong)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_SongKeyFourMinuteSong(benchmark::State& state)
{
    const auto& song = fourMinuteSong();
    for (auto _ : state) {
        auto key = jorv::track::songKey(song.left, song.right, song.sampleRate, nullptr);
        benchmark::DoNotOptimize(key);
    }
    const double frames = static_cast<double>(song.left.size());
    state.counters["s_per_audio_min"] = benchmark::Counter(
        frames / song.sampleRate / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SongKeyFourMinuteSong)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
