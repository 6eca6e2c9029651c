// Cost of the clock queries and ring hand-offs that the audio thread makes many times per
// block: a tempo query behind the map's read check, with the usual one segment and with a
// full map of 512, the block's beat crossings, and one event or object through a ring.
#include "jorv/state/engine/MpscRing.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/state/engine/VoiceEvent.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<jorv::Transport> transportWithSegments(int segments)
{
    auto t = std::make_unique<jorv::Transport>();
    t->prepare(48000.0);
    t->setPlaying(true);
    t->beginBlock();
    for (int i = 1; i < segments; ++i) {
        t->advance(512);
        t->setBpm(i % 2 ? 121.0 : 120.0);
        t->beginBlock();
    }
    return t;
}

void BM_BeatAt(benchmark::State& state)
{
    auto t = transportWithSegments(static_cast<int>(state.range(0)));
    std::int64_t frame = 0; // early frames walk the whole map
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->beatAt(frame));
        frame = (frame + 97) & 0xffff;
    }
}
BENCHMARK(BM_BeatAt)->Arg(1)->Arg(512);

void BM_GridCrossings(benchmark::State& state)
{
    auto t = transportWithSegments(1);
    jorv::GridEvent events[32];
    std::int64_t start = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->gridCrossings(start, 256, events, 32));
        start += 256;
    }
}
BENCHMARK(BM_GridCrossings);

void BM_EventRingPushPop(benchmark::State& state)
{
    jorv::MpscRing<jorv::VoiceEvent, 64> ring;
    jorv::VoiceEvent e, out;
    for (auto _ : state) {
        ring.push(e);
        ring.pop(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EventRingPushPop);

void BM_SampleRingPushPop(benchmark::State& state)
{
    jorv::SpscRing<std::shared_ptr<const int>, 4> ring;
    auto item = std::make_shared<const int>(1);
    for (auto _ : state) {
        ring.push(std::move(item));
        ring.pop(item);
        benchmark::DoNotOptimize(item.get());
    }
}
BENCHMARK(BM_SampleRingPushPop);

} // namespace

BENCHMARK_MAIN();
