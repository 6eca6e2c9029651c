/*
 * Checks how songs, stretchers and view records pass between a deck and the threads around it.
 * Songs arrive through a load ring, and replaced songs and stretchers leave through retire rings;
 * when those are full the deck keeps them in slots of its own and plays on. A sounding deck needs
 * one block to fade out before it can change or drop its song, so such tests step twice. The last
 * test reads the published view while another thread writes it.
 */
#include "tests/integration/DeckHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace jorv::test {
namespace {

using track::DeckCommand;
using track::DeckLoad;
using track::TrackDeck;

constexpr auto kB = static_cast<std::int64_t>(kBeat);

// A ramp below zero, so the sign of a sample tells the new song from the old one. Counting from k
// + 1 keeps frame 0 from being silent, which lets the first sound mark the exact entry.
SamplePtr negativeRamp(int frames)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = -static_cast<float>((k + 1) / kRampScale);
    return makeSample(x, {});
}

TEST(DeckHandoff, LoadingWhilePlayingFadesOutThenStartsTheNewSongOnTheNextBarAfterTheLead)
{
    DeckRig r;
    const SamplePtr first = rampSong(30 * 48000);
    ASSERT_TRUE(r.loadSong(first));
    r.startTransport();
    r.play(0.0);
    r.runUntil(5 * kB);
    ASSERT_EQ(r.view().phase, 4);

    ASSERT_TRUE(r.loadSong(negativeRamp(30 * 48000)));
    const std::int64_t at = r.transport.position.load();
    // This block holds the old song's whole fade, while the new one waits in parked; the swap
    // comes in the next block.
    r.step();
    EXPECT_EQ(r.deck.song, first.get()) << "the old song is still current while it fades";
    EXPECT_NE(r.deck.parked, nullptr);
    EXPECT_NEAR(
        r.sampleAt(at + r.deck.fade5 / 2), 0.5f * static_cast<float>((at + r.deck.fade5 / 2 + 1) / kRampScale), 2e-6f);
    EXPECT_EQ(r.sampleAt(at + r.deck.fade5), 0.0f);
    r.step();
    EXPECT_NE(r.deck.song, first.get());
    EXPECT_EQ(r.player.deckLoadRetire.size(), 1u);
    EXPECT_TRUE(r.view().playing);

    // Planned in that block for the next whole bar after its lead.
    const std::int64_t planned = at + r.block;
    // The earliest possible entry, rounded up to a multiple of four beats. The 1e-9 keeps a beat
    // already on a bar line from being pushed a whole bar on by rounding.
    const std::int64_t bar = static_cast<std::int64_t>(
        std::ceil(r.transport.beatAt(planned + r.deck.lead + r.block) / 4.0 - 1e-9) * 4.0 * kBeat);
    r.runUntil(bar + kB);
    // The search starts after the fade, or the old song's tail would count as the first sound.
    EXPECT_EQ(r.firstSoundAt(at + r.deck.fade5), bar) << "home bar 0 of the new song starts on the bar";
    EXPECT_EQ(r.sampleAt(bar), -static_cast<float>(1 / kRampScale));
    EXPECT_EQ(r.sampleAt(bar + 10), -static_cast<float>(11 / kRampScale));
}

TEST(DeckHandoff, TheLoadRingHoldsThreeSongsAndRefusesNullOrEmptyOnes)
{
    PlayerState p(0);
    track::DeckState deck(p);
    const SamplePtr song = rampSong(1000);
    // Refused songs take no slot: three loads still fit afterwards.
    EXPECT_FALSE(deck.load(nullptr, {120.0, 0.0}, 0, 0.0));
    EXPECT_FALSE(deck.load(makeSample({}, {}), {120.0, 0.0}, 0, 0.0));
    // No deck runs here to empty the ring, so it stays full after the third load. One slot is left
    // free to tell a full ring from an empty one.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(deck.load(song, {120.0, 0.0}, 0, 0.0)) << i;
    EXPECT_FALSE(deck.load(song, {120.0, 0.0}, 0, 0.0)) << "four slots hold three";
    EXPECT_FALSE(deck.load(song, {120.0, 0.0}, 0, 0.0));
}

TEST(DeckHandoff, UnloadFadesOutAndHandsTheSongBack)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000)));
    r.startTransport();
    r.play(0.0);
    r.runUntil(3 * kB);
    r.send(DeckCommand::kUnload);
    // The first step fades the song out, the second hands it and the stretchers back.
    r.step();
    r.step();
    EXPECT_FALSE(r.deck.hasSong());
    EXPECT_EQ(r.player.deck.hasSong.get(), 0);
    EXPECT_EQ(r.player.deckLoadRetire.size(), 1u);
    const track::DeckView v = r.view();
    EXPECT_FALSE(v.hasSong);
    EXPECT_EQ(v.phase, 0);
    EXPECT_FALSE(r.deck.busy(r.player));
    EXPECT_EQ(r.player.stretcherRetire.size(), 2u) << "the lane's stretcher and the spare go back";
}

TEST(DeckHandoff, AFullRetireRingKeepsOneSongInOverflowAndTheRestWithTheDeck)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(4800)));
    r.step();
    // Fills the ring until it refuses, so the deck finds no room for the song it replaces.
    while (r.player.deckLoadRetire.push(std::make_unique<DeckLoad>())) { }
    const SamplePtr second = rampSong(4800);
    const SamplePtr third = rampSong(4800);

    ASSERT_TRUE(r.loadSong(second));
    // The deck is stopped, so there is no fade and one step is enough for the swap.
    r.step();
    EXPECT_EQ(r.deck.song, second.get()) << "the first song waits in the overflow slot";
    ASSERT_NE(r.deck.overflowLoad, nullptr);

    ASSERT_TRUE(r.loadSong(third));
    r.step();
    EXPECT_EQ(r.deck.song, second.get()) << "no room anywhere: the new song is not even taken";
    EXPECT_EQ(r.player.deckLoads.size(), 1u);
    // Still busy, because a song waits in the ring and another in the overflow slot.
    EXPECT_TRUE(r.deck.busy(r.player));

    std::unique_ptr<DeckLoad> out;
    // Makes room both for the song in overflow and for the second song, which the third is about
    // to replace.
    for (int i = 0; i < 3; ++i)
        r.player.deckLoadRetire.pop(out);
    r.step(); // the overflow goes back, then the third song is taken
    EXPECT_EQ(r.deck.overflowLoad, nullptr);
    r.step();
    EXPECT_EQ(r.deck.song, third.get());
}

TEST(DeckHandoff, StretchersWaitInFourParkingSlotsWhileTheirRetireRingIsFull)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(60 * 48000)));
    r.startTransport();
    // Filled after the load, so that the stretchers replaced by the jumps below have only the
    // parking slots to go to.
    while (r.player.stretcherRetire.push(delayStretchers<1>(48000, StretchParams {}))) { }
    r.play(0.0);
    r.quantize(2);
    // Eight jumps are twice the number of parking slots, so the deck has to go on playing after
    // the slots have run out.
    for (int jump = 0; jump < 8; ++jump) {
        r.send(DeckCommand::kJumpBar, jump % 5);
        r.run(20);
        ASSERT_EQ(r.view().phase, 4) << jump;
    }
    const auto parked = [&] {
        return std::count_if(r.deck.parking.begin(), r.deck.parking.end(), [](const auto& p) { return p != nullptr; });
    };
    EXPECT_EQ(parked(), TrackDeck::kParking);
    // Two transport frames 100 apart must be 100 song frames apart: the song runs on without a
    // gap.
    EXPECT_EQ(r.heard(r.transport.position.load() - 100) + 100, r.heard(r.transport.position.load() - 200) + 200)
        << "the deck plays on";

    std::unique_ptr<IStretcher> out;
    while (r.player.stretcherRetire.pop(out))
        out.reset();
    // One block is enough to empty all the parking slots into the ring.
    r.step();
    EXPECT_EQ(parked(), 0);
    EXPECT_EQ(r.player.stretcherRetire.size(), static_cast<std::size_t>(TrackDeck::kParking));
}

TEST(DeckHandoff, SetCueWithoutAFiniteBeatLeavesNoCueButKeepsItsLoopLength)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(30 * 48000)));
    DeckCommand c;
    c.kind = DeckCommand::kSetCue;
    c.value = std::numeric_limits<double>::quiet_NaN();
    c.loopBars = 2.0;
    r.send(c);
    r.step();
    track::DeckView v = r.view();
    EXPECT_FALSE(v.cueSet);
    EXPECT_EQ(v.cueBeat, 0.0);
    EXPECT_EQ(v.cueLoopBars, 2.0);
    // Beat 8 is 4.0 s at 120 BPM and the start of bar 2. This time the loop length of 0 replaces
    // the 2.0 kept from before.
    c.value = 8.0;
    c.loopBars = 0.0;
    r.send(c);
    r.step();
    v = r.view();
    EXPECT_TRUE(v.cueSet);
    EXPECT_EQ(v.cueBeat, 8.0);
    EXPECT_EQ(v.cueSec, 4.0);
    EXPECT_EQ(v.homeBar, 2) << "a stopped deck goes to its new cue";
    EXPECT_EQ(v.cueLoopBars, 0.0);
}

TEST(DeckHandoff, HostileCommandsAndSongsLeaveTheDeckSaneAndItsOutputFinite)
{
    DeckRig r;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // A load pushed past DeckState with no audio is held as no song and handed back.
    auto empty = std::make_unique<DeckLoad>();
    empty->sample = makeSample({}, {});
    ASSERT_TRUE(r.player.deckLoads.push(std::move(empty)));
    r.step();
    EXPECT_FALSE(r.deck.hasSong());
    EXPECT_EQ(r.view().phase, 0);

    ASSERT_TRUE(r.loadSong(rampSong(20 * 48000), nan, inf, 1 << 30));
    r.startTransport();
    EXPECT_EQ(r.view().phase, 1);
    EXPECT_TRUE(std::isnan(r.view().homeBeat)) << "a grid that cannot be computed with is no grid";
    // The rows run in order on one deck. The grid of 120 BPM comes right after the unusable one,
    // so the jumps, seeks and loops below it meet a deck that can count bars.
    const struct {
        std::uint8_t kind;
        std::int32_t bar;
        double value;
        track::DeckGrid grid;
    } commands[] = {
        {DeckCommand::kQuantize, 0, 0.0, {}},
        {DeckCommand::kGrid, 0, 0.0, {1e308, 0.0}},
        {DeckCommand::kGrid, 0, 0.0, {120.0, 0.0}},
        {DeckCommand::kJumpBar, std::numeric_limits<std::int32_t>::max(), 0.0, {}},
        {DeckCommand::kJumpBar, std::numeric_limits<std::int32_t>::min(), 0.0, {}},
        {DeckCommand::kJumpBars, std::numeric_limits<std::int32_t>::min(), 0.0, {}},
        {DeckCommand::kSeek, 0, nan, {}},
        {DeckCommand::kSeek, 0, -inf, {}},
        {DeckCommand::kLoopIn, 0, nan, {}},
        {DeckCommand::kLoopIn, 0, 1e300, {}},
        {DeckCommand::kSetCue, 0, inf, {}},
        {DeckCommand::kHotCueJump, -7, 0.0, {}},
        {200, 0, 0.0, {}},
    };
    VoiceEvent nanPlay;
    nanPlay.beat = nan;
    ASSERT_TRUE(r.player.events.push(nanPlay));
    for (const auto& c : commands) {
        DeckCommand d;
        d.kind = c.kind;
        d.bar = c.bar;
        d.value = c.value;
        d.grid = c.grid;
        d.quantize = 99;
        r.send(d);
        // Twenty blocks let the deck act on one command before the next arrives.
        r.run(20);
    }
    r.run(400);
    for (float v : r.outL)
        ASSERT_TRUE(std::isfinite(v));
    const track::DeckView v = r.view();
    EXPECT_TRUE(v.hasSong);
    EXPECT_TRUE(std::isfinite(v.positionSec));
    // 20 s of song at 2 s a bar is ten bars, so even the largest jump must leave the position in
    // bars 0 to 9.
    EXPECT_GE(v.positionBar, 0);
    EXPECT_LT(v.positionBar, 10);
    EXPECT_EQ(v.quantize, 2) << "an unknown snap is held to the nearest one";
}

TEST(DeckHandoff, APublishedRecordIsReadWholeWhileTheDeckWritesIt)
{
    PlayerState p(0);
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (std::int64_t i = 1; !done.load(); ++i) {
            // The three fields come from one counter, so a record mixed from two writes shows up
            // as fields that disagree.
            track::DeckView v;
            v.blockEndFrame = i;
            v.positionSec = static_cast<double>(i);
            v.positionBar = static_cast<std::int32_t>(i);
            p.deck.view.publish(v);
        }
    });
    int reads = 0;
    int torn = 0;
    while (reads < 20000) {
        const track::DeckView v = track::DeckState(p).view();
        // Frame 0 means the writer has not published yet; such a read proves nothing and is not
        // counted.
        if (v.blockEndFrame == 0)
            continue;
        torn += v.positionSec != static_cast<double>(v.blockEndFrame)
            || v.positionBar != static_cast<std::int32_t>(v.blockEndFrame);
        ++reads;
    }
    // Must come before the join, since the writer loops until it sees this flag.
    done = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    // The sequence is odd while a write is under way, so it must be even once the writer has
    // ended.
    EXPECT_EQ(p.deck.view.sequence() % 2, 0u);
}

} // namespace
} // namespace jorv::test
