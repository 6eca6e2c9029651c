// The channel strip's steps one at a time: live input, insert, fader and key, ducking and
// sums, and the note list of synth and kit players.
#include "jorv/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace jorv {
namespace {

// Runs the stages of one channel's processing directly on an Engine, with parameters placed by
// hand, and compares the buffers they fill with values worked out from the expected formula. The
// Strip fixture feeds a constant 1 to both sides, so an output sample reads as the gain applied to
// it. Its two helpers call the fader stage and the summing stage, which share the player's
// parameters, the mix gains and the engine's buses. A parameter is placed with reset for a settled
// value and with set where the glide matters. The NoteList tests need no audio: they queue player
// events and read the channel's sorted list.
constexpr int kN = 256;

struct Strip : testing::Test {
    Strip()
    {
        // At this rate 5 ms is 240 frames, the figure behind the mute and solo ramps below; a
        // block of kN frames fits within the 512 given here.
        engine.prepare(48000, 512);
        std::fill(engine.keyBusL.begin(), engine.keyBusL.end(), 0.0f);
        std::fill(engine.keyBusR.begin(), engine.keyBusR.end(), 0.0f);
        state.volume.reset(1.0f);
    }

    Engine engine;
    PlayerState state;
    // Carries the mute and solo gains from one call to the next, so a second call in a test
    // continues from where the first left them.
    Engine::MixGains gains;
    std::vector<float> inL = std::vector<float>(kN, 1.0f), inR = std::vector<float>(kN, 1.0f);
    std::vector<float> outL = std::vector<float>(kN, 0.0f), outR = std::vector<float>(kN, 0.0f);
    std::vector<float> mixL = std::vector<float>(kN, 0.0f), mixR = std::vector<float>(kN, 0.0f);

    // Writes to outL and outR and leaves the inputs at 1, so a test can call it repeatedly. No
    // part pair or kick is passed.
    void fader(bool toKey = false) // constant input of 1 on both sides
    {
        engine.faderAndKey(state, gains, inL.data(), inR.data(), outL.data(), outR.data(), nullptr, nullptr, false,
            toKey, nullptr, nullptr, false, kN);
    }
    // The stage adds to the mix buffers, so they are cleared first. The engine's send buses are
    // not: a test that reads exact send levels must fill them itself. Returns the block's peak.
    float sum(bool solo = false)
    {
        std::fill(mixL.begin(), mixL.end(), 0.0f);
        std::fill(mixR.begin(), mixR.end(), 0.0f);
        return engine.duckAndSum(
            state, gains, solo, inL.data(), inR.data(), nullptr, nullptr, false, mixL.data(), mixR.data(), kN);
    }
};

TEST_F(Strip, AChannelThatBecomesLiveSnapsItsGainAgainAfterAGap)
{
    Param<float> gain {1.0f};
    bool wasLive = false;
    std::vector<float> in(kN, 0.25f);
    const float* l = nullptr;
    const float* r = nullptr;

    Engine::LiveInput input {in.data(), nullptr, 0.5f};
    engine.takeLive(&input, gain, wasLive, kN, l, r);
    EXPECT_EQ(l, in.data());
    EXPECT_EQ(r, in.data()); // mono: the left serves both sides
    EXPECT_TRUE(wasLive);
    // The first live block jumps straight to the input's gain of 0.5 instead of gliding from the
    // 1.0 the parameter held.
    EXPECT_EQ(gain.ramp, 0.5f);
    EXPECT_EQ(gain.rampLeft, 0);

    input.gain = 2.0f; // still live: the gain glides
    engine.takeLive(&input, gain, wasLive, kN, l, r);
    EXPECT_GT(gain.rampLeft, 0);
    // takeLive sets up the glide but does not advance it, so the current value is still the old
    // gain.
    EXPECT_EQ(gain.ramp, 0.5f);

    // Losing the input clears wasLive, and that flag is what makes the next live block snap.
    engine.takeLive(nullptr, gain, wasLive, kN, l, r);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_FALSE(wasLive);
    // An input with no buffers counts as no input at all, just like a null pointer.
    const Engine::LiveInput nothingRouted {};
    engine.takeLive(&nothingRouted, gain, wasLive, kN, l, r);
    EXPECT_EQ(l, nullptr);

    input.gain = 1.0f; // live again: snaps, no glide from the old gain
    EXPECT_EQ(engine.takeLive(&input, gain, wasLive, kN, l, r), 1.0f);
    EXPECT_EQ(gain.ramp, 1.0f);
    EXPECT_EQ(gain.rampLeft, 0);
}

TEST_F(Strip, ALiveGainThatIsNotANumberCountsAsSilence)
{
    Param<float> gain {1.0f};
    bool wasLive = false;
    std::vector<float> in(kN, 0.25f);
    const float* l = nullptr;
    const float* r = nullptr;
    const Engine::LiveInput input {in.data(), in.data(), std::numeric_limits<float>::quiet_NaN()};
    // NaN compares unequal to everything, so these equality checks also fail if it gets through to
    // the return value or the ramp.
    EXPECT_EQ(engine.takeLive(&input, gain, wasLive, kN, l, r), 0.0f);
    EXPECT_EQ(gain.ramp, 0.0f);
}

TEST_F(Strip, TheFaderGlidesOverMaxOf256AndTheBlockAndMuteSwingsInFiveMilliseconds)
{
    // The glide lasts the longer of 256 frames and the block. With 64 frames it takes steps of
    // 0.5/256 and has reached only 0.875 at the block's end.
    state.volume.set(0.5f);
    engine.faderAndKey(state, gains, inL.data(), inR.data(), outL.data(), outR.data(), nullptr, nullptr, false, false,
        nullptr, nullptr, false, 64);
    for (int k = 0; k < 64; ++k)
        ASSERT_FLOAT_EQ(outL[static_cast<std::size_t>(k)], 1.0f - 0.5f * static_cast<float>(k + 1) / 256.0f);

    // Drops the unfinished glide, so that the next block shows the mute ramp alone.
    state.volume.reset(1.0f);
    state.mute.set(true);
    fader();
    for (int k = 0; k < kN; ++k) {
        // Frame 119 gives 1 - 120/240 = 0.5; from frame 239 on the gain is zero, and the max keeps
        // the expected line from going negative.
        const float want = std::max(0.0f, 1.0f - static_cast<float>(k + 1) / 240.0f);
        ASSERT_NEAR(outL[static_cast<std::size_t>(k)], want, 1e-5f) << k;
        ASSERT_EQ(outR[static_cast<std::size_t>(k)], outL[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(gains.mute, 0.0f);
}

TEST_F(Strip, TheKeyBusGetsTheSourcesPostFaderMainAndPartOrAKitsKickAtFaderGain)
{
    state.volume.reset(0.5f);
    std::vector<float> pL(kN, 0.2f), pR(kN, 0.2f), kick(kN, 0.8f);
    // The channel is a key source and also offers a kick. Its own signal wins: the bus gets main 1
    // x 0.5 plus part 0.2 x 0.5, and the kick's 0.4 stays out.
    engine.faderAndKey(state, gains, inL.data(), inR.data(), outL.data(), outR.data(), pL.data(), pR.data(), true, true,
        kick.data(), kick.data(), true, kN);
    EXPECT_FLOAT_EQ(pL[0], 0.1f); // the part pair is scaled in place
    EXPECT_FLOAT_EQ(engine.keyBusL[0], 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(outL[0], 0.5f); // and not added to the main pair

    std::fill(engine.keyBusL.begin(), engine.keyBusL.end(), 0.0f);
    // No longer a key source, so the kick alone feeds the bus, at 0.8 x 0.5 = 0.4. The refill
    // above rules out anything left from the first call.
    engine.faderAndKey(state, gains, inL.data(), inR.data(), outL.data(), outR.data(), nullptr, nullptr, false, false,
        kick.data(), kick.data(), true, kN);
    EXPECT_FLOAT_EQ(engine.keyBusL[0], 0.4f);

    std::fill(engine.keyBusL.begin(), engine.keyBusL.end(), 0.0f);
    fader(false);
    EXPECT_EQ(engine.keyBusL[0], 0.0f);
}

TEST_F(Strip, DuckingScalesByTheAmountAndLeavesThePartPairAlone)
{
    std::fill(engine.duckGain.begin(), engine.duckGain.end(), 0.25f);
    struct Case {
        float amount;
        float want;
    };
    // The gain is 1 + amount x (duck - 1): half the amount gives 1 - 0.5 x 0.75 = 0.625. An amount
    // of 2 is held to 1, which would otherwise give -0.5.
    for (const Case c : {Case {0.0f, 1.0f}, Case {1.0f, 0.25f}, Case {0.5f, 0.625f}, Case {2.0f, 0.25f}}) {
        state.sidechainAmount.reset(c.amount);
        sum();
        EXPECT_FLOAT_EQ(mixL[10], c.want) << c.amount;
        EXPECT_FLOAT_EQ(mixR[10], c.want) << c.amount;
    }

    // The loop ended on an amount of 2, so the full amount is set again before the part pair is
    // tried.
    state.sidechainAmount.reset(1.0f);
    std::vector<float> pL(kN, 0.5f), pR(kN, 0.5f);
    std::fill(mixL.begin(), mixL.end(), 0.0f);
    engine.duckAndSum(
        state, gains, false, inL.data(), inR.data(), pL.data(), pR.data(), true, mixL.data(), mixR.data(), kN);
    // Main is ducked to 0.25 and the part pair joins at its full 0.5; ducking both would give
    // 0.375.
    EXPECT_FLOAT_EQ(mixL[10], 0.25f + 0.5f);
}

TEST_F(Strip, PanIsUnityInTheCentreAndRootTwoOnOneSideWhenHard)
{
    struct Case {
        float pan;
        float left, right;
    };
    const float root2 = std::sqrt(2.0f);
    // The pan maps to an angle of (pan + 1) x 45 degrees, and each side is root two times its
    // cosine or sine. A pan of 0.5 gives 67.5 degrees, or 0.375 pi: about 0.541 left and 1.307
    // right. The -5 case checks the clamp to -1.
    for (const Case c :
        {Case {0.0f, 1.0f, 1.0f}, Case {-1.0f, root2, 0.0f}, Case {1.0f, 0.0f, root2}, Case {-5.0f, root2, 0.0f},
            Case {0.5f, root2 * std::cos(0.375f * 3.14159265f), root2 * std::sin(0.375f * 3.14159265f)}}) {
        state.pan.reset(c.pan);
        sum();
        // EXPECT_FLOAT_EQ allows four units in the last place, which near zero is next to nothing.
        // The cosine of a float pi/2, about -4e-8, would fail, so the silent side must really be
        // zero.
        EXPECT_FLOAT_EQ(mixL[100], c.left) << c.pan;
        EXPECT_FLOAT_EQ(mixR[100], c.right) << c.pan;
    }
}

TEST_F(Strip, SoloFadesAnUnsoloedChannelOutOverFiveMilliseconds)
{
    // True says that soloing is in force, while this player's own solo is still off.
    const float peak = sum(true);
    for (int k = 0; k < kN; ++k) {
        const float want = std::max(0.0f, 1.0f - static_cast<float>(k + 1) / 240.0f);
        ASSERT_NEAR(mixL[static_cast<std::size_t>(k)], want, 1e-5f) << k;
    }
    // The gain steps before it is applied, so the loudest frame is the first one, at 239/240
    // rather than 1.
    EXPECT_NEAR(peak, 1.0f - 1.0f / 240.0f, 1e-6f);
    EXPECT_NEAR(state.outLevel.get(), peak, 1e-6f);

    state.solo.set(true);
    sum(true);
    // The way back also takes 240 frames, so the last frame of a 256-frame block is past the ramp.
    EXPECT_NEAR(mixL[255], 1.0f, 1e-6f);
}

TEST_F(Strip, SendsTakeThePannedSignalTimesTheirLevels)
{
    state.delaySend.reset(0.5f);
    state.reverbSend.reset(0.25f);
    state.pan.reset(-1.0f);
    // The sends accumulate and sum() does not clear them, so the buses read below start from zero
    // here.
    std::fill(engine.delaySendL.begin(), engine.delaySendL.end(), 0.0f);
    std::fill(engine.reverbSendL.begin(), engine.reverbSendL.end(), 0.0f);
    std::fill(engine.delaySendR.begin(), engine.delaySendR.end(), 0.0f);
    sum();
    // Hard left gives root two before the send level, so about 0.707 here and 0.354 on the reverb;
    // the right side has nothing to send.
    EXPECT_FLOAT_EQ(engine.delaySendL[7], std::sqrt(2.0f) * 0.5f);
    EXPECT_FLOAT_EQ(engine.reverbSendL[7], std::sqrt(2.0f) * 0.25f);
    EXPECT_EQ(engine.delaySendR[7], 0.0f);
}

TEST_F(Strip, ASettledChannelReachesTheBusAndBothSendsOnEveryFrame)
{
    // Settled settings with and without ducking, a part pair and either send, over blocks
    // that end inside a group of four frames: every frame reaches the bus and each send
    // that is open (added to what they held), nothing beyond the block is touched, and the
    // peak and the meter are the loudest frame's.
    struct Case {
        float amount;
        // The part buffers are passed in every case; this flag decides whether they count.
        bool part;
        float toDelay, toReverb;
        int n;
    };
    // A pan of 0.3 gives 1.3 x 45 = 58.5 degrees: about 0.739 left and 1.206 right.
    const float panLeft = std::sqrt(2.0f) * std::cos(1.3f * 0.785398163f);
    const float panRight = std::sqrt(2.0f) * std::sin(1.3f * 0.785398163f);
    std::vector<float> pL(kN), pR(kN);
    // Levels change from frame to frame and differ by side, so a skipped, repeated or swapped
    // frame shows up as a wrong value.
    for (int i = 0; i < kN; ++i) {
        const auto k = static_cast<std::size_t>(i);
        inL[k] = 0.1f + 0.01f * static_cast<float>(i);
        inR[k] = -0.2f - 0.003f * static_cast<float>(i);
        pL[k] = 0.05f;
        pR[k] = -0.02f * static_cast<float>(i % 3);
        engine.duckGain[k] = 0.9f - 0.002f * static_cast<float>(i);
    }
    // The lengths leave 1, 3, 2 and 0 frames after the last full group of four, and the final 3
    // never fill a group.
    for (const Case c :
        {Case {0.0f, false, 0.5f, 0.25f, 13}, Case {0.6f, false, 0.5f, 0.0f, 7}, Case {0.6f, true, 0.0f, 0.3f, 254},
            Case {1.0f, true, 0.2f, 0.1f, 256}, Case {0.0f, true, 0.0f, 0.0f, 3}}) {
        state.sidechainAmount.reset(c.amount);
        state.sumGain.reset(0.8f);
        state.pan.reset(0.3f);
        state.delaySend.reset(c.toDelay);
        state.reverbSend.reset(c.toReverb);
        // A start of 0.5 shows both that the stage adds rather than overwrites and that frames
        // past the block keep what they held.
        for (auto* bus :
            {&mixL, &mixR, &engine.delaySendL, &engine.delaySendR, &engine.reverbSendL, &engine.reverbSendR})
            std::fill(bus->begin(), bus->end(), 0.5f);
        const float peak = engine.duckAndSum(
            state, gains, false, inL.data(), inR.data(), pL.data(), pR.data(), c.part, mixL.data(), mixR.data(), c.n);
        float loudest = 0.0f;
        for (int i = 0; i < kN; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // With amount 0.6, frame 0 has a duck gain of 0.9 and so d = 0.94. Without a part pair
            // the left adds 0.8 x 0.739 x 0.1 x 0.94, about 0.056, to the bus and half of that to
            // the delay send.
            const double d = 1.0 + (engine.duckGain[k] - 1.0) * c.amount;
            const double l = i < c.n ? 0.8 * panLeft * (inL[k] * d + (c.part ? pL[k] : 0.0f)) : 0.0;
            const double r = i < c.n ? 0.8 * panRight * (inR[k] * d + (c.part ? pR[k] : 0.0f)) : 0.0;
            loudest = std::max(loudest, static_cast<float>(std::max(std::abs(l), std::abs(r))));
            ASSERT_NEAR(mixL[k], 0.5 + l, 1e-6) << i << " of " << c.n;
            ASSERT_NEAR(mixR[k], 0.5 + r, 1e-6) << i << " of " << c.n;
            ASSERT_NEAR(engine.delaySendL[k], 0.5 + l * c.toDelay, 1e-6) << i << " of " << c.n;
            ASSERT_NEAR(engine.delaySendR[k], 0.5 + r * c.toDelay, 1e-6) << i << " of " << c.n;
            ASSERT_NEAR(engine.reverbSendL[k], 0.5 + l * c.toReverb, 1e-6) << i << " of " << c.n;
            ASSERT_NEAR(engine.reverbSendR[k], 0.5 + r * c.toReverb, 1e-6) << i << " of " << c.n;
        }
        EXPECT_NEAR(peak, loudest, 1e-6f) << c.n;
        EXPECT_EQ(state.outLevel.get(), peak) << c.n;
        // Clears the meter so the next case reads its own peak and not this one's.
        state.outLevel.set(0.0f);
    }
}

TEST_F(Strip, HugeAndNonNumberMixSettingsStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf, 1e30f, -1e30f}) {
        // Using set rather than reset sends the bad values through the glide code as well. Even
        // finite ones can overflow together: a sum gain and a send of 1e30 would multiply to 1e60,
        // beyond a float's range.
        for (Param<float>* p :
            {&state.volume, &state.sumGain, &state.pan, &state.delaySend, &state.reverbSend, &state.sidechainAmount})
            p->set(bad);
        fader(true);
        sum();
        for (int k = 0; k < kN; ++k) {
            ASSERT_TRUE(std::isfinite(outL[static_cast<std::size_t>(k)])) << bad;
            ASSERT_TRUE(std::isfinite(mixL[static_cast<std::size_t>(k)])) << bad;
            ASSERT_TRUE(std::isfinite(engine.delaySendL[static_cast<std::size_t>(k)])) << bad;
        }
    }
}

TEST_F(Strip, TheInsertOpensItsFiltersAsTheSynthCrossfadeMoves)
{
    // A 100 Hz tone under a 2 kHz high-pass: closed it is cut, opened wide it passes.
    state.eq.hpFreq.reset(2000.0f);
    state.eq.hpRes.reset(0.0f);
    const auto peakThrough = [&](float from, float to) {
        // A new stack for each run, so no filter memory carries over between crossfade positions.
        ToneStack tone;
        std::vector<float> l(4096), r(4096);
        float peak = 0.0f;
        for (int block = 0; block < 16; ++block) {
            for (int k = 0; k < kN; ++k) {
                // Time counts on across blocks: one period of 100 Hz is 480 frames, longer than a
                // block, and restarting the phase would add clicks the high-pass lets through.
                const double t = (block * kN + k) / 48000.0;
                l[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k)]
                    = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 100.0 * t));
            }
            engine.runInsert(tone, state, from, to, l.data(), r.data(), kN);
            // The first eight blocks, about 43 ms, are left for the filter to settle; the peak
            // comes from the remaining 2048 frames, a little over four periods.
            if (block >= 8)
                for (int k = 0; k < kN; ++k)
                    peak = std::max(peak, std::fabs(l[static_cast<std::size_t>(k)]));
        }
        return peak;
    };
    EXPECT_LT(peakThrough(0.0f, 0.0f), 0.01f);
    EXPECT_GT(peakThrough(1.0f, 1.0f), 0.4f);
    const float half = peakThrough(0.5f, 0.5f); // 2000 x (20/2000)^0.5 = 200 Hz
    EXPECT_GT(half, 0.02f);
    EXPECT_LT(half, 0.2f);
    // Each block sweeps from closed to open and the next starts closed again, so the tone gets
    // through only in part of each block.
    const float sweep = peakThrough(0.0f, 1.0f); // opening within each block
    EXPECT_GT(sweep, 0.02f);
}

TEST_F(Strip, DriveSaturatesWithMakeUpSoFullScaleStaysFullScale)
{
    state.drive.reset(1.0f);
    ToneStack tone;
    std::vector<float> l(kN, 0.0f), r(kN, 0.0f);
    for (int k = 0; k < kN; ++k)
        l[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k)]
            = 0.05f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * k / 48000.0));
    engine.runInsert(tone, state, 0.0f, 0.0f, l.data(), r.data(), kN);
    // The drive gain is 1 + 9 x drive, so full drive gives 10.
    EXPECT_EQ(tone.driveGain, 10.0f);
    EXPECT_FLOAT_EQ(tone.makeup, 1.0f / std::tanh(10.0f));
    float peak = 0.0f;
    for (float v : l)
        peak = std::max(peak, std::fabs(v));
    // The input peaks at 0.05, so the saturator sees 0.5 and gives tanh(0.5), about 0.46; without
    // drive the peak would stay at 0.05.
    EXPECT_GT(peak, 0.3f); // small signals are lifted by the drive
    EXPECT_LE(peak, 1.0f);
}

TEST(NoteList, EventsBecomeSortedNotesAndTheListHoldsAtMost128)
{
    Engine e;
    e.prepare(48000, 512);
    PlayerState s;
    Engine::Channel& c = *e.channels[0];

    // What the sequencer left in the list first.
    c.eventCount = 100;
    // Frames run from 200 down to 101, the reverse of the order wanted. Notes stay below 100 so
    // that these entries can be told from the queued ones.
    for (int k = 0; k < 100; ++k)
        c.events[static_cast<std::size_t>(k)] = synth::SynthEvent {200 - k, synth::NoteOn, k, 0.5f, false};
    for (int k = 0; k < 40; ++k) {
        VoiceEvent v;
        v.kind = VoiceEvent::kTrigger;
        v.offset = k;
        // Notes from 1000 up mark an entry as coming from the player's queue.
        v.note = static_cast<float>(1000 + k);
        v.live = true;
        s.events.push(v);
    }
    e.takeNoteEvents(s, c, kN);
    EXPECT_EQ(c.eventCount, 128);
    EXPECT_TRUE(s.events.empty()); // the rest are dropped, not kept for the next block
    for (int k = 1; k < c.eventCount; ++k)
        ASSERT_LE(c.events[static_cast<std::size_t>(k - 1)].frame, c.events[static_cast<std::size_t>(k)].frame);
    int fromRing = 0;
    for (int k = 0; k < c.eventCount; ++k)
        if (c.events[static_cast<std::size_t>(k)].note >= 1000) {
            ++fromRing;
            EXPECT_LT(c.events[static_cast<std::size_t>(k)].note, 1028); // the first 28 in ring order
        }
    // The 100 entries already there are kept and leave room for 28 of the 40 queued.
    EXPECT_EQ(fromRing, 28);
}

TEST(NoteList, KindsMapToNoteEntriesAndOffsetsAreClamped)
{
    Engine e;
    e.prepare(48000, 512);
    PlayerState s;
    Engine::Channel& c = *e.channels[0];
    const auto push = [&](std::uint8_t kind, int offset, float note, float velocity) {
        VoiceEvent v;
        v.kind = kind;
        v.offset = offset;
        v.note = note;
        v.velocity = velocity;
        s.events.push(v);
    };
    push(VoiceEvent::kStart, 3, 0.0f, 1.0f); // not a note
    push(VoiceEvent::kTrigger, -50, 4.6f, 2.0f);
    // In a block of 64 frames the offset 999 becomes the last frame, 63, so this event sorts to
    // the end although it was queued third. The note -2.4 rounds to -2.
    push(VoiceEvent::kNoteOff, 999, -2.4f, 1.0f);
    push(VoiceEvent::kStop, 10, 0.0f, 1.0f);
    // Shares frame 10 with the stop before it; the sort must keep the order in which the two were
    // queued.
    push(VoiceEvent::kKill, 10, 0.0f, 1.0f);
    push(77, 5, 0.0f, 1.0f); // unknown
    // A note or velocity that is not a number becomes 0, but the event itself is kept.
    push(VoiceEvent::kTrigger, 20, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    // takeNoteEvents appends to what the list holds, so the count has to start at zero for the
    // indices below.
    c.eventCount = 0;
    e.takeNoteEvents(s, c, 64);
    // Seven events went in; the start and the unknown kind leave no entry.
    ASSERT_EQ(c.eventCount, 5);
    const auto& ev = c.events;
    EXPECT_EQ(ev[0].frame, 0);
    EXPECT_EQ(ev[0].kind, synth::NoteOn);
    EXPECT_EQ(ev[0].note, 5);
    EXPECT_EQ(ev[0].velocity, 1.0f);
    EXPECT_EQ(ev[1].frame, 10);
    EXPECT_EQ(ev[1].kind, synth::StopSequenced);
    EXPECT_EQ(ev[2].kind, synth::Kill);
    EXPECT_EQ(ev[3].frame, 20);
    EXPECT_EQ(ev[3].note, 0);
    EXPECT_EQ(ev[3].velocity, 0.0f);
    EXPECT_EQ(ev[4].frame, 63);
    EXPECT_EQ(ev[4].kind, synth::NoteOff);
    EXPECT_EQ(ev[4].note, -2);
}

} // namespace
} // namespace jorv
