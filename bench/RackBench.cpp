// Cost of one player's effect rack per audio block (48 kHz, 256 frames, stereo): each kind
// alone in a running slot, and all six slots full, after every slot has faded in.
#include "bench/RealtimeRatio.h"

#include "jorv/fx/RackDsp.h"
#include "jorv/fx/TunePool.h"
#include "jorv/state/fx/Rack.h"

#include <cmath>
#include <vector>

namespace {

using jorv::fx::Effect;

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586476925;

// Two seconds of a sung-like tone a third of a semitone sharp, so that the compressor works,
// the crusher and filters have something to chew and the corrector keeps correcting.
struct Source {
    std::vector<float> tone;
    std::vector<float> left, right;
    std::size_t at = 0;

    Source()
        : tone(static_cast<std::size_t>(2.0 * kRate))
        , left(kBlock)
        , right(kBlock)
    {
        double phase = 0.0;
        for (std::size_t n = 0; n < tone.size(); ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double pitch = 57.33 + 0.3 * std::sin(kTwoPi * 5.5 * t);
            phase += kTwoPi * 440.0 * std::exp2((pitch - 69.0) / 12.0) / kRate;
            tone[n]
                = static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase));
        }
    }

    // Copies the next block into left/right (the rack works in place).
    void next()
    {
        if (at + kBlock > tone.size())
            at = 0;
        std::copy(tone.begin() + static_cast<std::ptrdiff_t>(at),
            tone.begin() + static_cast<std::ptrdiff_t>(at + kBlock), left.begin());
        std::copy(left.begin(), left.end(), right.begin());
        at += kBlock;
    }
};

struct Bench {
    jorv::fx::Rack rack;
    jorv::fx::RackDsp dsp;
    jorv::fx::TunePool pool;
    Source source;

    explicit Bench(std::initializer_list<Effect> kinds)
    {
        dsp.prepare(kRate, kBlock);
        pool.prepare(kRate, kBlock, 0);
        int position = 0;
        for (const Effect kind : kinds) {
            rack.setKind(position, kind);
            // EQ8 works on every band; the others keep their defaults.
            if (kind == Effect::eq8)
                for (int b = 0; b < 8; ++b)
                    rack.at(position)->params[static_cast<std::size_t>(b)].set(b % 2 == 0 ? 4.0f : -3.0f);
            ++position;
        }
        for (int b = 0; b < 40; ++b) // past every fade
            block();
    }

    void block()
    {
        source.next();
        dsp.process(rack, source.left.data(), source.right.data(), kBlock, pool);
    }
};

void run(benchmark::State& state, std::initializer_list<Effect> kinds)
{
    Bench b(kinds);
    for (auto _ : state) {
        b.block();
        benchmark::DoNotOptimize(b.source.left.data());
        benchmark::DoNotOptimize(b.source.right.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}

// Arg: the kind (1 COMP ... 7 TUNE).
void BM_RackOneKind(benchmark::State& state)
{
    const auto kind = static_cast<Effect>(state.range(0));
    state.SetLabel(jorv::fx::nameOf(kind));
    run(state, {kind});
}
BENCHMARK(BM_RackOneKind)->DenseRange(1, 7);

void BM_RackSixSlotsFull(benchmark::State& state)
{
    state.SetLabel("COMP EQ8 FLANGER PHASER DOUBLER TUNE");
    run(state, {Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::doubler, Effect::tune});
}
BENCHMARK(BM_RackSixSlotsFull);

void BM_RackSixSlotsFullNoTune(benchmark::State& state)
{
    state.SetLabel("COMP EQ8 FLANGER PHASER CRUSHER DOUBLER");
    run(state, {Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::crusher, Effect::doubler});
}
BENCHMARK(BM_RackSixSlotsFullNoTune);

// What an empty rack costs every block.
void BM_RackEmpty(benchmark::State& state)
{
    run(state, {});
}
BENCHMARK(BM_RackEmpty);

} // namespace

BENCHMARK_MAIN();
