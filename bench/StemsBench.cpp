// Stem separation of one minute of audio: the segment transform, the program's own stem
// model and the job that segments, blends and publishes, on one thread as the stem worker
// runs them. Reports seconds of work per minute of audio. And the separation of every song
// of the instrument-played material (tests/support/SongMaterial: the bench's songs and the
// stem songs), each stem scored against the part it should hold: the mean SDR of drums,
// bass, other and vocals (the lead) in dB, the lowest SDR of any stem, and the ratio to
// real time.
#include "bench/RealtimeRatio.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/StemJob.h"
#include "jorv/stems/StemModel.h"
#include "jorv/stems/tests/MaterialScore.h"
#include "tests/support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A minute of a drum loop with a bass line and a held chord over it.
std::shared_ptr<const jorv::SampleData> minuteOfMusic(int rate)
{
    const auto drums = jorv::test::drumLoop(120.0, 30, rate, 7, 2);
    auto s = std::make_shared<jorv::SampleData>();
    const std::size_t n = drums.audio.frames();
    s->left = drums.audio.channels[0];
    s->right = drums.audio.channels[1];
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / rate;
        const auto bass = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 55.0 * t));
        const auto chord = static_cast<float>(0.1
            * (std::sin(2.0 * std::numbers::pi * 440.0 * t) + std::sin(2.0 * std::numbers::pi * 554.37 * t)
                + std::sin(2.0 * std::numbers::pi * 659.26 * t)));
        s->left[k] += bass + chord;
        s->right[k] += bass + 0.8f * chord;
    }
    s->frames = static_cast<std::int32_t>(n);
    s->sampleRate = static_cast<float>(rate);
    return s;
}

void separateOneMinute(benchmark::State& state)
{
    const auto rate = static_cast<int>(state.range(0));
    const auto model = jorv::stems::createCoreMLStemModel(jorv::stems::bundledStemModelPath());
    if (model == nullptr) {
        state.SkipWithError("the stem model is not beside the benchmark");
        return;
    }
    jorv::stems::detail::SegmentDsp transform;
    const auto sample = minuteOfMusic(rate);
    for (auto _ : state) {
        auto set = std::make_shared<jorv::stems::StemSet>(sample, false);
        jorv::stems::detail::Job job(set);
        while (!job.done())
            job.step([&](int, const float* in, float* out) { return transform.run(*model, in, out, nullptr); });
        benchmark::DoNotOptimize(set->drumsL.get());
    }
    jorv::bench::reportRealtimeRatio(state, sample->frames, rate);
    // Seconds of work per minute of audio.
    state.counters["s_per_min"] = benchmark::Counter(
        60.0 * rate / sample->frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void separateSongsFromInstruments(benchmark::State& state)
{
    namespace m = jorv::test::material;
    const auto model = jorv::stems::createCoreMLStemModel(jorv::stems::bundledStemModelPath());
    if (model == nullptr) {
        state.SkipWithError("the stem model is not beside the benchmark");
        return;
    }
    std::vector<m::Song> songs;
    std::vector<m::SongSpec> specs = m::benchSongs();
    for (const m::SongSpec& spec : m::stemSongs())
        specs.push_back(spec);
    for (const m::SongSpec& spec : specs) {
        std::string error;
        auto song = m::makeSong(spec, 0.5, m::defaultCacheFolder(), error);
        if (!song) {
            state.SkipWithError(error.c_str());
            return;
        }
        songs.push_back(std::move(*song));
    }
    jorv::stems::detail::SegmentDsp transform;
    std::array<double, 4> sum {};
    double lowest = 1e9, frames = 0.0;
    for (auto _ : state) {
        sum = {};
        lowest = 1e9;
        frames = 0.0;
        for (const m::Song& song : songs) {
            const auto s = jorv::stems::test::scoreSeparation(song, *model, transform);
            for (std::size_t k = 0; k < 4; ++k) {
                sum[k] += s.sdr[k];
                lowest = std::min(lowest, s.sdr[k]);
            }
            frames += static_cast<double>(song.left.size());
        }
    }
    const double n = static_cast<double>(songs.size());
    state.counters["songs"] = n;
    state.counters["drums_dB"] = sum[jorv::stems::kSourceDrums] / n;
    state.counters["bass_dB"] = sum[jorv::stems::kSourceBass] / n;
    state.counters["other_dB"] = sum[jorv::stems::kSourceOther] / n;
    state.counters["vocals_dB"] = sum[jorv::stems::kSourceVocals] / n;
    state.counters["lowest_dB"] = lowest;
    jorv::bench::reportRealtimeRatio(state, frames, m::kRate);
}

} // namespace

BENCHMARK(separateSongsFromInstruments)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(separateOneMinute)->Arg(44100)->Arg(48000)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
