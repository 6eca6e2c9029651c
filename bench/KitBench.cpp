// What the drum kit costs on the audio thread: blocks of 256 frames at 48 kHz in which every
// one of the eight pads is hit twice, so that each pad keeps two or three voices busy
// (a new one and the cross-fading old ones).
//   Plain         pitch 0: four-point reads
//   PitchedUp     pitch +7: band-limited reads
//   Driven        pitch 0, every pad's drive at 0.5
//   PitchStep     steps of exactly 1, 1.84 and 4 source frames per output frame
//   TwentyFour    24 kits as Plain, one after another
#include "bench/RealtimeRatio.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/sources/KitEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using jorv::synth::SynthEvent;

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

std::shared_ptr<const jorv::SampleData> noise(int frames, std::uint32_t seed, float rate)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.resize(static_cast<std::size_t>(frames));
    s->right.resize(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const float v = (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f)
            * std::exp(-static_cast<float>(k) / 20000.0f);
        s->left[static_cast<std::size_t>(k)] = v;
        s->right[static_cast<std::size_t>(k)] = 0.9f * v;
    }
    s->frames = frames;
    s->sampleRate = rate;
    return s;
}

struct Player {
    std::unique_ptr<jorv::PlayerState> state = std::make_unique<jorv::PlayerState>();
    jorv::KitEngine kit;
};

struct Scene {
    std::unique_ptr<jorv::Transport> transport = std::make_unique<jorv::Transport>();
    std::vector<std::unique_ptr<Player>> players;
    std::vector<float> mainL = std::vector<float>(kBlock), mainR = std::vector<float>(kBlock);
    std::vector<float> apartL = std::vector<float>(kBlock), apartR = std::vector<float>(kBlock);
    std::vector<float> kickL = std::vector<float>(kBlock), kickR = std::vector<float>(kBlock);
    std::vector<SynthEvent> events;

    Scene(int playerCount, float pitch, float drive, float sampleRate = 44100.0f)
    {
        transport->prepare(kRate);
        auto set = std::make_shared<jorv::KitSet>();
        for (int p = 0; p < 8; ++p)
            set->pads[static_cast<std::size_t>(p)] = noise(96000, 17u + static_cast<std::uint32_t>(p), sampleRate);
        for (int i = 0; i < playerCount; ++i) {
            auto player = std::make_unique<Player>();
            player->state->mode.set(static_cast<std::int32_t>(jorv::PlayMode::Kit));
            player->state->pitchSemitones.reset(pitch);
            for (auto& d : player->state->kit.padDrive)
                d.reset(drive);
            jorv::readyKitStore(player->state->kit);
            player->state->kit.kitInbox.push(std::shared_ptr<const jorv::KitSet>(set));
            player->kit.prepare(kRate);
            players.push_back(std::move(player));
        }
        for (int p = 0; p < 8; ++p) {
            events.push_back({p * 3, jorv::synth::NoteOn, p, 0.8f, false});
            events.push_back({128 + p * 3, jorv::synth::NoteOn, p, 0.7f, false});
        }
        for (int b = 0; b < 20; ++b)
            render();
    }

    void render()
    {
        for (const auto& player : players) {
            player->kit.syncKit(*player->state);
            player->kit.process(*player->state, *transport, kRate, events.data(), static_cast<int>(events.size()),
                mainL.data(), mainR.data(), kickL.data(), kickR.data(), kBlock, apartL.data(), apartR.data(), nullptr);
            benchmark::DoNotOptimize(mainL.data());
            // Stand in for the message thread's poll: finished samples leave the ring.
            std::shared_ptr<const jorv::SampleData> s;
            while (player->state->sampleRetire.pop(s))
                s.reset();
        }
    }
};

void run(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
        scene.render();
    state.counters["ns_per_pad_frame"]
        = benchmark::Counter(static_cast<double>(scene.players.size()) * 8.0 * kBlock * 1e-9,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

void BM_KitPlain(benchmark::State& state)
{
    Scene scene(1, 0.0f, 0.0f);
    run(state, scene);
}
BENCHMARK(BM_KitPlain);

void BM_KitPitchedUp(benchmark::State& state)
{
    Scene scene(1, 7.0f, 0.0f);
    run(state, scene);
}
BENCHMARK(BM_KitPitchedUp);

void BM_KitDriven(benchmark::State& state)
{
    Scene scene(1, 0.0f, 0.5f);
    run(state, scene);
}
BENCHMARK(BM_KitDriven);

// Pads read at exactly 1, 1.84 and 4 source frames per output frame (samples at the
// engine's rate): the step sizes on either side of the band-limited threshold.
void BM_KitPitchStep(benchmark::State& state)
{
    const double step = static_cast<double>(state.range(0)) / 100.0;
    Scene scene(1, static_cast<float>(12.0 * std::log2(step)), 0.0f, static_cast<float>(kRate));
    run(state, scene);
}
BENCHMARK(BM_KitPitchStep)->Arg(100)->Arg(184)->Arg(400);

void BM_KitTwentyFour(benchmark::State& state)
{
    Scene scene(24, 0.0f, 0.0f);
    run(state, scene);
}
BENCHMARK(BM_KitTwentyFour)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
