// The block loop end to end: sources by mode, idle detection, meters, sums, the click and
// the guards on the block length.
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace jorv {
namespace {

using test::EngineHost;

// Stretchers that pass the sample through frame for frame, so the tests can count frames.
constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;

// A one-second loop of a 440 Hz sine, which the channel EQ passes at about unity.
void launchLoop(EngineHost& h, int player, int frames = 48000)
{
    h.unity(h.player(player));
    h.load(player, test::sineSample(frames, 440.0));
    // The command is only posted here; a later step takes it up. Callers therefore run some blocks
    // before they expect sound, and they may set the mode or the volume in between.
    h.player(player).launchCommand.store(1);
}

// Gives the largest magnitude among the first n frames. The default of 256 matches the block
// length of the hosts it is used on, and x must hold at least n frames.
float blockPeak(const std::vector<float>& x, int n = 256)
{
    float p = 0.0f;
    for (int k = 0; k < n; ++k)
        p = std::max(p, std::fabs(x[static_cast<std::size_t>(k)]));
    return p;
}

// Queues a start for a player that waits for triggers rather than a launch command. The event sits
// in the player's queue until the next step reads it.
void trigger(PlayerState& s, float position = 0.0f, int offset = 0)
{
    VoiceEvent e;
    e.kind = VoiceEvent::kTrigger;
    e.position = position;
    e.offset = offset;
    s.events.push(e);
}

TEST(BlockLoop, AllIdleTheOutputHoldsOnlyTheClickAndTheRecordingNone)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    std::vector<float> clickL(256, 0.0f), clickR(256, 0.0f);
    clickL[10] = 0.8f;
    clickR[200] = -0.6f;
    h.clickL = clickL.data();
    h.clickR = clickR.data();
    h.record = true;
    const int d = h.latency();
    h.run(8);
    for (int i = 0; i < Engine::kPlayers; ++i)
        EXPECT_FALSE(h.engine->sounding[static_cast<std::size_t>(i)]);
    for (const auto& x : h.engine->extras)
        EXPECT_TRUE(x.idle);
    // The click comes out after the chain's delay, as it went in, block after block.
    for (std::size_t k = static_cast<std::size_t>(256 + d); k < h.historyL.size(); ++k) {
        // Undoes the chain's delay: output frame k carries input frame k - d. For k = d + 266 the
        // index is 10, where the left click is 0.8. Starting at 256 + d keeps the unsigned
        // subtraction from wrapping.
        const std::size_t inBlock = (k - static_cast<std::size_t>(d)) % 256;
        ASSERT_EQ(h.historyL[k], clickL[inBlock]) << k;
        ASSERT_EQ(h.historyR[k], clickR[inBlock]) << k;
    }
    // The click ran through all eight blocks with recording on, so exact zeros here show that the
    // recording copy is taken without it.
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(h.recL[static_cast<std::size_t>(k)], 0.0f);
        ASSERT_EQ(h.recR[static_cast<std::size_t>(k)], 0.0f);
    }
}

TEST(BlockLoop, ABlockLongerThanMaxBlockIsSilentBeyondIt)
{
    // The third argument is the longest block the engine is prepared for, here 256 instead of the
    // 2048 used elsewhere, so that the 700-frame step below exceeds it.
    EngineHost h(48000, 256, 256, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    h.run(4);
    // The click covers all 700 frames, so silence past frame 256 shows that the click is cut off
    // there as well as the players.
    std::vector<float> clickL(700, 0.5f), clickR(700, 0.5f);
    h.clickL = clickL.data();
    h.clickR = clickR.data();
    h.record = true;
    // Filling the buffers with 9 tells a frame that was written as silence from one that was never
    // written: frames 256 to 699 must turn to 0, while frame 700 must keep its 9.
    std::fill(h.outL.begin(), h.outL.end(), 9.0f);
    std::fill(h.outR.begin(), h.outR.end(), 9.0f);
    std::fill(h.recL.begin(), h.recL.end(), 9.0f);
    std::fill(h.recR.begin(), h.recR.end(), 9.0f);
    h.step(700);
    for (std::size_t k = 0; k < 256; ++k) {
        ASSERT_NE(h.outL[k], 0.0f);
        ASSERT_NE(h.recL[k], 0.0f);
        ASSERT_LE(std::fabs(h.outL[k]), 1.0f);
    }
    for (std::size_t k = 256; k < 700; ++k) {
        ASSERT_EQ(h.outL[k], 0.0f) << k;
        ASSERT_EQ(h.outR[k], 0.0f) << k;
        ASSERT_EQ(h.recL[k], 0.0f) << k;
        ASSERT_EQ(h.recR[k], 0.0f) << k;
    }
    EXPECT_EQ(h.outL[700], 9.0f); // nothing beyond the block is touched
}

TEST(BlockLoop, AOneShotSoundsThenGoesIdleAndItsMetersDecay)
{
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = h.player(2);
    h.unity(s);
    // Mode 1 plays the sample once for each trigger. The transport stays stopped throughout, so
    // the trigger alone starts the sound.
    s.mode.set(1);
    h.load(2, test::dcSample(1000, 0.5f));
    h.step();
    EXPECT_TRUE(h.engine->sounding[2]); // a pending sample keeps the player awake
    h.step();
    EXPECT_FALSE(h.engine->sounding[2]);

    trigger(s);
    h.step();
    EXPECT_TRUE(h.engine->sounding[2]);
    EXPECT_EQ(s.busy.get(), 1);
    EXPECT_GT(s.level.get(), 0.3f);
    EXPECT_GT(s.outLevel.get(), 0.3f);
    // With the trigger block this makes five blocks, or 1280 frames. The sample's 1000 frames end
    // inside the fourth, so the fifth finds nothing to play and the player goes idle.
    h.run(4); // 1000 frames of sample, then silence
    EXPECT_FALSE(h.channel(2).voice.playing);
    EXPECT_FALSE(h.engine->sounding[2]);
    EXPECT_EQ(s.busy.get(), 0);

    // Idle: nothing renders, the meters fall by 0.92 per block.
    for (int k = 0; k < 5; ++k) {
        const float level = s.level.get();
        const float out = s.outLevel.get();
        h.step();
        EXPECT_FLOAT_EQ(s.level.get(), level * 0.92f);
        EXPECT_FLOAT_EQ(s.outLevel.get(), out * 0.92f);
    }
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(h.outL[static_cast<std::size_t>(k)], 0.0f);
    h.run(400);
    // 0.92 to the power of 400 is about 3e-15, which a float still holds. An exact zero therefore
    // needs the meter to drop to 0 once it is small enough, not just to keep shrinking.
    EXPECT_EQ(s.level.get(), 0.0f);
}

TEST(BlockLoop, AnIdlePlayerFollowsItsFaderAtOnceASoundingOneGlides)
{
    // Blocks of 64 frames are shorter than the ramp, so its progress can be seen part of the way;
    // a 256-frame block would finish it in one step.
    EngineHost h(48000, 64, 2048, kExact);
    PlayerState& idle = h.player(1);
    PlayerState& playing = h.player(0);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    h.run(4);
    idle.volume.set(0.25f);
    playing.volume.set(0.25f);
    h.step();
    EXPECT_EQ(idle.volume.smoothed, 0.25f);
    EXPECT_EQ(idle.volume.ramp, 0.25f);
    // A 64-frame block: the one-pole moves an eighth of the way, the ramp a quarter.
    EXPECT_FLOAT_EQ(playing.volume.smoothed, 1.0f - 0.75f * 0.125f);
    EXPECT_FLOAT_EQ(playing.volume.ramp, 1.0f - 0.75f * 0.25f);
    // Three more blocks bring the total to 4 * 64 = 256 frames, the whole ramp, so it must now sit
    // exactly on the target.
    h.run(3);
    EXPECT_EQ(playing.volume.ramp, 0.25f); // the ramp spans max(256, n) frames
}

TEST(BlockLoop, ALoopSwitchedToSynthModeFadesItsVoiceOutAsATail)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    h.run(6);
    ASSERT_TRUE(h.channel(0).voice.playing);

    h.player(0).mode.set(3);
    h.step();
    const Voice& v = h.channel(0).voice;
    EXPECT_FALSE(v.synced);
    EXPECT_FALSE(v.playing); // the 240-frame fade ended inside the block
    EXPECT_NE(h.outL[0], 0.0f);
    // The insert's crossfade starts in the block of the switch and takes 2048 frames, so one block
    // brings it to 0.125, long after the voice's own short fade has ended.
    EXPECT_EQ(h.channel(0).synthMix, 256.0f / 2048.0f);
    // The launch outlives the mode change: 2 is also the state that a launched synth player
    // reaches in the next test.
    EXPECT_EQ(h.player(0).playState.get(), 2);
}

TEST(BlockLoop, ASynthPlayerSwitchedToLoopModeRestartsItsLoopInPhaseAndCrossfadesTheInsert)
{
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = h.player(0);
    h.unity(s);
    h.load(0, test::dcSample(48000));
    h.run(2); // adopted while in loop mode
    s.mode.set(3);
    h.transport.setPlaying(true);
    s.launchCommand.store(1);
    h.runUntil(100000);
    ASSERT_EQ(s.playState.get(), 2);
    EXPECT_EQ(h.channel(0).synthMix, 1.0f);
    // In synth mode the launch sets the play state but leaves the sample voice silent, so the loop
    // heard after the switch back is a fresh start.
    EXPECT_FALSE(h.channel(0).voice.playing);

    s.mode.set(0);
    // Both values are read before the step, because it moves them on: start is the transport frame
    // and mark the output frame at which the switching block begins.
    const std::int64_t start = h.transport.position.load();
    const std::int64_t mark = h.rendered();
    h.step();
    const Voice& v = h.channel(0).voice;
    EXPECT_TRUE(v.playing);
    EXPECT_TRUE(v.synced);
    const std::int64_t anchor = h.transport.frameAtBeat(s.startBeat.get());
    // The loop joins where it would be had it run since its launch beat. With an anchor of 0 and a
    // start of 100096, the head after the block is 100352 % 48000 = 4352.
    EXPECT_EQ(s.playHead.get(), (start + 256 - anchor) % 48000);
    // The insert swings from the synth's setting to the sampler's over 2048 frames.
    for (int k = 1; k < 8; ++k) {
        // The first pass checks the block already rendered above, 0.875 for k = 1. Seven more
        // steps make eight blocks, or 2048 frames, and the mix reaches 0.
        EXPECT_FLOAT_EQ(h.channel(0).synthMix, 1.0f - static_cast<float>(k) * 256.0f / 2048.0f);
        h.step();
    }
    EXPECT_EQ(h.channel(0).synthMix, 0.0f);
    // The sample is a constant, so the first frame that isn't zero marks the fade-in itself and
    // not a zero crossing of a wave.
    EXPECT_EQ(h.firstSound(mark), mark + 1); // the onset's first frame is silent
}

TEST(BlockLoop, AnOutOfRangeModePlaysAsALoop)
{
    for (int mode : {-1, 5, 99}) {
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setPlaying(true);
        launchLoop(h, 0);
        // Set before the first block runs, so the launch itself is already handled under the odd
        // mode.
        h.player(0).mode.set(mode);
        h.run(4);
        EXPECT_TRUE(h.channel(0).voice.playing) << mode;
        EXPECT_TRUE(h.channel(0).voice.isLoop) << mode;
    }
}

TEST(BlockLoop, ARackWithAnEffectKeepsAStoppedPlayerSoundingUntilItsTailRunsOut)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    h.player(0).rack.setKind(0, 5); // a crusher: no memory of its own, so the tail is the rack's rule alone
    h.run(10);
    ASSERT_GT(h.channel(0).rackTail, 0);

    h.player(0).launchCommand.store(2);
    h.step();
    ASSERT_FALSE(h.channel(0).voice.playing);
    // 0.12 s at 48 kHz is 5760 frames, or 22.5 blocks. Rounded up that is 23, and the one block
    // more in the check below makes 24.
    const int tail = static_cast<int>(0.12 * 48000); // the rack's tail
    int blocks = 0;
    // The bound of 1000 blocks ends the test with a failed count instead of a hang if the player
    // never goes idle.
    while (h.engine->sounding[0] && blocks < 1000) {
        h.step();
        ++blocks;
    }
    // The stop block still heard the loop; from the next one the tail counts down by blocks.
    EXPECT_EQ(blocks, (tail + 255) / 256 + 1);
    EXPECT_EQ(h.channel(0).rackTail, 0);
}

TEST(BlockLoop, SamplePlayersNeverRaiseTheirSignalFlagButLiveInputDoes)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    h.run(6);
    EXPECT_FALSE(h.channel(0).hasSignal);

    std::vector<float> in(256, 0.3f);
    h.useLive = true;
    // A null right pointer makes the input mono. An empty LiveInput, as set further down, means
    // that the player has no input at all.
    h.live[3] = Engine::LiveInput {in.data(), nullptr, 1.0f};
    h.step();
    EXPECT_TRUE(h.engine->sounding[3]);
    EXPECT_TRUE(h.channel(3).hasSignal);
    EXPECT_TRUE(h.channel(3).liveOn);
    h.live[3] = Engine::LiveInput {};
    h.step(); // the channel's EQ still rings: signal holds the player
    EXPECT_TRUE(h.engine->sounding[3]);
    // 200 blocks are 51200 frames, a little over a second, which gives the EQ's ringing time to
    // die away.
    h.run(200);
    EXPECT_FALSE(h.engine->sounding[3]);
    EXPECT_FALSE(h.channel(3).liveOn);
}

TEST(BlockLoop, ExtraChannelsSoundWhileLiveAndRingOutTheirTails)
{
    EngineHost h(48000, 256, 2048, kExact);
    std::vector<float> in(256, 0.0f);
    // 0.13 radians a frame is a sine of about 993 Hz at 48 kHz. A single block of it is played, so
    // it needn't join up at the block's edge.
    for (std::size_t k = 0; k < in.size(); ++k)
        in[k] = 0.5f * static_cast<float>(std::sin(0.13 * static_cast<double>(k)));
    h.extra(4).volume.reset(1.0f);
    h.useExtraLive = true;
    h.extraLive[4] = Engine::LiveInput {in.data(), nullptr, 1.0f};
    h.step();
    Engine::ExtraChannel& x = h.extraChannel(4);
    EXPECT_TRUE(x.active);
    EXPECT_FALSE(x.idle);
    EXPECT_TRUE(x.hasSignal);
    EXPECT_GT(h.extra(4).level.get(), 0.3f);
    EXPECT_GT(std::fabs(h.outL[200]), 0.0f);
    EXPECT_EQ(h.outL[200], h.outR[200]); // a mono input feeds both sides

    h.extraLive[4] = Engine::LiveInput {};
    int blocks = 0;
    while (x.active && blocks < 500) {
        h.step();
        ++blocks;
    }
    // The two bounds together say that the channel did ring on after its input went, and that it
    // stopped by itself rather than at the loop's limit.
    EXPECT_GT(blocks, 0);
    EXPECT_LT(blocks, 500);
    EXPECT_TRUE(x.idle);
    // Idle, the channel follows its settings at once.
    h.extra(4).volume.set(0.1f);
    h.extra(4).eq.hpFreq.set(400.0f);
    h.step();
    EXPECT_EQ(h.extra(4).volume.smoothed, 0.1f);
    EXPECT_EQ(h.extra(4).eq.hpFreq.smoothed, 400.0f);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(h.outL[static_cast<std::size_t>(k)], 0.0f);
}

TEST(BlockLoop, ASidechainSourceFeedsItsPostFaderSignalToTheKeyBus)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    // Player 1 sounds too but isn't a source, so the exact match below also shows that nothing of
    // it leaks into the key bus.
    launchLoop(h, 1);
    h.player(0).isSidechainSource.set(true);
    h.player(0).volume.reset(0.5f);
    h.run(8);
    // The players' post-fader signals lie one after another in postL, and player 0's comes first,
    // so no offset is needed.
    const float* post = h.engine->postL.data(); // player 0's stretch
    float keyPeak = 0.0f;
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(h.engine->keyBusL[static_cast<std::size_t>(k)], post[k]);
        keyPeak = std::max(keyPeak, std::fabs(post[k]));
    }
    EXPECT_GT(keyPeak, 0.0f);
    EXPECT_EQ(h.engine->master.scKeyPeak.get(), keyPeak);

    // With no source left the bus must be cleared in the very next block; old contents would go on
    // ducking the other players.
    h.player(0).isSidechainSource.set(false);
    h.step();
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(h.engine->keyBusL[static_cast<std::size_t>(k)], 0.0f);
}

TEST(BlockLoop, APlayerDucksUnderTheSidechainSourceByItsAmount)
{
    // Player 0 keys the ducker but is kept out of the sum; player 1 ducks in one host only.
    EngineHost ducked(48000, 256, 2048, kExact), plain(48000, 256, 2048, kExact);
    for (EngineHost* h : {&ducked, &plain}) {
        h->transport.setPlaying(true);
        launchLoop(*h, 0);
        launchLoop(*h, 1);
        h->player(0).isSidechainSource.set(true);
        h->player(0).sumGain.reset(0.0f);
    }
    ducked.player(1).sidechainAmount.reset(1.0f);
    ducked.player(1).volume.reset(0.3f); // the limiter stays out of the way
    plain.player(1).volume.reset(0.3f);
    ducked.run(20);
    plain.run(20);
    // This has to be a copy, since the next step overwrites the engine's gains while the
    // comparison still needs those of this block.
    const std::vector<float> duck = ducked.engine->duckGain;
    const std::int64_t at = ducked.rendered() - 256;
    EXPECT_LT(ducked.engine->master.scGainMin.get(), 0.5f);
    // The chain delays the music, so the end of the block at `at` comes out during this further
    // step. Without it the last frames couldn't be compared.
    ducked.step();
    plain.step();
    for (std::int64_t k = 0; k < 256; ++k)
        ASSERT_NEAR(ducked.musicL(at + k), plain.musicL(at + k) * duck[static_cast<std::size_t>(k)], 1e-5f) << k;
    EXPECT_LT(ducked.musicPeak(at, 256), 0.6f * plain.musicPeak(at, 256));
}

TEST(BlockLoop, MutingAPlayingChannelFadesItOutOverFiveMillisecondsAndBackIn)
{
    // Two identical hosts; only one is muted. Their ratio is the mute gate.
    EngineHost ref(48000, 256, 2048, kExact), muted(48000, 256, 2048, kExact);
    // Both hosts must advance by the same number of blocks, or the ratio of their outputs would
    // compare different frames.
    const auto both = [&](int blocks) {
        ref.run(blocks);
        muted.run(blocks);
    };
    for (EngineHost* h : {&ref, &muted}) {
        h->transport.setPlaying(true);
        launchLoop(*h, 0);
    }
    both(8);
    const auto gateAt = [&](std::int64_t k) { return muted.musicL(k) / ref.musicL(k); };

    muted.player(0).mute.set(true);
    const std::int64_t muteAt = muted.rendered();
    // One block of 256 frames is enough for the 240-frame fade to close fully, so the unmute below
    // starts from a gain of 0.
    both(1);
    muted.player(0).mute.set(false);
    const std::int64_t unmuteAt = muted.rendered();
    both(2);
    ASSERT_GT(ref.musicPeak(muteAt, 512), 0.1f);
    for (std::int64_t k = 0; k < 256; ++k) {
        // Near the sine's zero crossings the ratio divides by almost nothing and says little about
        // the gate, so those frames are passed over.
        if (std::fabs(ref.musicL(muteAt + k)) < 1e-3f)
            continue;
        // The gain has already moved on the first frame: 239/240 at k = 0, half at k = 119 and 0
        // from k = 239. The way up mirrors it, from 1/240 to 1.
        const float down = std::max(0.0f, 1.0f - static_cast<float>(k + 1) / 240.0f);
        ASSERT_NEAR(gateAt(muteAt + k), down, 1e-4f) << k;
        const float up = std::min(1.0f, static_cast<float>(k + 1) / 240.0f);
        ASSERT_NEAR(gateAt(unmuteAt + k), up, 1e-4f) << k;
    }
    // Frames 239 to 255 are the 17 left in the muted block after the fade, and they must be
    // exactly silent.
    EXPECT_EQ(muted.musicPeak(muteAt + 239, 17), 0.0f);
    // mix.mute is a gain, not a flag: 1 means the gate is fully open.
    EXPECT_EQ(muted.channel(0).mix.mute, 1.0f);
}

TEST(BlockLoop, ASoloedExtraChannelFadesEveryOtherChannelOut)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    launchLoop(h, 0);
    launchLoop(h, 1);
    // The soloed channel needs an input but adds nothing audible, so whatever is heard in the
    // output comes from the players.
    std::vector<float> silent(256, 0.0f);
    h.useExtraLive = true;
    h.extraLive[2] = Engine::LiveInput {silent.data(), silent.data(), 1.0f};
    h.run(8);
    ASSERT_GT(blockPeak(h.outL), 0.1f);

    h.extra(2).solo.set(true);
    const std::int64_t soloAt = h.rendered();
    h.step();
    EXPECT_EQ(h.channel(5).mix.solo, 0.0f); // idle: at once
    // The second step brings out the frames that the chain still held back, so that the window of
    // 239 + 256 = 495 frames below has been rendered.
    h.step();
    EXPECT_GT(h.musicPeak(soloAt, 200), 0.05f);
    EXPECT_EQ(h.musicPeak(soloAt + 239, 256), 0.0f);
    EXPECT_EQ(h.channel(0).mix.solo, 0.0f);
    EXPECT_EQ(h.channel(1).mix.solo, 0.0f);
    EXPECT_EQ(h.extraChannel(2).mix.solo, 1.0f);

    // Soloed too, a player comes back.
    h.player(1).solo.set(true);
    h.run(3);
    EXPECT_GT(blockPeak(h.outL), 0.1f);
    EXPECT_EQ(h.channel(1).mix.solo, 1.0f);
}

TEST(BlockLoop, PanningFollowsTheEqualPowerLawWithUnityInTheCentre)
{
    const auto render = [](float pan) {
        EngineHost h(48000, 256, 2048, kExact);
        h.transport.setPlaying(true);
        h.unity(h.player(0));
        h.load(0, test::sineSample(48000));
        h.player(0).launchCommand.store(1);
        h.player(0).pan.reset(pan);
        h.run(10);
        // Returns copies of the last block, because the host and its buffers are gone once the
        // lambda ends. Each call renders the same frames from a new host, so the three results can
        // be compared frame by frame.
        return std::pair {h.outL, h.outR};
    };
    const auto centre = render(0.0f);
    const auto left = render(-1.0f);
    const auto right = render(1.0f);
    for (std::size_t k = 0; k < 256; ++k) {
        ASSERT_EQ(centre.first[k], centre.second[k]);
        // The law is scaled so that the centre has a gain of 1. Hard over, a side rises from cos
        // 45° = 0.707 to 1, which is a factor of the square root of 2 after scaling.
        ASSERT_FLOAT_EQ(left.first[k], std::sqrt(2.0f) * centre.first[k]);
        ASSERT_EQ(left.second[k], 0.0f);
        ASSERT_FLOAT_EQ(right.second[k], std::sqrt(2.0f) * centre.second[k]);
        ASSERT_EQ(right.first[k], 0.0f);
    }
}

TEST(BlockLoop, ReplacedSamplesGoBackThroughTheRetireRing)
{
    EngineHost h(48000, 256, 2048, kExact);
    h.transport.setPlaying(true);
    // A weak pointer watches the sample without owning it, so expired() tells when the last real
    // owner has let go.
    std::weak_ptr<const SampleData> first;
    {
        auto s = test::dcSample(2000);
        first = s;
        // Moved, not copied: after this scope the test owns no reference that could keep the
        // sample alive and hide an early release.
        h.load(0, std::move(s));
    }
    h.run(2);
    ASSERT_FALSE(first.expired());
    h.load(0, test::dcSample(3000));
    h.run(2);
    EXPECT_EQ(h.channel(0).voice.sample->frames, 3000);
    // The engine let go of the first sample without freeing it: it waits in the ring.
    EXPECT_FALSE(first.expired());
    std::shared_ptr<const SampleData> back;
    // Popping hands the last reference to the test, so the sample is freed by the reset below,
    // outside the block loop. If the engine still held one, expired() would stay false.
    ASSERT_TRUE(h.player(0).sampleRetire.pop(back));
    EXPECT_EQ(back->frames, 2000);
    back.reset();
    EXPECT_TRUE(first.expired());
}

} // namespace
} // namespace jorv

namespace jorv {
namespace {

// The note counts semitones, so 0 and 7 in the tests below are a fifth apart. A note-off must name
// the same note as its trigger to release it.
VoiceEvent noteEvent(std::uint8_t kind, float note, int offset = 0)
{
    VoiceEvent e;
    e.kind = kind;
    e.note = note;
    e.offset = offset;
    e.live = true;
    return e;
}

TEST(BlockLoopSynth, ASynthPlayerSoundsItsNotesAndRingsOutAsATailAfterAModeChange)
{
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = h.player(0);
    h.unity(s);
    s.mode.set(3);
    h.run(2);
    EXPECT_FALSE(h.engine->sounding[0]) << "a synth player with no notes is idle";

    s.events.push(noteEvent(VoiceEvent::kTrigger, 0.0f, 64));
    h.step();
    EXPECT_TRUE(h.engine->sounding[0]);
    EXPECT_TRUE(h.channel(0).synth.isSounding());
    h.run(20);
    // The window ends 1024 frames before the newest one, which leaves room for the chain's delay.
    EXPECT_GT(h.musicPeak(h.rendered() - 2048, 1024), 0.01f) << "the held note sounds through the strip";

    // Leaving synth mode kills the notes; they ring out as a tail, then the player idles.
    s.mode.set(1);
    h.step();
    EXPECT_TRUE(h.engine->sounding[0]);
    int blocks = 0;
    // 2000 blocks are about 10.7 s, the limit for a tail that never ends; the checks after the
    // loop then fail.
    while (h.engine->sounding[0] && blocks < 2000) {
        h.step();
        ++blocks;
    }
    EXPECT_FALSE(h.channel(0).synth.isSounding());
    EXPECT_FALSE(h.engine->sounding[0]) << "the tail died away and the player went idle";
    // The block before the last is measured, so that its delayed frames have come out. The limit
    // of 1e-5 is -100 dB.
    EXPECT_LT(h.musicPeak(h.rendered() - 512, 256), 1e-5f) << "silent below the idle threshold";
}

TEST(BlockLoopSynth, NoteOffsReleaseTheSynthsVoices)
{
    EngineHost h(48000, 256, 2048, kExact);
    PlayerState& s = h.player(0);
    h.unity(s);
    s.mode.set(3);
    s.events.push(noteEvent(VoiceEvent::kTrigger, 7.0f));
    h.run(10);
    ASSERT_TRUE(h.channel(0).synth.isSounding());
    s.events.push(noteEvent(VoiceEvent::kNoteOff, 7.0f));
    int blocks = 0;
    while (h.channel(0).synth.isSounding() && blocks < 2000) {
        h.step();
        ++blocks;
    }
    EXPECT_LT(blocks, 2000) << "the released note ends";
}

} // namespace
} // namespace jorv

namespace jorv {
namespace {

TEST(BlockLoopSynth, EveryFactoryPresetSoundsThroughTheEngine)
{
    for (const auto& preset : synth::factoryPresets()) {
        // A new host for each preset keeps tails and settings of the one before out of the
        // measurement.
        EngineHost h(48000, 256, 2048, kExact);
        PlayerState& s = h.player(3);
        h.unity(s);
        bool found = false;
        const synth::SynthPatch patch = synth::parsePatch(std::string(preset.text), &found);
        ASSERT_TRUE(found) << preset.name;
        synth::applyPatch(s, patch, true, true);
        s.mode.set(3);
        h.transport.setPlaying(true);
        s.events.push(noteEvent(VoiceEvent::kTrigger, 0.0f));
        h.run(40);
        // The newest frames of music, as many as the latency, haven't come out yet, so the window
        // of 4096 is shortened by that number.
        const float peak = h.musicPeak(h.rendered() - 4096, 4096 - h.latency());
        EXPECT_GT(peak, 1e-3f) << preset.name;
        EXPECT_LE(peak, 1.0f) << preset.name;
        // A NaN fails every comparison, so a peak search can pass over it. Each frame since the
        // start is therefore checked by itself, the onset included.
        for (float x : h.historyL)
            ASSERT_TRUE(std::isfinite(x)) << preset.name;
    }
}

} // namespace
} // namespace jorv
