// What the wavetable synth costs on the audio thread: blocks of 256 frames at 48 kHz with
// notes held, per voice-frame and as a share of real time.
//   INIT             the default sound, one mono note
//   SUPERSAW         the factory preset, eight poly notes (4 + 4 unison voices each)
//   MonoUnison       one mono note, 7 unison voices on both oscillators, drive and chorus
//   TwentyFourPlayers 24 SUPERSAW players of eight notes each, rendered one after another
#include "bench/RealtimeRatio.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthEngine.h"
#include "jorv/synth/SynthPatch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace jorv::synth;

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

struct Player {
    std::unique_ptr<jorv::PlayerState> state = std::make_unique<jorv::PlayerState>();
    SynthEngine synth;
};

// Players with the given patch, each holding `notes` notes after a second of warm-up.
struct Scene {
    std::unique_ptr<jorv::Transport> transport = std::make_unique<jorv::Transport>();
    std::vector<std::unique_ptr<Player>> players;
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    int voices = 0;

    Scene(const char* preset, int playerCount, int notes, void (*tweak)(jorv::PlayerState&) = nullptr)
    {
        transport->prepare(kRate);
        transport->setPlaying(true);
        const SynthPatch patch = parsePatch(factoryPreset(preset)->text);
        for (int p = 0; p < playerCount; ++p) {
            auto player = std::make_unique<Player>();
            applyPatch(*player->state, patch, true, true);
            if (tweak != nullptr)
                tweak(*player->state);
            player->synth.prepare(kRate, kBlock, Wavetables::shared());
            players.push_back(std::move(player));
        }
        std::vector<SynthEvent> events;
        for (int k = 0; k < notes; ++k)
            events.push_back({k, NoteOn, -12 + 5 * k, 0.8f, false});
        render(events.data(), static_cast<int>(events.size()));
        for (int b = 0; b < static_cast<int>(kRate) / kBlock; ++b)
            render(nullptr, 0);
        for (const auto& player : players)
            for (const SynthVoice& v : player->synth.voices)
                voices += v.active() ? 1 : 0;
    }

    void render(const SynthEvent* events, int count)
    {
        transport->beginBlock();
        for (const auto& player : players) {
            player->synth.process(*player->state, *transport, events, count, left.data(), right.data(), kBlock);
            benchmark::DoNotOptimize(left.data());
        }
        transport->advance(kBlock);
    }
};

void report(benchmark::State& state, const Scene& scene)
{
    // Seconds per voice-frame, scaled so that the counter reads in nanoseconds.
    state.counters["ns_per_voice_frame"] = benchmark::Counter(static_cast<double>(scene.voices) * kBlock * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["voices"] = scene.voices;
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

void run(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
        scene.render(nullptr, 0);
    report(state, scene);
}

void BM_SynthInit(benchmark::State& state)
{
    Scene scene("INIT", 1, 1);
    run(state, scene);
}
BENCHMARK(BM_SynthInit);

void BM_SynthSupersaw8(benchmark::State& state)
{
    Scene scene("SUPERSAW", 1, 8);
    run(state, scene);
}
BENCHMARK(BM_SynthSupersaw8);

void BM_SynthMonoUnison(benchmark::State& state)
{
    Scene scene("INIT", 1, 1, [](jorv::PlayerState& s) {
        s.poly.set(false);
        s.synth.drive(O1Unison, 7.0f);
        s.synth.drive(O2Unison, 7.0f);
        s.synth.drive(O2Level, 0.7f);
        s.synth.drive(O2Oct, -1.0f);
        s.synth.drive(FltDrive, 0.6f); // routed from macro 8: moves the macro
        s.synth.drive(FxChorus, 0.5f);
        s.synth.drive(FltCutoff, 3000.0f);
        s.synth.requestSnap();
    });
    run(state, scene);
}
BENCHMARK(BM_SynthMonoUnison);

void BM_SynthTwentyFourPlayers(benchmark::State& state)
{
    Scene scene("SUPERSAW", 24, 8);
    run(state, scene);
}
BENCHMARK(BM_SynthTwentyFourPlayers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
