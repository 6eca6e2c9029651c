// Triggered notes: one-shots and slices, velocity, latency-aligned leads, note-offs, the
// gate and the sustain loop, natural ends, stops, retriggers and the edge and seam fades.
#include "jorv/state/sources/SliceSet.h"
#include "jorv/sources/tests/VoiceRig.h"

#include <gtest/gtest.h>

namespace jorv {
namespace {

using test::VoiceRig;

VoiceRig& oneShot(VoiceRig& r, test::SamplePtr s)
{
    r.state.mode.set(static_cast<int>(PlayMode::OneShot));
    r.load(std::move(s));
    r.step();
    return r;
}

TEST(VoiceNote, AOneShotAtPositionOneStartsOnTheLastFrame)
{
    VoiceRig r;
    oneShot(r, test::ramp(1000));
    r.push(test::triggerEvent(1.0f));
    r.step();
    // The last frame alone: one frame, its own end fade.
    EXPECT_FLOAT_EQ(r.at(256), 1000.0f / 1.0e6f);
    EXPECT_EQ(r.peak(257, 255), 0.0f);
    EXPECT_FALSE(r.voice.playing);
}

TEST(VoiceNote, VelocityIsClampedToZeroOne)
{
    for (const auto& [velocity, gain] : {std::pair {2.5f, 1.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f}}) {
        VoiceRig r;
        oneShot(r, test::dc(10000, 0.5f));
        r.push(test::triggerEvent(0.0f, 0.0f, velocity));
        r.step();
        EXPECT_FLOAT_EQ(r.voice.gain, gain);
        EXPECT_FLOAT_EQ(r.at(256 + 100), 0.5f * gain);
    }
}

TEST(VoiceNote, AShortOneShotFadesOverExactlyWhatRemainsAndEndsOnItsLastFrame)
{
    // 100 frames: too short for the 24-frame onset and the 240-frame fade, so the fade-out
    // takes the whole note and reaches its end exactly on the note's last frame.
    VoiceRig r;
    oneShot(r, test::dc(100, 0.5f));
    r.push(test::triggerEvent(0.0f));
    r.step();
    const std::int64_t t = 256;
    for (int k = 0; k < 100; ++k)
        ASSERT_FLOAT_EQ(r.at(t + k), 0.5f * static_cast<float>(100 - k) / 100.0f) << k;
    EXPECT_EQ(r.at(t + 100), 0.0f);
    EXPECT_FALSE(r.voice.playing);
    EXPECT_FALSE(r.voice.busy());
    EXPECT_EQ(r.voice.droppedBlocks(), 0);
}

TEST(VoiceNote, AOneShotThroughALatencyEndsWithItsSoundNotBefore)
{
    // With 300 frames of latency, the 1000-frame note sounds from 300 to 1299; the end fade
    // still lands on its last frame.
    VoiceRig r(test::delayStretchers<300>);
    oneShot(r, test::dc(1000, 0.5f));
    r.push(test::triggerEvent(0.0f));
    r.run(8);
    const std::int64_t t = 256;
    EXPECT_EQ(r.peak(t, 300), 0.0f);
    EXPECT_FLOAT_EQ(r.at(t + 300 + 500), 0.5f);
    EXPECT_GT(r.at(t + 1299), 0.0f);
    EXPECT_LT(r.at(t + 1299), 0.01f);
    EXPECT_EQ(r.peak(t + 1300, 500), 0.0f);
    EXPECT_EQ(r.voice.droppedBlocks(), 0);
}

TEST(VoiceNote, AStopSoundsTwoHundredFortyMoreFramesFallingLinearly)
{
    VoiceRig r;
    r.load(test::dc(48000, 0.5f));
    r.play();
    r.step();
    r.push(test::startEvent(0.0));
    r.run(4);
    r.push(test::simpleEvent(VoiceEvent::kStop, 0.0f, 10));
    r.step();
    const std::int64_t s = 5 * 256 + 10;
    EXPECT_FLOAT_EQ(r.at(s - 1), 0.5f);
    for (int k = 0; k < 240; ++k)
        ASSERT_FLOAT_EQ(r.at(s + k), 0.5f * static_cast<float>(240 - k) / 240.0f) << k;
    EXPECT_EQ(r.at(s + 240), 0.0f);
    EXPECT_FALSE(r.voice.playing);
    EXPECT_FALSE(r.voice.synced);
}

TEST(VoiceNote, ARetriggerKeepsTheOldNoteAsAFallingTailUnderTheNewOnesFadeIn)
{
    VoiceRig r;
    oneShot(r, test::makeSample(std::vector<float>(20000, 0.5f), std::vector<float>(20000, 0.5f)));
    r.push(test::triggerEvent(0.0f));
    r.run(3);
    r.push(test::triggerEvent(0.0f, 0.0f, 0.5f, 100));
    r.run(3);
    const std::int64_t t = 4 * 256 + 100;
    // Old note: 0.5 falling linearly over 240 frames; new note at velocity 0.5 fading in.
    for (int k = 0; k < 240; ++k) {
        const float tail = 0.5f * (1.0f - static_cast<float>(k) / 240.0f);
        const float onset = 0.25f * (k >= 24 ? 1.0f : static_cast<float>(k) / 24.0f);
        ASSERT_NEAR(r.at(t + k), tail + onset, 1e-6f) << k;
    }
    EXPECT_FLOAT_EQ(r.at(t + 300), 0.25f);
}

TEST(VoiceNote, ALeadAlignsTheNotesFirstFrameWhateverTheLatency)
{
    // A trigger 300 frames early: the note's first frame leaves exactly 300 frames after the
    // trigger point, padded with silence through a 200-frame stretcher and trimmed through
    // a 500-frame one.
    struct Case {
        Voice::StretcherFactory factory;
        int latency;
    };
    for (const Case c : {Case {test::delayStretchers<200>, 200}, Case {test::delayStretchers<500>, 500}}) {
        const auto factory = c.factory;
        const int latency = c.latency;
        SCOPED_TRACE(latency);
        VoiceRig r(factory);
        oneShot(r, test::ramp(20000));
        VoiceEvent e = test::triggerEvent(0.0f, 0.0f, 1.0f, 40);
        e.aligned = true;
        e.lead = 300;
        r.push(e);
        r.run(4);
        const std::int64_t t = 256 + 40;
        EXPECT_EQ(r.peak(t, 301), 0.0f); // silence, then the onset's silent first frame
        EXPECT_NEAR(r.at(t + 301), 2.0f / 1.0e6f / 24.0f, 1e-12f);
        EXPECT_NEAR(r.at(t + 300 + 30), 31.0f / 1.0e6f, 1e-11f);
    }
}

TEST(VoiceNote, ANoteOffForAnotherNoteChangesNothingAndTheGateReleasesEvenInASustainLoop)
{
    VoiceRig r;
    r.state.gateOn.set(true);
    r.state.gateReleaseMs.set(10.0f); // 480 frames
    r.state.sustainLoop.set(true);
    r.state.markerLS.set(0.25f);
    r.state.markerLE.set(0.5f);
    oneShot(r, test::dc(4000, 0.5f));
    r.push(test::triggerEvent(0.0f, 3.0f));
    r.run(4);
    r.push(test::simpleEvent(VoiceEvent::kNoteOff, 5.0f));
    r.run(20); // well past the sample's end: the held note loops in its sustain loop
    EXPECT_TRUE(r.voice.playing);
    EXPECT_TRUE(r.voice.held);
    r.push(test::simpleEvent(VoiceEvent::kNoteOff, 3.0f, 0));
    const std::int64_t off = static_cast<std::int64_t>(r.historyL.size());
    r.step();
    r.step();
    EXPECT_FALSE(r.voice.held);
    EXPECT_FLOAT_EQ(r.at(off), 0.5f);
    EXPECT_FLOAT_EQ(r.at(off + 240), 0.5f * 240.0f / 480.0f);
    EXPECT_EQ(r.at(off + 480), 0.0f);
    EXPECT_FALSE(r.voice.playing);

    // The shortest release is one frame.
    VoiceRig q;
    q.state.gateOn.set(true);
    q.state.gateReleaseMs.set(0.0f);
    oneShot(q, test::dc(40000, 0.5f));
    q.push(test::triggerEvent(0.0f));
    q.run(2);
    q.push(test::simpleEvent(VoiceEvent::kNoteOff, 0.0f, 7));
    q.step();
    EXPECT_FLOAT_EQ(q.at(3 * 256 + 6), 0.5f);
    EXPECT_FLOAT_EQ(q.at(3 * 256 + 7), 0.5f);
    EXPECT_EQ(q.at(3 * 256 + 8), 0.0f);
}

TEST(VoiceNote, ASustainLoopWrapsSeamlesslyWhileHeldAndPlaysOutWhenReleased)
{
    // A sine whose sustain loop is not a whole number of periods: the 10 ms crossfade hides
    // the seam.
    VoiceRig r;
    r.state.sustainLoop.set(true);
    r.state.markerLS.set(0.25f);
    r.state.markerLE.set(0.5f);
    r.state.loopXfadeMs.set(10.0f);
    oneShot(r, test::sine(48000, 187.0, 0.5f));
    r.push(test::triggerEvent(0.0f));
    r.run(200); // 51200 frames: many wraps of the 12000-frame loop
    EXPECT_TRUE(r.voice.playing);
    // A sine of 187 Hz moves at most 2 pi 187 / 48000 * 0.5 = 0.0122 per frame; the loop is a
    // quarter period off, which without the crossfade jumps by about 0.7 at every wrap.
    EXPECT_LT(r.largestStep(300, 51000), 0.02f);
    EXPECT_GT(r.peak(40000, 2000), 0.45f);
    {
        VoiceRig hard;
        hard.state.sustainLoop.set(true);
        hard.state.markerLS.set(0.25f);
        hard.state.markerLE.set(0.5f);
        hard.state.loopXfadeMs.set(0.0f);
        oneShot(hard, test::sine(48000, 187.0, 0.5f));
        hard.push(test::triggerEvent(0.0f));
        hard.run(200);
        EXPECT_GT(hard.largestStep(300, 51000), 0.3f);
    }

    // Released with the gate off: it plays on to the span's end and fades there.
    r.push(test::simpleEvent(VoiceEvent::kNoteOff, 0.0f));
    r.run(200);
    EXPECT_FALSE(r.voice.playing);
    const auto end = static_cast<std::int64_t>(r.historyL.size());
    EXPECT_EQ(r.peak(end - 256, 256), 0.0f);
}

TEST(VoiceNote, SliceTriggersPlayTheirSliceAndTheLastEndsAtTheSpan)
{
    VoiceRig r;
    r.state.mode.set(static_cast<int>(PlayMode::Slice));
    r.state.markerE.set(0.9f); // the span ends at 9000
    const auto slices = makeSliceSet({0.0f, 0.25f, 0.5f, 0.5f, 0.75f}, SliceType::UserMarkers);
    r.voice.slices = slices.get();
    r.load(test::dc(10000, 0.5f));
    r.step();

    r.push(test::triggerEvent(0.0f, 4.0f)); // the last slice: 7500 to the span's end
    r.step();
    EXPECT_EQ(r.voice.sliceIndex, 4);
    EXPECT_EQ(r.voice.sliceStart, 7500);
    EXPECT_EQ(r.voice.spanEnd, 9000);
    r.run(10);
    EXPECT_FALSE(r.voice.playing);
    EXPECT_FLOAT_EQ(r.at(256 + 1000), 0.5f);
    EXPECT_GT(r.peak(256 + 1450, 50), 0.0f);
    EXPECT_EQ(r.peak(256 + 1500, 500), 0.0f);

    // Slice 2 starts where slice 3 does: empty, ignored; so are indices out of range.
    for (const float note : {2.0f, 5.0f, -1.0f}) {
        r.push(test::triggerEvent(0.0f, note));
        r.step();
        EXPECT_FALSE(r.voice.playing) << note;
    }
    r.voice.slices = nullptr;
    r.push(test::triggerEvent(0.0f, 1.0f));
    r.step();
    EXPECT_FALSE(r.voice.playing);
}

TEST(VoiceNote, ASliceShorterThanTheAttackGetsHalfItselfAndTheReleaseTheRest)
{
    // A 100-frame slice with 10 ms of attack and release (480 frames each).
    VoiceRig r;
    r.state.mode.set(static_cast<int>(PlayMode::Slice));
    r.state.fadeInMs.set(10.0f);
    r.state.fadeOutMs.set(10.0f);
    const auto slices = makeSliceSet({0.0f, 0.01f, 0.02f}, SliceType::UserMarkers);
    r.voice.slices = slices.get();
    r.load(test::dc(10000, 1.0f));
    r.step();
    r.push(test::triggerEvent(0.0f, 1.0f)); // 100 to 200
    r.step();
    // The fed frames: (q / 50)^2 for q < 50, then ((200 - f) / 50)^2 towards the end; the
    // output envelope (the natural-end fade over the 100 frames) multiplies them.
    const std::int64_t t = 256;
    for (int q = 0; q < 100; ++q) {
        const float attack = q < 50 ? static_cast<float>(q) / 50.0f : 1.0f;
        const float release = 100 - q < 50 ? static_cast<float>(100 - q) / 50.0f : 1.0f;
        const float envelope = static_cast<float>(100 - q) / 100.0f;
        ASSERT_NEAR(r.at(t + q), attack * attack * release * release * envelope, 1e-6f) << q;
    }
}

TEST(VoiceNote, ABarLoopFadesToSilenceAtItsEndWhenItsSampleDiffers)
{
    // 120 BPM, sample tempo 120, length a quarter bar: 24000 frames.
    struct Case {
        int frames;
        bool fade;
    };
    for (const Case c : {Case {30000, true}, Case {20000, true}, Case {24010, false}}) {
        SCOPED_TRACE(c.frames);
        VoiceRig r;
        r.state.sampleBpm.set(120.0f);
        r.state.loopLengthBarsX100.set(25);
        r.load(test::dc(c.frames, 0.5f));
        r.play(120.0);
        r.step();
        r.push(test::startEvent(0.0));
        r.runTo(24000 + 256 * 4);
        const int end = std::min(c.frames, 24000);
        if (c.fade) {
            EXPECT_EQ(r.voice.seamFadeAt, end);
            EXPECT_EQ(r.voice.seamFadeFrames, 240); // 5 ms
            // Raised cosine down to silence exactly at the loop's (or sample's) end.
            EXPECT_FLOAT_EQ(r.at(end - 120), 0.5f * 0.5f);
            EXPECT_NEAR(r.at(end - 1), 0.5f * (0.5f - 0.5f * std::cos(3.14159265f / 240.0f)), 1e-6f);
            EXPECT_EQ(r.peak(end, 24000 - end), 0.0f);
        } else {
            EXPECT_EQ(r.voice.seamFadeAt, -1);
            EXPECT_FLOAT_EQ(r.at(23999), 0.5f);
        }
        EXPECT_FLOAT_EQ(r.at(24000 + 100), 0.5f); // the next pass
    }
}

TEST(VoiceNote, SeamSmoothingAddsTheJumpAtTheWrapAndLetsItDecay)
{
    // A ramp loop jumps from its top back to its start; 3 ms of smoothing adds the jump to the
    // first frame after the wrap and lets it decay over 144 frames.
    VoiceRig r;
    r.state.loopSeamMs.set(3.0f);
    r.load(test::ramp(10000, 1.0e4f));
    r.play();
    r.step();
    r.push(test::startEvent(0.0));
    r.runTo(10000 + 400);
    const float jump = 2.0f * 1.0f - 0.9999f - 0.0001f; // 2 x[last] - x[prev] - x[first]
    EXPECT_FLOAT_EQ(r.at(9999), 1.0f);
    EXPECT_NEAR(r.at(10000), 0.0001f + jump, 1e-6f);
    EXPECT_NEAR(r.at(10072), 0.0073f + jump * 0.5f, 1e-5f);
    EXPECT_NEAR(r.at(10144), 0.0145f, 1e-6f);
    EXPECT_LT(r.largestStep(9990, 200), 0.03f);
}

} // namespace
} // namespace jorv
