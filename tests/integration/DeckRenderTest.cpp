/*
 * Checks what a deck puts out under unusual conditions: a song that ends early, a song without a
 * rate, a stretcher that yields nothing, stems that become ready late, and stretchers served by
 * the pool. The DeckRig tests read the deck's own samples, where a ramp value names the song frame
 * and 0.25 means drums. The DeckHost tests read the engine's count of dropped blocks and the heap
 * counts. Songs, stem sets and events are queued and taken in later blocks, so the tests step
 * before they look at the deck.
 */
#include "tests/integration/DeckHost.h"

#include "jorv/stems/StemSet.h"
#include "jorv/stretch/StretchPool.h"

#include <gtest/gtest.h>

namespace jorv::test {
namespace {

using track::DeckCommand;
using track::TrackDeck;

constexpr auto kB = static_cast<std::int64_t>(kBeat);

TEST(DeckRender, ALanePastTheSongsEndIsSilentButStillSounds)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(static_cast<int>(3 * kB))));
    r.startTransport();
    r.play(0.0);
    r.runUntil(6 * kB);
    EXPECT_EQ(r.heard(3 * kB - 2 * r.block), static_cast<double>(3 * kB - 2 * r.block));
    // The transport runs three beats beyond the song, so this covers the whole silent stretch up
    // to the last rendered block.
    EXPECT_EQ(r.firstSoundAt(3 * kB), -1);
    EXPECT_TRUE(r.deck.isSounding());
    EXPECT_EQ(r.view().phase, 4);
    EXPECT_EQ(r.deck.droppedBlocks(), 0) << "running off the end is not a dropout";
}

TEST(DeckRender, ASongWithoutARatePlaysAtTheDeviceRateWithATenMillisecondSeam)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(20 * 48000, 0.0f)));
    // The deck takes the load while processing a block, so its rate and fade can be read only
    // after this step.
    r.step();
    EXPECT_EQ(r.deck.trackRate, kRate);
    // Ten milliseconds at 48000 frames per second.
    EXPECT_EQ(r.deck.seamFade, 480.0);
    r.startTransport();
    r.play(0.0);
    r.runUntil(2 * kB);
    EXPECT_EQ(r.heard(kB), static_cast<double>(kB));
}

TEST(DeckRender, AStretcherThatTakesNothingGivesSilenceAndCountsAsDroppedBlocks)
{
    DeckHost h;
    h.deck().factory = stallStretchers;
    ASSERT_TRUE(h.loadSong(clickSong(20 * 48000)));
    h.startTransport();
    h.play(0.0);
    h.run(200);
    EXPECT_EQ(h.firstSoundAt(), -1);
    EXPECT_TRUE(h.deck().isSounding());
    const std::int64_t dropped = h.engine->droppedBlocks();
    // A block counts at most once, so 200 blocks bound the count from above; the lower bound
    // leaves room for blocks at the start that do not count.
    EXPECT_GT(dropped, 150);
    EXPECT_LE(dropped, 200);
    h.stopEvent();
    // Five blocks let the stop take effect before the count is read; from then on it must stand
    // still.
    h.run(5);
    const std::int64_t after = h.engine->droppedBlocks();
    h.run(20);
    EXPECT_EQ(h.engine->droppedBlocks(), after) << "a stopped deck drops nothing";
}

// A stem set of the song whose drums are a constant 0.25 and whose other stems are silent.
std::shared_ptr<stems::StemSet> drumsOf(const SamplePtr& song)
{
    auto set = std::make_shared<stems::StemSet>(song, false);
    for (int k = 0; k < set->frames; ++k) {
        // The ramp would reach 0.25 only at song frame 4194303, and the longest song here has
        // 1440000 frames, so this level cannot be mistaken for the song.
        set->drumsL[static_cast<std::size_t>(k)] = set->drumsR[static_cast<std::size_t>(k)] = 0.25f;
        set->bassL[static_cast<std::size_t>(k)] = set->bassR[static_cast<std::size_t>(k)] = 0.0f;
        set->vocalsL[static_cast<std::size_t>(k)] = set->vocalsR[static_cast<std::size_t>(k)] = 0.0f;
    }
    return set;
}

TEST(DeckRender, AStemChoicePlaysTheWholeSongUntilItsChunksAreReadyThenRampsIn)
{
    DeckRig r;
    const SamplePtr song = rampSong(12 * 48000);
    ASSERT_TRUE(r.loadSong(song));
    const auto set = drumsOf(song);
    ASSERT_TRUE(r.player.stemSets.push(std::shared_ptr<const stems::StemSet>(set)));
    r.startTransport();
    r.play(0.0);
    r.runUntil(2 * kB);
    ASSERT_EQ(r.deck.activeStems.get(), set.get());
    // The deck publishes its song position in the set; the tolerance is two blocks, 512 frames.
    EXPECT_NEAR(set->want[0].load(), 2 * kB, 2 * r.block) << "where the deck plays now";
    EXPECT_EQ(set->want[1].load(), -1);

    r.player.stems.set(1); // drums alone, while nothing is separated yet
    r.runUntil(3 * kB);
    EXPECT_FALSE(r.deck.entry.pending) << "a stem entry needs the song's stems";
    EXPECT_EQ(r.heard(3 * kB - 300), static_cast<double>(3 * kB - 300)) << "still the whole song";
    EXPECT_EQ(r.player.deck.stemState.get(), 0);

    // The choice made a beat ago has been waiting for this: the deck takes it up without being
    // asked again.
    set->markReady(0);
    const std::int64_t ready = r.transport.position.load();
    r.run(200);
    EXPECT_EQ(r.player.deck.stemState.get(), 1);
    const std::int64_t now = r.transport.position.load();
    EXPECT_FLOAT_EQ(r.sampleAt(now - 1), 0.25f);
    // The choice ramps in over 5 ms: no jump from the song to the drums.
    int between = 0;
    for (std::int64_t f = ready; f < now; ++f) {
        const float v = r.sampleAt(f);
        // The song started on beat 0, so transport frame f would carry song frame f if the whole
        // song were playing.
        const auto whole = static_cast<float>((f + 1) / kRampScale);
        between += std::fabs(v - whole) > 1e-6f && std::fabs(v - 0.25f) > 1e-6f;
    }
    // Counts frames that are neither pure song nor pure drums. 5 ms at 48 kHz is 240 frames, and
    // the bounds allow 40 either way; a hard switch would count none.
    EXPECT_GT(between, 200);
    EXPECT_LT(between, 280);

    // On a locked deck at the song's own speed a new choice is an entry of its own.
    r.player.stems.set(0);
    r.step();
    EXPECT_TRUE(r.deck.entry.armed);
    EXPECT_EQ(r.deck.entry.kind, TrackDeck::kStems);
    r.run(20);
    EXPECT_EQ(r.player.deck.stemState.get(), 0);
    const std::int64_t later = r.transport.position.load() - 5;
    EXPECT_EQ(r.heard(later), static_cast<double>(later));
}

TEST(DeckRender, ADeckServedByThePoolNeverTouchesTheHeapOnTheAudioThread)
{
    DeckHost h;
    // Without a factory the deck depends on the pool for its stretchers.
    h.deck().factory = nullptr;
    StretchPool pool;
    pool.watch(h.ps());
    const SamplePtr song = rampSong(30 * 48000);
    const auto set = drumsOf(song);
    set->markReady(0);
    ASSERT_TRUE(h.ps().stemSets.push(std::shared_ptr<const stems::StemSet>(set)));
    ASSERT_TRUE(h.loadSong(song));
    const auto serve = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            // Polling on the test's own thread between blocks keeps the pool's work outside the
            // step and the order of events the same in each run.
            pool.pollOnce();
            h.step();
        }
    };
    serve(4);
    h.startTransport();
    h.realtime = true;
    h.play(0.0);
    serve(200);
    EXPECT_EQ(h.view().phase, 4);
    h.quantize(2);
    h.send(DeckCommand::kJumpBar, 3);
    serve(100);
    h.send(DeckCommand::kLoopIn, 0, 1.0);
    serve(100);
    h.ps().stems.set(1);
    serve(100);
    h.send(DeckCommand::kLoopExit);
    h.send(DeckCommand::kJumpBars, -1);
    serve(100);
    // The song is at 120 BPM, so from here it has to be stretched by 131 / 120.
    h.transport.setBpm(131.0);
    serve(300);
    h.send(DeckCommand::kCuePress);
    serve(50);
    // Turns a bar number into a beat: if the next bar line is bar 10, the start is for bar 12,
    // beat 48, and so still ahead when the event is taken.
    h.play(4.0 * static_cast<double>(h.transport.barAtOrAfter(h.transport.position.load()) + 2));
    serve(300);
    h.send(DeckCommand::kUnload);
    serve(20);
    EXPECT_FALSE(h.deck().hasSong());
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_EQ(h.engine->droppedBlocks(), 0);
}

} // namespace
} // namespace jorv::test
