// Kit players in the block loop: kit sets through the engine, the part pair merged into the
// main pair for a rack or kept apart from the ducking, and the kit's sidechain key.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace jorv {
namespace {

using test::EngineHost;
using SetPtr = std::shared_ptr<const KitSet>;

constexpr int kBlock = 256;

// Pad 0 (the kick, never ducked) and pad 5 (always ducked) hold one-second sines.
SetPtr twoPads(double kickHz = 440.0, double padHz = 660.0)
{
    auto set = std::make_shared<KitSet>();
    set->pads[0] = test::sineSample(48000, kickHz);
    set->pads[5] = test::sineSample(48000, padHz);
    return set;
}

void makeKitPlayer(EngineHost& h, int i, SetPtr set)
{
    PlayerState& s = h.player(i);
    h.unity(s);
    s.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    readyKitStore(s.kit);
    ASSERT_TRUE(s.kit.kitInbox.push(std::move(set)));
}

void hitPad(PlayerState& s, int pad, int offset = 0)
{
    VoiceEvent e;
    e.kind = VoiceEvent::kTrigger;
    e.note = static_cast<float>(pad);
    e.offset = offset;
    e.live = true;
    s.events.push(e);
}

// The peak of a player's stretch of one of the engine's per-player vectors.
float stretchPeak(const EngineHost& h, const std::vector<float>& x, int player, int n = kBlock)
{
    const auto from = static_cast<std::size_t>(player) * static_cast<std::size_t>(h.engine->maxBlock);
    float p = 0.0f;
    for (std::size_t k = from; k < from + static_cast<std::size_t>(n); ++k)
        p = std::max(p, std::fabs(x[k]));
    return p;
}

TEST(KitPlayer, HitsSoundAndKitSetsComeBackThroughTheRetireRing)
{
    EngineHost h(48000, kBlock);
    std::weak_ptr<const KitSet> first;
    {
        SetPtr set = twoPads();
        first = set;
        makeKitPlayer(h, 0, std::move(set));
    }
    h.step();
    EXPECT_FALSE(h.engine->sounding[0]) << "a kit with no hits is idle";
    ASSERT_NE(h.channel(0).kitEngine.kit, nullptr);

    hitPad(h.player(0), 5);
    h.step();
    EXPECT_TRUE(h.engine->sounding[0]);
    EXPECT_EQ(h.player(0).kit.padHits[5].load(), 1);
    h.run(4);
    EXPECT_GT(h.musicPeak(h.rendered() - kBlock, kBlock), 0.3f);
    EXPECT_GT(h.player(0).kit.padPeak[5].get(), 0.3f);

    ASSERT_TRUE(h.player(0).kit.kitInbox.push(twoPads(220.0, 330.0)));
    h.step();
    EXPECT_FALSE(first.expired());
    SetPtr back;
    ASSERT_TRUE(h.player(0).kit.kitRetired.pop(back));
    back.reset();
    EXPECT_TRUE(first.expired()) << "released here, on the message side";

    // Leaving kit mode kills the pads; they ring out and the player goes idle.
    h.player(0).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
    h.step();
    EXPECT_TRUE(h.engine->sounding[0]);
    for (int k = 0; k < 40 && h.engine->sounding[0]; ++k)
        h.step();
    EXPECT_FALSE(h.channel(0).kitEngine.isSounding());
    EXPECT_FALSE(h.engine->sounding[0]);
}

TEST(KitPlayer, WithARackAndNoDuckingThePartPairFadesIntoTheMainPairOverFiveMilliseconds)
{
    EngineHost h(48000, kBlock);
    makeKitPlayer(h, 0, twoPads());
    PlayerState& s = h.player(0);
    s.rack.setKind(0, 2); // a flat eight-band EQ: in the rack, yet level-neutral
    h.step();
    hitPad(s, 0);
    h.step(120);
    Engine::Channel& c = h.channel(0);
    EXPECT_TRUE(c.kitEngine.apartUsed) << "the kick goes to the part pair";
    EXPECT_NEAR(c.partMerge, 0.5f, 1e-4f) << "half way after 2.5 ms";
    h.step(120);
    EXPECT_EQ(c.partMerge, 1.0f);
    // Only the part insert's own tail is left to play out apart.
    for (int k = 0; k < 100 && c.partUsed; ++k)
        h.step();
    EXPECT_EQ(c.partMerge, 1.0f);
    EXPECT_FALSE(c.partUsed) << "nothing is left to sum apart";
    EXPECT_EQ(stretchPeak(h, h.engine->partL, 0), 0.0f);
    EXPECT_TRUE(c.rackDsp->heard) << "the kick runs through the rack";
    EXPECT_GT(h.musicPeak(h.rendered() - kBlock, kBlock), 0.3f);
}

TEST(KitPlayer, WithDuckingThePartPairStaysApartThroughItsOwnInsertAndIsNotDucked)
{
    // Player 1 keys the ducker and is kept out of the sum. The kit player ducks fully in one
    // host and not at all in the other; both have a rack.
    const auto setUp = [](EngineHost& h, float amount, int pad) {
        h.transport.setPlaying(true);
        h.unity(h.player(1));
        h.load(1, test::sineSample(96000, 110.0, 0.9f));
        h.player(1).launchCommand.store(1);
        h.player(1).isSidechainSource.set(true);
        h.player(1).sumGain.reset(0.0f);
        makeKitPlayer(h, 0, twoPads());
        h.player(0).rack.setKind(0, 2); // a flat eight-band EQ: in the rack, yet level-neutral
        h.player(0).volume.reset(0.3f);
        h.player(0).sidechainAmount.reset(amount);
        h.run(4);
        hitPad(h.player(0), pad);
        h.run(8);
    };

    for (int pad : {0, 5}) {
        SCOPED_TRACE(pad);
        // The keying loop plays through a stretcher with no latency, so it keys from its start.
        EngineHost ducked(48000, kBlock, 2048, test::delayStretchers<0>),
            plain(48000, kBlock, 2048, test::delayStretchers<0>);
        setUp(ducked, 1.0f, pad);
        setUp(plain, 0.0f, pad);
        ASSERT_LT(ducked.engine->master.scGainMin.get(), 0.5f) << "the key ducks";
        const Engine::Channel& c = ducked.channel(0);
        const std::int64_t at = ducked.rendered() - 4 * kBlock;
        const float duckedPeak = ducked.musicPeak(at, 4 * kBlock);
        const float plainPeak = plain.musicPeak(at, 4 * kBlock);
        ASSERT_GT(plainPeak, 0.05f);
        if (pad == 0) {
            EXPECT_EQ(c.partMerge, 0.0f);
            EXPECT_TRUE(c.partUsed);
            EXPECT_TRUE(c.partActive) << "the part pair ran through its own insert";
            EXPECT_GT(stretchPeak(ducked, ducked.engine->partL, 0), 0.05f);
            EXPECT_NEAR(duckedPeak, plainPeak, 1e-3f) << "summed unducked";
        } else {
            EXPECT_LT(duckedPeak, 0.7f * plainPeak) << "the main pair is ducked";
        }
    }
}

TEST(KitPlayer, ThePartPairTakesTheChannelInsert)
{
    EngineHost open(48000, kBlock), closed(48000, kBlock);
    for (EngineHost* h : {&open, &closed}) {
        makeKitPlayer(*h, 0, twoPads(4000.0));
        h->step();
        hitPad(h->player(0), 0);
    }
    closed.player(0).eq.lpFreq.reset(200.0f);
    open.run(6);
    closed.run(6);
    EXPECT_GT(stretchPeak(open, open.engine->partL, 0), 0.3f);
    EXPECT_LT(stretchPeak(closed, closed.engine->partL, 0), 0.1f) << "low-passed by partTone";
}

struct KeyCase {
    std::uint8_t keySource;
    const char* what;
};

TEST(KitPlayer, TheKeySourceChoosesTheKickTheWholeKitOrNothing)
{
    const KeyCase cases[] = {{0, "KICK"}, {1, "KIT"}, {2, "OFF"}};
    for (const KeyCase& kc : cases) {
        SCOPED_TRACE(kc.what);
        EngineHost h(48000, kBlock);
        makeKitPlayer(h, 0, twoPads());
        PlayerState& s = h.player(0);
        s.isSidechainSource.set(true);
        s.kit.keySource.set(kc.keySource);
        s.volume.reset(0.5f);
        h.step();
        hitPad(s, 0);
        hitPad(s, 5);
        h.run(3);
        const float* keyL = h.engine->keyBusL.data();
        const float* keyR = h.engine->keyBusR.data();
        const float* postL = h.engine->postL.data();
        const float* partL = h.engine->partL.data();
        const float* partR = h.engine->partR.data();
        float keyPeak = 0.0f;
        for (int k = 0; k < kBlock; ++k) {
            keyPeak = std::max(keyPeak, std::fabs(keyL[k]));
            if (kc.keySource == 0) {
                // The kick after kickTone and the fader equals the part pair (pad 0 alone) after
                // partTone and the fader: same settings, same input.
                ASSERT_NEAR(keyL[k], partL[k], 1e-6f) << k;
                ASSERT_NEAR(keyR[k], partR[k], 1e-6f) << k;
            } else if (kc.keySource == 1) {
                ASSERT_NEAR(keyL[k], postL[k] + partL[k], 1e-6f) << k;
            } else {
                ASSERT_EQ(keyL[k], 0.0f) << k;
            }
        }
        if (kc.keySource != 2)
            EXPECT_GT(keyPeak, 0.15f);
        if (kc.keySource == 0) {
            EXPECT_TRUE(h.channel(0).kitEngine.kickSounded);
            EXPECT_GT(stretchPeak(h, h.engine->postL, 0), 0.15f) << "pad 5 sounds in the main pair but keys nothing";
        }
    }

    // With only the ducked pad sounding, a KICK key stays silent.
    EngineHost h(48000, kBlock);
    makeKitPlayer(h, 0, twoPads());
    h.player(0).isSidechainSource.set(true);
    h.step();
    hitPad(h.player(0), 5);
    h.run(3);
    for (int k = 0; k < kBlock; ++k)
        ASSERT_EQ(h.engine->keyBusL[static_cast<std::size_t>(k)], 0.0f);
}

TEST(KitPlayer, TheEngineNeverTouchesTheHeapForAKitPlayer)
{
    EngineHost h(48000, kBlock);
    std::vector<SetPtr> sets {twoPads(), twoPads(220.0, 330.0), twoPads(880.0, 990.0)};
    makeKitPlayer(h, 0, sets[0]);
    makeKitPlayer(h, 1, sets[1]);
    h.player(0).isSidechainSource.set(true);
    h.player(0).rack.setKind(0, 2); // a flat eight-band EQ: in the rack, yet level-neutral
    h.player(1).sidechainAmount.reset(0.5f);
    h.player(1).kit.padDrive[5].set(0.4f);
    h.player(1).pitchSemitones.set(7.0f);
    h.transport.setPlaying(true);
    h.run(2);
    h.realtime = true;
    for (int round = 0; round < 30; ++round) {
        hitPad(h.player(0), round % 8, (round * 31) % kBlock);
        hitPad(h.player(1), (round + 3) % 8, (round * 17) % kBlock);
        if (round % 10 == 4)
            h.player(round % 2).kit.kitInbox.push(SetPtr(sets[static_cast<std::size_t>(round / 10)]));
        if (round == 12)
            h.player(0).kit.keySource.set(1);
        if (round == 20)
            h.player(1).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
        h.step();
        // The message side releases what came back.
        h.realtime = false;
        for (int i = 0; i < 2; ++i) {
            SetPtr set;
            while (h.player(i).kit.kitRetired.pop(set))
                set.reset();
            test::SamplePtr sample;
            while (h.player(i).sampleRetire.pop(sample))
                sample.reset();
        }
        h.realtime = true;
    }
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_GT(h.player(0).kit.padHits[0].load(), 0);
}

} // namespace
} // namespace jorv

namespace jorv {
namespace {

TEST(KitPlayer, MergingThePartPairLosesNothingInTheBlockWhereTheMergeCompletes)
{
    // A level-neutral rack makes the merge a pure hand-over between two equal paths, so the
    // output must match a player whose part pair stays apart, frame for frame, including
    // the block in which the 5 ms merge starts and finishes.
    EngineHost merged(48000, kBlock), apart(48000, kBlock);
    for (EngineHost* h : {&merged, &apart}) {
        makeKitPlayer(*h, 0, twoPads());
        h->step();
    }
    merged.player(0).rack.setKind(0, 2); // flat eight-band EQ
    for (EngineHost* h : {&merged, &apart}) {
        hitPad(h->player(0), 0);
        h->run(4);
    }
    ASSERT_EQ(merged.channel(0).partMerge, 1.0f);
    ASSERT_EQ(apart.channel(0).partMerge, 0.0f);
    const std::int64_t from = kBlock;
    for (std::int64_t k = from; k < from + 3 * kBlock; ++k)
        ASSERT_NEAR(merged.musicL(k), apart.musicL(k), 1e-5f) << "frame " << k - from << " after the hit";
}

} // namespace
} // namespace jorv
