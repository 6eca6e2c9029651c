// Whole-song analysis of a four-minute song at 44.1 kHz: reports the seconds of analysis
// per minute of audio ("s_per_audio_min") and the ratio to real time. And the analysis of
// every song of the instrument-played material (tests/support/SongMaterial), each behind a
// second of silence: how many have the tempo within 1 % ("tempo_ok"), the first downbeat
// within 20 ms ("downbeat_ok") and the key exact ("key_ok"), out of "songs"; and how many
// are right on all three behind silences of 0, 0.4, 4.6 and 9.9 seconds as well
// ("right_behind_any_silence"); and how many of the tempo confidences at half and double the
// true tempi ("wrong_octaves") lie below the median confidence of the true tempi
// ("wrong_octaves_below_median", "right_confidence_median").
#include "RealtimeRatio.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/SongAnalysisDetail.h"
#include "jorv/track/tests/SongFixtures.h"
#include "tests/support/SongMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

void BM_AnalyzeSongsFromInstruments(benchmark::State& state)
{
    namespace m = jorv::test::material;
    std::vector<m::Song> songs;
    for (const m::SongSpec& spec : m::benchSongs()) {
        std::string error;
        auto song = m::makeSong(spec, 1.0, m::defaultCacheFolder(), error);
        if (!song) {
            state.SkipWithError(error.c_str());
            return;
        }
        songs.push_back(std::move(*song));
    }
    int tempo = 0, downbeat = 0, key = 0;
    double frames = 0.0;
    for (auto _ : state) {
        tempo = downbeat = key = 0;
        frames = 0.0;
        for (const m::Song& song : songs) {
            const auto a = jorv::track::analyzeTrack(song.left, song.right, m::kRate, nullptr);
            const m::Truth& t = song.truth;
            const bool tempoOk = std::abs(a.bpm - t.bpm) <= 0.01 * t.bpm;
            const bool downbeatOk = std::abs(a.firstDownbeatSec - t.firstDownbeatSec) <= 0.02;
            const bool keyOk = a.key.tonic == t.tonic && a.key.minor == t.minor;
            tempo += tempoOk;
            downbeat += downbeatOk;
            key += keyOk;
            frames += static_cast<double>(song.left.size());
            if (!tempoOk || !downbeatOk || !keyOk)
                std::fprintf(stderr, "%s: bpm %.3f (%.3f), downbeat %.3f (%.3f), key %d%s (%d%s)\n",
                    song.spec.name.c_str(), a.bpm, t.bpm, a.firstDownbeatSec, t.firstDownbeatSec, a.key.tonic,
                    a.key.minor ? "m" : "", t.tonic, t.minor ? "m" : "");
        }
    }
    // The same songs behind other silences: only the times may move.
    int everywhere = 0;
    for (const m::Song& atOne : songs) {
        bool right = true;
        for (const double silence : {0.0, 0.4, 4.6, 9.9}) {
            std::string error;
            const auto song = m::makeSong(atOne.spec, silence, m::defaultCacheFolder(), error);
            if (!song) {
                state.SkipWithError(error.c_str());
                return;
            }
            const auto a = jorv::track::analyzeTrack(song->left, song->right, m::kRate, nullptr);
            const m::Truth& t = song->truth;
            const bool ok = std::abs(a.bpm - t.bpm) <= 0.01 * t.bpm
                && std::abs(a.firstDownbeatSec - t.firstDownbeatSec) <= 0.02 && a.key.tonic == t.tonic
                && a.key.minor == t.minor;
            if (!ok)
                std::fprintf(stderr, "%s behind %.1f s: bpm %.3f, downbeat %.3f (%.3f), key %d%s\n",
                    song->spec.name.c_str(), silence, a.bpm, a.firstDownbeatSec, t.firstDownbeatSec, a.key.tonic,
                    a.key.minor ? "m" : "");
            right = right && ok;
        }
        everywhere += right;
    }
    // The tempo confidence at half and double the true tempo against the median at the true
    // tempo: how many of the wrong octaves rank below it.
    std::vector<double> right;
    std::vector<double> wrong;
    for (const m::Song& song : songs) {
        const auto f = jorv::track::detail::measure(song.left, song.right, m::kRate, nullptr);
        right.push_back(jorv::track::detail::tempoConfidence(f, song.truth.bpm));
        for (const double k : {0.5, 2.0})
            wrong.push_back(jorv::track::detail::tempoConfidence(f, k * song.truth.bpm));
    }
    std::sort(right.begin(), right.end());
    const double median = right.empty() ? 0.0 : right[right.size() / 2];
    int below = 0;
    for (const double w : wrong)
        below += w < median;
    state.counters["right_confidence_median"] = median;
    state.counters["wrong_octaves"] = static_cast<double>(wrong.size());
    state.counters["wrong_octaves_below_median"] = below;
    state.counters["right_behind_any_silence"] = everywhere;
    state.counters["songs"] = static_cast<double>(songs.size());
    state.counters["tempo_ok"] = tempo;
    state.counters["downbeat_ok"] = downbeat;
    state.counters["key_ok"] = key;
    jorv::bench::reportRealtimeRatio(state, frames, m::kRate);
}
BENCHMARK(BM_AnalyzeSongsFromInstruments)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
