// Building and preparing the engine, the extra channels' default mix and the dropped-block count.
#include "jorv/engine/Engine.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jorv {
namespace {

using test::EngineHost;

TEST(Engine, BuildsTwentyFourPlayersAndThirtyTwoExtraChannelsWithTheirIds)
{
    Engine e;
    for (int i = 0; i < Engine::kPlayers; ++i) {
        // The index casts only turn the signed loop counter into the array's index type. Launch
        // logic compares indices as int, so ids are int too.
        EXPECT_EQ(e.players[static_cast<std::size_t>(i)]->id, i);
        EXPECT_EQ(e.launchAt[static_cast<std::size_t>(i)], -1);
        // NaN compares unequal even to itself, so an unset origin has to be tested with isnan.
        EXPECT_TRUE(std::isnan(e.phaseOrigins[static_cast<std::size_t>(i)]));
    }
    // Extra channels continue the players' numbering: with 24 players, extra 0 has id 24 and extra
    // 31 has id 55.
    for (int j = 0; j < Engine::kExtras; ++j)
        EXPECT_EQ(e.extraStates[static_cast<std::size_t>(j)]->id, Engine::kPlayers + j);
    EXPECT_EQ(e.sampleRate, 48000.0);
    EXPECT_EQ(e.maxBlock, 512);
    EXPECT_TRUE(e.mainL.empty()); // sized by prepare
    EXPECT_EQ(e.droppedBlocks(), 0);
}

TEST(Engine, PrepareClampsTheBlockAndFallsBackToFortyEightKilohertz)
{
    struct Case {
        double rate;
        int block;
        double wantRate;
        int wantBlock;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The block is held to 1..8192, so 0 and -5 both become 1 and 100000 becomes 8192. A rate that
    // is zero, negative, NaN or infinite is replaced by 48000, while 44100 passes through.
    for (const Case c : {Case {48000, 0, 48000, 1}, Case {48000, 100000, 48000, 8192}, Case {48000, -5, 48000, 1},
             Case {44100, 512, 44100, 512}, Case {0, 256, 48000, 256}, Case {-44100, 256, 48000, 256},
             Case {nan, 256, 48000, 256}, Case {inf, 256, 48000, 256}}) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " block " << c.block);
        Engine e;
        e.prepare(c.rate, c.block);
        EXPECT_EQ(e.sampleRate, c.wantRate);
        EXPECT_EQ(e.maxBlock, c.wantBlock);
        // A full fade lasts 5 ms: at 48000 that is 240 frames, so the step is 1/240 per frame.
        EXPECT_FLOAT_EQ(e.fadeStep, static_cast<float>(1.0 / (c.wantRate * 0.005)));
        const auto m = static_cast<std::size_t>(c.wantBlock);
        EXPECT_EQ(e.mainL.size(), m);
        // One vector holds every player's stretch back to back, player p starting at p * maxBlock.
        // For a block of 256 that makes 6144 floats.
        EXPECT_EQ(e.postL.size(), m * 24);
        EXPECT_EQ(e.partR.size(), m * 24);
        EXPECT_EQ(e.extraPostR.size(), m * 32);
        EXPECT_EQ(e.auditionL.size(), m);
        // Asserted rather than expected, because front() on an empty vector is undefined.
        ASSERT_EQ(e.duckGain.size(), m);
        // A gain of 1 leaves the signal unducked until a key pulls it down.
        EXPECT_EQ(e.duckGain.front(), 1.0f);
        // The voice, deck and rack must get the corrected rate, not the raw argument; a NaN passed
        // on here would spoil their own calculations.
        EXPECT_EQ(e.channels[3]->voice.outputRate, c.wantRate);
        EXPECT_EQ(e.channels[3]->deck.sampleRate, c.wantRate);
        EXPECT_EQ(e.channels[3]->rackDsp->sampleRate, c.wantRate);
    }
}

TEST(Engine, FadeStepAt44100IsOneOver220AndAHalf)
{
    Engine e;
    e.prepare(44100, 512);
    // 44100 * 0.005 is 220.5, and the half frame is kept: rounding to 220 first would give a
    // slightly larger step and fail.
    EXPECT_FLOAT_EQ(e.fadeStep, 1.0f / 220.5f);
}

TEST(Engine, ASecondPrepareKeepsTheRackDspObjectsAndEveryPlayerSetting)
{
    Engine e;
    e.prepare(48000, 512);
    // These raw pointers serve only for comparing identity. They are checked for null first, since
    // two nulls would also compare equal.
    const fx::RackDsp* playerRack = e.channels[5]->rackDsp.get();
    const fx::RackDsp* extraRack = e.extras[7].rackDsp.get();
    ASSERT_NE(playerRack, nullptr);
    ASSERT_NE(extraRack, nullptr);
    e.players[5]->volume.set(0.3f);
    e.players[5]->mode.set(3);
    e.players[5]->rack.setKind(0, 1);
    e.extraStates[7]->pan.set(-0.5f);

    // Rate and block both change, so the rack must take the new values in place rather than by
    // being rebuilt.
    e.prepare(96000, 4096);
    EXPECT_EQ(e.channels[5]->rackDsp.get(), playerRack);
    EXPECT_EQ(e.extras[7].rackDsp.get(), extraRack);
    EXPECT_EQ(e.channels[5]->rackDsp->sampleRate, 96000.0);
    EXPECT_EQ(e.channels[5]->rackDsp->maxBlock, 4096);
    EXPECT_EQ(e.players[5]->volume.get(), 0.3f);
    EXPECT_EQ(e.players[5]->mode.get(), 3);
    EXPECT_TRUE(e.players[5]->rack.hasEffect());
    EXPECT_EQ(e.extraStates[7]->pan.get(), -0.5f);
}

// Everything resetExtraMix touches, set away from its default.
void scramble(PlayerState& s)
{
    // Each value set here differs from the one isDefaultMix expects, so a reset that skipped one
    // of them would show up.
    s.volume.set(0.2f);
    s.pan.set(-1.0f);
    s.sumGain.set(0.5f);
    s.mute.set(true);
    s.solo.set(true);
    s.delaySend.set(0.7f);
    s.reverbSend.set(0.6f);
    s.sidechainAmount.set(1.0f);
    s.isSidechainSource.set(true);
    s.eq.hpFreq.set(300.0f);
    s.eq.hpRes.set(0.5f);
    s.eq.lpFreq.set(3000.0f);
    s.eq.lpRes.set(0.4f);
    s.eq.midFreq.set(250.0f);
    s.eq.midGainDb.set(6.0f);
    s.eq.lowGainDb.set(-3.0f);
    s.eq.highGainDb.set(2.0f);
    s.drive.set(0.5f);
    s.rack.setKind(0, 2);
    // A second slot is filled so that clearing slot 0 alone is not enough.
    s.rack.setKind(4, 7);
}

bool isDefaultMix(const PlayerState& s)
{
    // The comparisons are exact and joined by &&, so a single value off its default makes the
    // whole mix count as changed.
    const dsp::EqParams eq = s.eq.targets();
    return s.volume.get() == 0.85f && s.pan.get() == 0.0f && s.sumGain.get() == 1.0f && !s.mute.get() && !s.solo.get()
        && s.delaySend.get() == 0.0f && s.reverbSend.get() == 0.0f && s.sidechainAmount.get() == 0.0f
        && !s.isSidechainSource.get() && eq.hpFreq == 20.0f && eq.hpRes == 0.0f && eq.lpFreq == 20000.0f
        && eq.lpRes == 0.0f && eq.midFreq == 1000.0f && eq.midGainDb == 0.0f && eq.lowGainDb == 0.0f
        && eq.highGainDb == 0.0f && s.drive.get() == 0.0f && !s.rack.hasEffect()
        && s.rack.order.get() == fx::Rack::kIdentityOrder;
}

TEST(Engine, ResetExtraMixRestoresTheDefaultMixOfOneChannelOnly)
{
    Engine e;
    for (auto& s : e.extraStates)
        scramble(*s);
    e.extraStates[3]->volume.smoothed = 0.2f; // only targets move; the audio thread glides
    // The argument indexes the extra channels and is not an id: 3 means the channel whose id is
    // 27. Neighbours 2 and 4 would reveal an index that is off by one.
    e.resetExtraMix(3);
    EXPECT_TRUE(isDefaultMix(*e.extraStates[3]));
    EXPECT_EQ(e.extraStates[3]->volume.smoothed, 0.2f);
    EXPECT_FALSE(isDefaultMix(*e.extraStates[2]));
    EXPECT_FALSE(isDefaultMix(*e.extraStates[4]));
}

TEST(Engine, ResetExtraMixIgnoresIndicesOutsideTheChannels)
{
    Engine e;
    for (auto& s : e.extraStates)
        scramble(*s);
    // 32 is the first index past the end, and the negative values need a lower bound check as
    // well.
    for (int bad : {32, -1, 1000, std::numeric_limits<int>::min()})
        e.resetExtraMix(bad);
    for (auto& s : e.extraStates)
        EXPECT_FALSE(isDefaultMix(*s));
}

TEST(Engine, DroppedBlocksCountsBlocksThatCameOutWithGaps)
{
    EngineHost h;
    EXPECT_EQ(h.engine->droppedBlocks(), 0);

    // Normal playback drops nothing.
    h.transport.setPlaying(true);
    h.unity(h.player(0));
    h.load(0, test::dcSample(48000));
    h.player(0).launchCommand.store(1);
    h.run(20);
    // Without a voice really playing, the zero count below would prove nothing.
    ASSERT_TRUE(h.channel(0).voice.playing);
    EXPECT_EQ(h.engine->droppedBlocks(), 0);

    // A sample with no frames cannot supply the voice: one block with a gap, then it stops.
    h.player(1).mode.set(1);
    // The sample is loaded and given two blocks to arrive before the trigger, which a one-shot
    // needs in place of a launch command.
    h.load(1, test::dcSample(0));
    h.run(2);
    VoiceEvent trigger;
    trigger.kind = VoiceEvent::kTrigger;
    h.player(1).events.push(trigger);
    h.run(4);
    // Four blocks ran but only one counts, because the voice stopped after its gap.
    EXPECT_EQ(h.engine->droppedBlocks(), 1);
    EXPECT_FALSE(h.channel(1).voice.playing);

    // A block longer than the engine was prepared for comes out partly silent.
    h.engine->prepare(48000, 256);
    // 512 frames are asked of an engine prepared for 256. The total goes from 1 to 2, which also
    // shows that prepare keeps the earlier count.
    h.step(512);
    EXPECT_EQ(h.engine->droppedBlocks(), 2);
}

} // namespace
} // namespace jorv
