// The audio host's device callback while a typical small session rests: eight loaded players
// (kick, snare and hat one-shots with patterns, four loops, two of them stretched to the
// tempo, and a polyphonic pad synth), the transport stopped, the engine resting (the master
// chain skipped), the device's two inputs routed to every player as the program routes them
// by default. What is left of a block then is the bookkeeping the rest has not cut.
//
// Wall-clock times of such blocks say little on a busy machine; count their instructions
// instead (the host's callback, then the engine's block alone):
//   BLOCK_FUNCTION='jorv::AudioHost::audioDeviceIOCallbackWithContext(float const* const*, int, float* const*,
//     int, int, juce::AudioIODeviceCallbackContext const&)' scripts/block-instructions.sh 375
//     build/bench/jorv_bench_rest
//   scripts/block-instructions.sh 375 build/bench/jorv_bench_rest
//
// BM_HostRestCold runs every block after walking a buffer larger than the caches, as the
// real program's block finds them after the other threads ran; the lines of state a resting
// block touches (every one a miss) show under a cache simulator:
//   JORV_BENCH_COLD_MB=8 valgrind --tool=callgrind --cache-sim=yes --LL=2097152,16,64
//     --collect-atstart=no --zero-before='benchmark::State::StartKeepRunning()'
//     --toggle-collect='jorv::AudioHost::audioDeviceIOCallbackWithContext(float const* const*, int,
//     float* const*, int, int, juce::AudioIODeviceCallbackContext const&)'
//     build/bench/jorv_bench_rest --benchmark_filter=Cold
//
// "us_mean" and "us_p99" are microseconds per block.
#include "BlockTimes.h"

#include "app/tests/HostFixtures.h"
#include "app/tests/TestHome.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/engine/SessionData.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr double kBpm = 124.0;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kColdBytes = std::size_t {64} << 20; // beyond any last-level cache here

std::shared_ptr<const jorv::SampleData> sound(double seconds, const std::function<float(double)>& voice)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->frames = static_cast<int>(seconds * kRate);
    s->sampleRate = static_cast<float>(kRate);
    s->left.resize(static_cast<std::size_t>(s->frames));
    for (int k = 0; k < s->frames; ++k)
        s->left[static_cast<std::size_t>(k)] = voice(k / kRate);
    s->right = s->left;
    return s;
}

float tone(double t, double hz, double decay)
{
    return static_cast<float>(0.5 * std::exp(-t * decay) * std::sin(2.0 * kPi * hz * t));
}

// The session: the players' modes, patterns and stretch settings, and the sounds they hold.
void loadSession(jorv::AudioHost& host)
{
    using Player = jorv::SessionData::Player;
    jorv::SessionData s;
    s.bpm = kBpm;
    s.players.resize(jorv::SessionData::kPlayerSlots);
    const auto drum = [&](int slot, std::initializer_list<double> at) {
        Player& p = s.players[static_cast<std::size_t>(slot)];
        p.playMode = 1;
        for (const double beat : at)
            p.notes.push_back({beat, 0.2, 0, 0.8f});
        p.seqLengthBarsX100 = 100;
    };
    drum(0, {0.0, 1.0, 2.0, 3.0});
    drum(1, {1.0, 3.0});
    drum(2, {0.5, 1.5, 2.5, 3.5});
    for (const int slot : {4, 6}) {
        Player& p = s.players[static_cast<std::size_t>(slot)];
        p.pitchMode = false;
        p.sampleBpm = 120.0f;
        p.bpmManual = true;
    }
    Player& pad = s.players[7];
    pad.playMode = 3;
    pad.poly = true;
    const jorv::synth::FactoryPreset* padSound = jorv::synth::factoryPreset("PAD");
    pad.synth
        = jorv::synth::parsePatch(padSound != nullptr ? padSound->text : jorv::synth::factoryPresets().front().text);
    pad.synth.poly = true;
    pad.notes = {{0.0, 3.5, -12, 0.6f}, {0.0, 3.5, -5, 0.6f}, {0.0, 3.5, 0, 0.6f}, {4.0, 3.5, -9, 0.6f},
        {4.0, 3.5, -2, 0.6f}, {4.0, 3.5, 3, 0.6f}};
    pad.seqLengthBarsX100 = 200;
    jorv::applySession(s, host.engine, host.transport);

    const double beat = 60.0 / kBpm;
    const std::shared_ptr<const jorv::SampleData> sounds[] = {
        sound(0.4, [](double t) { return tone(t, 55.0 + 80.0 * std::exp(-t * 30.0), 9.0); }),
        sound(0.3, [](double t) { return tone(t, 190.0, 14.0) + 0.1f * static_cast<float>(std::sin(9000.0 * t * t)); }),
        sound(
            0.1, [](double t) { return 0.3f * static_cast<float>(std::sin(31000.0 * t * t)) * std::exp(-t * 40.0f); }),
        sound(8 * beat, [](double t) { return tone(std::fmod(t, 0.5), 70.0, 8.0); }),
        sound(8 * 0.5, [](double t) { return 0.2f * static_cast<float>(std::sin(2.0 * kPi * 261.6 * t)); }),
        sound(8 * beat, [](double t) { return tone(std::fmod(t, 0.25), 180.0, 20.0); }),
        sound(8 * 0.5, [](double t) { return 0.3f * static_cast<float>(std::sin(2.0 * kPi * 55.0 * t)); }),
    };
    for (int slot = 0; slot < 7; ++slot)
        host.engine.players[static_cast<std::size_t>(slot)]->samples.push(sounds[slot]);
}

// Between two blocks of the real program the other threads run and the caches forget the
// block's state; `cold` runs every block after walking a buffer larger than the caches, so
// what a block costs then shows: every line of state it touches is a miss.
void hostRest(benchmark::State& state, bool cold)
{
    // The log and anything kept at the end stay in a home of the benchmark's own.
    jorv::test::ScopedHome home;
    ::unsetenv("XDG_RUNTIME_DIR");
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::FakeHost h(jorv::test::FakeSpec {kRate, kBlock, 2, 2, 0, 0});
    jorv::AudioHost& host = *h.host;
    host.inputMatrix.setDeviceInputCount(2); // as the main window does for the opened device
    loadSession(host);
    jorv::test::Buffers buffers(2, 2, kBlock);
    // The samples adopted, the chain rung out and held below the floor until the rest.
    for (int k = 0; k < 2000 && !host.engine.resting; ++k)
        buffers.run(host, kBlock);
    if (!host.engine.resting) {
        state.SkipWithError("the engine did not come to rest");
        return;
    }

    // JORV_BENCH_COLD_MB sets the walk's size (under a cache simulator, a few times its last level).
    const char* mb = std::getenv("JORV_BENCH_COLD_MB");
    const std::size_t coldBytes = mb != nullptr && std::atoi(mb) > 0 ? static_cast<std::size_t>(std::atoi(mb)) << 20 : kColdBytes;
    std::vector<std::uint64_t> others(cold ? coldBytes / sizeof(std::uint64_t) : 0);
    std::uint64_t walked = 0;
    jorv::bench::BlockTimes times;
    for (auto _ : state) {
        for (std::size_t k = 0; k < others.size(); k += 8)
            walked += ++others[k];
        times.time([&] { buffers.run(host, kBlock); });
        benchmark::DoNotOptimize(buffers.out[0].data());
    }
    benchmark::DoNotOptimize(walked);
    int loaded = 0;
    for (const auto& c : host.engine.channels)
        loaded += c->voice.sample != nullptr ? 1 : 0;
    if (!host.engine.resting || loaded != 7)
        state.SkipWithError("the session did not rest with its samples loaded");
    times.report(state, kBlock, kRate);
}

void BM_HostRest(benchmark::State& state)
{
    hostRest(state, false);
}

void BM_HostRestCold(benchmark::State& state)
{
    hostRest(state, true);
}

// One run of a fixed length, so that the last 375 blocks counted are all resting blocks.
BENCHMARK(BM_HostRest)->Iterations(750)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostRestCold)->Iterations(750)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
