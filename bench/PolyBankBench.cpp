// What the poly bank and the pattern sequencer cost on the audio thread, in blocks of 256
// frames at 48 kHz, as a share of real time.
//   PolyLinear          eight voices up to three semitones up (linear interpolation)
//   PolyBandLimited     eight voices five semitones to three octaves up (band-limited reads)
//   PolySustainLoop     eight held voices looping a short sustain loop with a crossfade
//   SequencerDense      24 synth players' sequencers scanning a 64-note pattern each
#include "bench/RealtimeRatio.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/sources/PolyBank.h"
#include "jorv/sources/Sequencer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// 256 frames at 48 kHz last about 5.33 ms, so an rt_ratio of 0.01 stands for roughly 53
// microseconds of CPU time per block.
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

// Fills a stereo sample with repeatable noise: the generator starts from a fixed seed, so every
// run reads the same data.
std::shared_ptr<const jorv::SampleData> noise(int frames)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->frames = frames;
    s->left.resize(static_cast<std::size_t>(frames));
    std::uint32_t x = 12345;
    for (float& v : s->left) {
        x = x * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 and
        // subtracting 0.5 gives values from -0.5 up to, but not including, 0.5.
        v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    s->right = s->left;
    s->sampleRate = static_cast<float>(kRate);
    return s;
}

// Shared body of the three bank benchmarks: they differ only in the notes they start and in
// whether the sustain loop is set. The loop is set before the first noteOn.
void renderBank(benchmark::State& state, const std::vector<int>& notes, bool sustain)
{
    const int frames = 48000 * 30;
    auto sample = noise(frames);
    jorv::PolyBank bank;
    if (sustain) {
        // The loop spans 4800 frames, 0.1 s at 48 kHz, and the crossfade of 480 is a tenth of
        // that.
        bank.sustainStart = 4800;
        bank.sustainEnd = 9600;
        bank.sustainXfade = 480;
    }
    std::vector<float> l(kBlock), r(kBlock);
    const auto start = [&] {
        for (int note : notes)
            bank.noteOn(sample, note, 0, frames, false, 0.8f, false, 0);
    };
    start();
    int blocks = 0;
    for (auto _ : state) {
        bank.renderAdd(l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
        if (++blocks == 2000) { // before the fastest voice runs off its end
            blocks = 0;
            // The restart happens with the clock stopped, so its cost stays out of the per-block
            // time. The retired slots are emptied along with their count before the same notes
            // start again.
            state.PauseTiming();
            bank.silence();
            bank.retiredCount = 0;
            for (auto& p : bank.retired)
                p = nullptr;
            start();
            state.ResumeTiming();
        }
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

void PolyLinear(benchmark::State& state)
{
    renderBank(state, {-12, -7, -3, 0, 0, 1, 2, 3}, false);
}
BENCHMARK(PolyLinear);

// The lowest note is 4, just above PolyLinear's highest of 3, so the two note lists do not
// overlap.
void PolyBandLimited(benchmark::State& state)
{
    renderBank(state, {4, 7, 12, 12, 19, 24, 31, 36}, false);
}
BENCHMARK(PolyBandLimited);

// No note goes above 3, PolyLinear's top, so this case adds looping without the higher notes of
// PolyBandLimited.
void PolySustainLoop(benchmark::State& state)
{
    renderBank(state, {-5, -2, 0, 0, 2, 3, 3, 3}, true);
}
BENCHMARK(PolySustainLoop);

void SequencerDense(benchmark::State& state)
{
    constexpr int kPlayers = 24;
    auto transport = std::make_unique<jorv::Transport>();
    transport->prepare(kRate);
    transport->setPlaying(true);
    transport->beginBlock();
    auto pattern = std::make_shared<jorv::Pattern>();
    // Notes start every 0.25 beats and last 0.2, so none overlap; the last runs from 15.75 to
    // 15.95, inside the 16-beat length.
    for (int k = 0; k < 64; ++k)
        pattern->notes.push_back({k * 0.25, 0.2, k % 24, 0.9f});
    pattern->lengthBeats = 16.0;
    std::vector<std::unique_ptr<jorv::PlayerState>> players;
    std::vector<jorv::Sequencer> seqs(kPlayers);
    std::vector<double> origins(kPlayers, std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<jorv::PlayerState>(i));
        players.back()->mode.set(3);
        players.back()->playState.set(2);
        players.back()->patterns.push(pattern);
        origins[static_cast<std::size_t>(i)] = 0.0;
    }
    jorv::Sequencer::Hit hits[32];
    jorv::Sequencer::EndHit ends[32];
    for (auto _ : state) {
        // Read once per block, so all 24 players scan the same range; relaxed order is enough
        // because this same thread advances the position.
        const std::int64_t start = transport->position.load(std::memory_order_relaxed);
        for (int i = 0; i < kPlayers; ++i) {
            jorv::Sequencer& q = seqs[static_cast<std::size_t>(i)];
            jorv::PlayerState& s = *players[static_cast<std::size_t>(i)];
            q.syncPattern(s);
            q.flushRetired(s);
            // The results are only kept from being optimised away; hits and ends are scratch space
            // shared by every player, with their capacity of 32 passed along.
            benchmark::DoNotOptimize(
                q.notesStartingIn(*transport, s, start, kBlock, hits, 32, 0, {origins.data(), kPlayers}));
            benchmark::DoNotOptimize(q.noteEndsIn(*transport, s, start, kBlock, ends, 32));
        }
        transport->advance(kBlock);
    }
    // One iteration covers one block for all 24 players, so the ratio is their combined cost.
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(SequencerDense);

} // namespace

BENCHMARK_MAIN();
