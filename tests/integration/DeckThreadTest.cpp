// The deck on an audio thread of its own while the message thread loads songs, sends
// commands and reads the published record, and the stretch pool serves stretchers.
#include "tests/integration/DeckHost.h"

#include "jorv/stems/StemSet.h"
#include "jorv/stretch/StretchPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace jorv::test {
namespace {

using track::DeckCommand;

TEST(DeckThreads, TheDeckPlaysOnWhileTheInterfaceAndThePoolWorkBesideIt)
{
    DeckHost h;
    // The number of blocks depends on thread timing and no test below reads the sound, so no
    // output is kept.
    h.keepHistory = false;
    h.deck().factory = nullptr;
    StretchPool pool;
    pool.watch(h.ps());
    pool.start(48000);

    const SamplePtr songs[] = {rampSong(10 * 48000), clickSong(8 * 48000)};
    // No chunk of this set is ever marked ready, so choosing drums below exercises a deck whose
    // stems have not arrived.
    const auto stems = std::make_shared<stems::StemSet>(songs[0], false);
    ASSERT_TRUE(h.loadSong(songs[0]));
    h.transport.setPlaying(true);

    std::atomic<bool> done {false};
    std::atomic<int> blocks {0};
    // From here to the join only EXPECT is used: an ASSERT would return early and destroy a
    // joinable thread, which ends the program.
    std::thread audio([&] {
        while (!done.load(std::memory_order_relaxed)) {
            h.step();
            blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    // Waits by blocks rather than by time, so a slow machine still gets its work done. The block
    // under way counts, so n promises only n - 1 full ones.
    const auto waitBlocks = [&](int n) {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    track::DeckState deck(h.ps());
    const auto command = [&](std::uint8_t kind, std::int32_t bar = 0, double value = 0.0) {
        DeckCommand c;
        c.kind = kind;
        c.bar = bar;
        c.value = value;
        c.quantize = 2;
        // Sent again until accepted, which relies on the audio thread still running; after the
        // join this could spin forever.
        while (!deck.command(c))
            std::this_thread::yield();
    };
    const auto play = [&] {
        VoiceEvent e;
        e.kind = VoiceEvent::kStart;
        // Four beats of lead keep the start in the future while the audio thread moves on.
        e.beat = h.transport.beatAt(h.transport.position.load()) + 4.0;
        h.ps().events.push(e);
    };
    // Releases on this thread the loads and stem sets that the deck has handed back.
    const auto drain = [&] {
        std::unique_ptr<track::DeckLoad> load;
        while (h.ps().deckLoadRetire.pop(load))
            load.reset();
        std::shared_ptr<const stems::StemSet> set;
        while (h.ps().stemRetire.pop(set))
            set.reset();
    };

    waitBlocks(4);
    h.ps().stemSets.push(std::shared_ptr<const stems::StemSet>(stems));
    play();
    int readsWithSong = 0;
    for (int round = 0; round < 6; ++round) {
        command(DeckCommand::kQuantize);
        command(DeckCommand::kJumpBar, 1 + round % 3);
        waitBlocks(60);
        command(DeckCommand::kLoopIn, 0, 0.5);
        h.ps().stems.set(round % 2 == 0 ? 1 : 0);
        waitBlocks(60);
        command(DeckCommand::kLoopExit);
        if (round == 2) {
            // Replaces the song under a running deck; the wait lets the load be taken before the
            // new start.
            deck.load(songs[1], {120.0, 0.0}, 0, 0.0);
            waitBlocks(40);
            play();
        }
        if (round == 4)
            h.transport.setBpm(128.0);
        const track::DeckView v = deck.view();
        readsWithSong += v.hasSong ? 1 : 0;
        EXPECT_TRUE(std::isfinite(v.positionSec));
        drain();
    }
    command(DeckCommand::kUnload);
    // The unload needs blocks to take effect, so the audio thread must not be stopped before this
    // wait.
    waitBlocks(40);
    done = true;
    audio.join();
    pool.stop();
    // Runs after the join to collect what the unload handed back last.
    drain();

    EXPECT_GT(readsWithSong, 0);
    EXPECT_FALSE(deck.view().hasSong);
    EXPECT_EQ(h.ps().deck.hasSong.get(), 0);
}

} // namespace
} // namespace jorv::test
