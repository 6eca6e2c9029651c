// A whole-song deck locked to a master 5 % faster than the song, on the program's own
// spectral stretcher: the cost of one block of a playing deck, and of one with its stems
// mixed in.
#include "bench/RealtimeRatio.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stems/StemSet.h"
#include "jorv/track/TrackDeck.h"
#include "jorv/state/track/DeckState.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Both channels get the same sum of two sines, which peaks at no more than 0.3 * 2 = 0.6.
std::shared_ptr<const jorv::SampleData> benchSong(int frames)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.resize(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        s->left[static_cast<std::size_t>(k)] = 0.3f * static_cast<float>(std::sin(0.031 * k) + std::sin(0.0021 * k));
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = 48000.0f;
    return s;
}

void BM_DeckPlaying(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool withStems = state.range(1) != 0;
    jorv::PlayerState player(0);
    jorv::Transport transport;
    transport.prepare(48000.0);
    transport.setBpm(126.0);
    jorv::track::TrackDeck deck;
    deck.prepare(48000.0, block);
    const auto song = benchSong(60 * 48000);
    // The song's 120 BPM against the transport's 126 gives the stretch ratio, 126 / 120 = 1.05.
    jorv::track::DeckState(player).load(song, {120.0, 0.0}, 0, 0.0);
    if (withStems) {
        auto set = std::make_shared<jorv::stems::StemSet>(song, false);
        // Scaled copies of the song give each of these stems a signal of its own level instead of
        // silence.
        for (int k = 0; k < set->frames; ++k) {
            const auto i = static_cast<std::size_t>(k);
            set->drumsL[i] = set->drumsR[i] = 0.1f * song->left[i];
            set->bassL[i] = set->bassR[i] = 0.2f * song->left[i];
            set->vocalsL[i] = set->vocalsR[i] = 0.3f * song->left[i];
        }
        // Chunks are marked ready only once their samples are written, and before the push: from
        // then on the deck may read the set, so nothing here writes to it again.
        for (int c = 0; c < set->chunks; ++c)
            set->markReady(c);
        player.stemSets.push(std::shared_ptr<const jorv::stems::StemSet>(set));
        player.stems.set(8 | 1); // music and drums: every stem is read
    }
    transport.setPlaying(true);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    jorv::VoiceEvent play;
    play.beat = 4.0;
    player.events.push(play);
    // Play into lock, then loop eight bars so that the song never runs out while timed.
    const auto run = [&](int frames) {
        // Whole blocks only: 48000 frames in blocks of 256 make 187 calls, and the last 128 frames
        // are dropped.
        for (int i = 0; i < frames / block; ++i) {
            transport.beginBlock();
            deck.process(player, transport, left.data(), right.data(), block, true);
            transport.advance(block);
        }
    };
    // Four seconds at 126 BPM are 8.4 beats, well past the play event's beat 4.
    run(48000 * 4);
    jorv::track::DeckCommand loop;
    loop.kind = jorv::track::DeckCommand::kLoopIn;
    loop.value = 8.0;
    player.deckCommands.push(loop);
    // Gives the deck time to take up the loop before timing starts. Without a loop, 60 s of song
    // at 1.05 would last about 57 s of output, some 10,700 blocks of 256, which the timed
    // iterations can exceed.
    run(48000);
    for (auto _ : state) {
        transport.beginBlock();
        deck.process(player, transport, left.data(), right.data(), block, true);
        transport.advance(block);
        benchmark::DoNotOptimize(left.data());
    }
    jorv::bench::reportRealtimeRatio(state, block, 48000.0);
    const jorv::track::DeckView view = player.deck.view.read();
    // Read after timing, these counters show whether the measured deck was in phase and looping.
    state.counters["phase"] = view.phase;
    state.counters["looping"] = view.loopShown ? 1 : 0;
}
// Arguments are block size and stems; 64 frames leave 1.33 ms per block, against 5.33 ms for 256.
BENCHMARK(BM_DeckPlaying)->Args({256, 0})->Args({256, 1})->Args({64, 0});

} // namespace

BENCHMARK_MAIN();
