// Sample analysis on one core: mapping a four-bar house loop at 124 BPM (the note model in a
// session with one intra-op thread, the clean-up and the map), the groove analysis of a
// four-bar drum loop and the shape analysis of a four-second riser. "rt_ratio" is the wall
// time per second of audio; the goal is under 0.1 for the map and the groove.
#include "RealtimeRatio.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/groove/FxShape.h"
#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/harmony/MapSample.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/synth/tests/SynthRig.h"
#include "tests/support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace {

constexpr double kRate = 44100.0;
constexpr double kBpm = 124.0;

// Both channels are copied, so the result outlives the rig. The frame count comes from the left
// channel alone, so the right one must be just as long.
jorv::SampleData fromRig(const jorv::synth::test::SynthRig& rig, double rate)
{
    jorv::SampleData s;
    s.left = rig.left;
    s.right = rig.right;
    s.frames = static_cast<std::int32_t>(rig.left.size());
    s.sampleRate = static_cast<float>(rate);
    return s;
}

// Four bars of Am, F, C and G over their roots.
const jorv::SampleData& houseLoop()
{
    // Rendered on the first call and kept for the rest of the process. Google Benchmark may enter
    // a benchmark function several times while it settles the iteration count, and later entries
    // reuse this audio.
    static const jorv::SampleData sample = [] {
        using namespace jorv::synth::test;
        SynthRig rig(true, kRate);
        const int chords[4][4] = {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62}};
        // Frames per beat, kept fractional so rounding doesn't build up from bar to bar: 60 / 124
        // * 44100 is about 21338.71.
        const double beat = 60.0 / kBpm * kRate;
        for (int bar = 0; bar < 4; ++bar)
            for (int pitch : chords[bar]) {
                // Pitches are passed relative to 60, so the low A, 45, goes in as -15. Bar 1
                // starts at 4 * 21338.71, cut to frame 85354.
                rig.at(noteOn(static_cast<int>(4 * bar * beat), pitch - 60, 0.85f));
                // Released 0.2 beat (about 4268 frames) before the next bar, so a pitch shared by
                // neighbouring chords, such as 60 in the first three, ends before it starts again.
                rig.at(noteOff(static_cast<int>((4 * bar + 3.8) * beat), pitch - 60));
            }
        // 16 beats round to 341419 frames, about 7.74 seconds; whatever still rings at that point
        // is cut off.
        rig.render(static_cast<int>(std::lround(16 * beat)));
        return fromRig(rig, kRate);
    }();
    return sample;
}

void BM_MapFourBarLoop(benchmark::State& state)
{
    // Opened ahead of the timed loop, so the figures leave out the cost of loading the model.
    auto model = jorv::harmony::NoteModel::create(1);
    if (!model) {
        state.SkipWithError("the note model did not open");
        return;
    }
    jorv::harmony::MapInfo info;
    info.path = "/packs/House/Deep Keys 124 Am.wav";
    info.name = "Deep Keys 124 Am.wav";
    info.instrument = "chords";
    info.sampleKind = "Loop";
    // Fetched before the loop, so the first call's synth render isn't timed either.
    const jorv::SampleData& sample = houseLoop();
    // Stays false for the whole run, so no iteration is asked to stop early.
    std::atomic<bool> cancel {false};
    for (auto _ : state) {
        auto out = jorv::harmony::mapSample(sample, info, {}, *model, nullptr, jorv::harmony::CalcSettings {}, cancel);
        if (!out.map)
            state.SkipWithError("no map");
        benchmark::DoNotOptimize(out);
    }
    jorv::bench::reportRealtimeRatio(state, sample.frames, sample.sampleRate);
}
BENCHMARK(BM_MapFourBarLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrooveFourBarLoop(benchmark::State& state)
{
    const jorv::test::DrumLoop loop = jorv::test::swungLoop(kBpm, 4, 62.0);
    jorv::SampleData sample;
    sample.left = loop.audio.channels[0];
    sample.right = loop.audio.channels[1];
    sample.frames = static_cast<std::int32_t>(sample.left.size());
    sample.sampleRate = static_cast<float>(loop.audio.sampleRate);
    jorv::groove::GrooveInput input;
    // The same tempo the loop was built with, so the analysis is given a correct one.
    input.statedBpm = kBpm;
    for (auto _ : state) {
        auto groove = jorv::groove::analyzeGroove(sample, input, nullptr);
        benchmark::DoNotOptimize(groove);
    }
    jorv::bench::reportRealtimeRatio(state, sample.frames, sample.sampleRate);
}
BENCHMARK(BM_GrooveFourBarLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FxShapeRiser(benchmark::State& state)
{
    using namespace jorv::synth;
    using namespace jorv::synth::test;
    SynthRig rig(false, 48000.0);
    rig.set(O1Level, 0.0f);
    rig.set(NoiseLevel, 1.0f);
    rig.set(AmpAtt, 3000.0f);
    rig.set(AmpRel, 800.0f);
    rig.at(noteOn(0, 0, 1.0f));
    // The note ends at 3 s, just as the 3000 ms attack peaks; the 800 ms release then finishes at
    // 3.8 s, inside the 4 s render.
    rig.at(noteOff(3 * 48000, 0));
    rig.render(4 * 48000);
    const jorv::SampleData sample = fromRig(rig, 48000.0);
    for (auto _ : state) {
        auto shape = jorv::fx::analyzeFx(sample, jorv::fx::FxInput {}, nullptr);
        benchmark::DoNotOptimize(shape);
    }
    jorv::bench::reportRealtimeRatio(state, sample.frames, sample.sampleRate);
}
BENCHMARK(BM_FxShapeRiser)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
