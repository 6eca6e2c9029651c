// Hearing a 10-second sample: the note model (windowed runs, decoding and the hearing's
// summary) in a session with one intra-op thread and with four, and the pYIN tracker on a
// 10-second line at 16 kHz. Wall time per iteration; "rt_ratio" is that time per second of
// audio.
#include "RealtimeRatio.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/harmony/Pyin.h"
#include "jorv/synth/tests/SynthRig.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace {

constexpr double kSeconds = 10.0;

// Ten seconds of chords from the program's own synth at 44.1 kHz: a new chord every second.
const jorv::SampleData& chordSample()
{
    static const jorv::SampleData sample = [] {
        using namespace jorv::synth::test;
        SynthRig rig(true, 44100.0);
        const int roots[] = { 0, 5, 7, 9, 2, 4, 0, 7, 5, 0 };
        for (int c = 0; c < 10; ++c)
            for (const int step : { 0, 4, 7 }) {
                rig.at(noteOn(c * 44100, roots[c] + step, 0.8f));
                rig.at(noteOff(c * 44100 + 42000, roots[c] + step));
            }
        rig.render(static_cast<int>(kSeconds * 44100));
        jorv::SampleData s;
        s.left = rig.left;
        s.right = rig.right;
        s.frames = static_cast<std::int32_t>(rig.left.size());
        s.sampleRate = 44100.0f;
        return s;
    }();
    return sample;
}

void BM_ListenAudio10s(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    auto model = jorv::harmony::NoteModel::create(threads);
    if (!model) {
        state.SkipWithError("the note model did not open");
        return;
    }
    const jorv::SampleData& sample = chordSample();
    std::atomic<bool> cancel { false };
    for (auto _ : state) {
        auto hearing = jorv::harmony::listenAudio(sample, *model, cancel);
        benchmark::DoNotOptimize(hearing);
    }
    jorv::bench::reportRealtimeRatio(state, sample.frames, sample.sampleRate);
}
BENCHMARK(BM_ListenAudio10s)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pyin10s(benchmark::State& state)
{
    // A line gliding between two notes, 16 kHz.
    std::vector<float> line(static_cast<std::size_t>(kSeconds * 16000));
    double phase = 0.0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double hz = 110.0 * std::exp2(std::sin(static_cast<double>(i) / 16000.0));
        phase += 2 * 3.14159265358979323846 * hz / 16000.0;
        line[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    for (auto _ : state) {
        auto track = jorv::harmony::pyinTrack(line, 27.5);
        benchmark::DoNotOptimize(track);
    }
    jorv::bench::reportRealtimeRatio(state, static_cast<double>(line.size()), 16000.0);
}
BENCHMARK(BM_Pyin10s)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
