// The poly bank: voice stealing, rates, held keys, gate and release, the sustain loop with its
// crossfade, slice fades, band-limited reads, stems, and the hand-back of samples.
#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/sources/PolyBank.h"
#include "jorv/stems/StemSet.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace jorv {
namespace {

using SamplePtr = std::shared_ptr<const SampleData>;

// Builds a sample from one or two channels. With no right channel the left is copied, so both
// outputs carry the same signal. The frame count comes from the left channel alone, so a right
// channel of another length is not reflected in it.
SamplePtr makeSample(std::vector<float> left, std::vector<float> right = {}, float rate = 48000.0f)
{
    auto s = std::make_shared<SampleData>();
    // The size has to be read before the next line moves the vector away.
    s->frames = static_cast<std::int32_t>(left.size());
    s->left = std::move(left);
    // The copy is taken from s->left, since left itself has already been moved from.
    s->right = right.empty() ? s->left : std::move(right);
    s->sampleRate = rate;
    return s;
}

// With a constant signal the read position does not matter, so a rendered frame shows a voice's
// gain and envelope directly: 0.5 at gain 0.8 reads 0.4 once the attack is over.
SamplePtr dc(int frames, float value)
{
    return makeSample(std::vector<float>(static_cast<std::size_t>(frames), value));
}

// Frame k holds k / 1000: the output tells the read position.
SamplePtr ramp(int frames)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>(k) / 1000.0f;
    return makeSample(std::move(x));
}

SamplePtr sine(int frames, double cyclesPerFrame, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)]
            = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerFrame * k));
    return makeSample(std::move(x));
}

struct Out {
    std::vector<float> l, r;
};

// Renders in blocks of at most 256 frames, so 1000 frames become 256, 256, 256 and 232. The voices
// keep their state in the bank, so a second call continues where the first stopped, and frame 0 of
// its result is the next frame in time.
Out render(PolyBank& bank, int frames)
{
    // renderAdd mixes into what is already there, so the buffers must start at zero.
    Out o {std::vector<float>(static_cast<std::size_t>(frames), 0.0f),
        std::vector<float>(static_cast<std::size_t>(frames), 0.0f)};
    for (int done = 0; done < frames; done += 256) {
        const int n = std::min(256, frames - done);
        bank.renderAdd(o.l.data() + done, o.r.data() + done, n);
    }
    return o;
}

// A voice counts while it owns a sample and is not waiting to hand it back. A waiting voice still
// owns its sample but no longer sounds, so testing the pointer alone would count too many.
int active(const PolyBank& bank)
{
    int count = 0;
    for (const auto& v : bank.voices)
        count += v.sample != nullptr && !v.retirePending ? 1 : 0;
    return count;
}

// Sets or clears one key in the player's bit mask. Offset -36 is bit 0 of word 0, offset 0 is bit
// 36, and offset 30 is index 66, which lands in word 1 as bit 2. Offsets below -36 would give a
// negative index and must not be passed.
void holdKey(PlayerState& s, int offset, bool on)
{
    const int k = offset + 36;
    const std::uint64_t bit = std::uint64_t {1} << (k & 63);
    if (on)
        s.heldKeys[static_cast<std::size_t>(k >> 6)].fetch_or(bit);
    else
        s.heldKeys[static_cast<std::size_t>(k >> 6)].fetch_and(~bit);
}

TEST(PolyBank, ANinthNoteStealsTheSameNoteElseTheOldest)
{
    PolyBank bank;
    auto s = dc(48000, 0.1f);
    // Fills the bank so that voice k plays note k and the ages run from 1 to 8 in the same order.
    for (int note = 0; note < PolyBank::kVoices; ++note)
        bank.noteOn(s, note, 0, 48000, false, 1.0f, false, 0);
    EXPECT_EQ(active(bank), 8);

    bank.noteOn(s, 3, 0, 48000, false, 1.0f, false, 0);
    // Age is a running count of note starts, so the ninth start stamps 9 on the voice it takes
    // over.
    EXPECT_EQ(bank.voices[3].age, 9u) << "the voice already playing note 3 is re-used";
    bank.noteOn(s, 20, 0, 48000, false, 1.0f, false, 0);
    EXPECT_EQ(bank.voices[0].note, 20) << "else the oldest";
    // Voice 0 became the youngest when it took note 20, so the oldest is now voice 1.
    bank.noteOn(s, 21, 0, 48000, false, 1.0f, false, 0);
    EXPECT_EQ(bank.voices[1].note, 21);
    // The count goes up per steal, even though all the voices share one sample.
    EXPECT_EQ(bank.retiredCount, 3) << "each stolen voice handed its sample back";
}

TEST(PolyBank, AVoiceWaitingToHandBackItsSampleIsNeverStolenUnlessAllAre)
{
    PolyBank bank;
    auto s = dc(1000, 0.1f);
    for (int note = 0; note < PolyBank::kVoices; ++note)
        bank.noteOn(s, note, 0, 1000, false, 1.0f, false, 0);
    bank.voices[0].retirePending = true; // the oldest
    bank.voices[5].retirePending = true;
    // Voice 0 has the lowest age but is waiting, so the choice moves on to voice 1.
    EXPECT_EQ(bank.pickSlot(30), 1) << "the oldest voice that is not waiting";
    // Note 5 sits in voice 5, which is waiting, so the same-note match is passed over and the age
    // rule decides.
    EXPECT_EQ(bank.pickSlot(5), 1) << "a waiting voice of the same note is not taken either";
    for (auto& v : bank.voices)
        v.retirePending = true;
    // With all eight waiting there is no better choice, and the search still returns a valid index
    // rather than a failure value.
    EXPECT_EQ(bank.pickSlot(30), 0);
    EXPECT_FALSE(bank.anyActive());
}

TEST(PolyBank, WithTheRetiredListFullANoteThatNeedsARetireIsDroppedAndSilenceKeepsSamples)
{
    PolyBank bank;
    auto s = dc(1000, 0.1f);
    auto other = dc(1000, 0.2f);
    for (int note = 0; note < PolyBank::kVoices; ++note)
        bank.noteOn(s, note, 0, 1000, false, 1.0f, false, 0);
    // Both the entries and the count are set by hand, so the list looks just as it would after
    // that many real retires.
    for (auto& r : bank.retired)
        r = s;
    bank.retiredCount = PolyBank::kRetired;
    // All eight voices are taken, so note 30 could start only by replacing a sample, and the old
    // one would have nowhere to go.
    bank.noteOn(other, 30, 0, 1000, false, 1.0f, false, 0);
    for (const auto& v : bank.voices)
        EXPECT_NE(v.sample, other) << "no voice could let its sample go: the note was dropped";

    bank.silence();
    EXPECT_FALSE(bank.anyActive()) << "silent at once";
    for (const auto& v : bank.voices) {
        EXPECT_TRUE(v.retirePending);
        EXPECT_EQ(v.sample, s) << "kept until there is room";
        // The level drops to zero even though the sample stays, so a waiting voice adds nothing to
        // the mix.
        EXPECT_EQ(v.level, 0.0f);
    }
    // The engine passes the list on and offers the waiting voices again.
    for (auto& r : bank.retired)
        r = nullptr;
    bank.retiredCount = 0;
    // A retire that failed for lack of room can be repeated: this time it moves the sample to the
    // list and clears the pending flag.
    for (auto& v : bank.voices)
        bank.retire(v);
    EXPECT_EQ(bank.retiredCount, 8);
    for (const auto& v : bank.voices) {
        EXPECT_EQ(v.sample, nullptr);
        EXPECT_FALSE(v.retirePending);
    }
}

// The limits are inclusive for notes, -36 to +36, and the end of a span is exclusive: 1000 is
// accepted for 1000 frames while 1001 is not. A rejected note leaves the bank idle.
TEST(PolyBank, NotesOutsideThreeOctavesSpansBeyondTheSampleAndNoSampleAreIgnored)
{
    struct Case {
        const char* name;
        int note;
        int start;
        int end;
        bool plays;
    };
    auto s = dc(1000, 0.1f);
    for (const Case& c :
        {Case {"+36", 36, 0, 1000, true}, Case {"-36", -36, 0, 1000, true}, Case {"+37", 37, 0, 1000, false},
            Case {"-37", -37, 0, 1000, false}, Case {"empty span", 0, 500, 500, false},
            Case {"beyond the sample", 0, 0, 1001, false}, Case {"negative start", 0, -10, 100, false}}) {
        SCOPED_TRACE(c.name);
        PolyBank bank;
        bank.noteOn(s, c.note, c.start, c.end, false, 1.0f, false, 0);
        EXPECT_EQ(bank.anyActive(), c.plays);
    }
    PolyBank bank;
    bank.noteOn(nullptr, 0, 0, 10, false, 1.0f, false, 0);
    EXPECT_FALSE(bank.anyActive());

    // A damaged sample whose channels hold fewer frames than it claims.
    auto damaged = std::make_shared<SampleData>(*dc(1000, 0.1f));
    // The frames field still says 1000, so a check against that field alone would let the voice
    // read past the end of the right channel. The span has to fit the shorter channel, which is
    // why an end of 400 plays below and 1000 does not.
    damaged->right.resize(400);
    bank.noteOn(damaged, 0, 0, 1000, false, 1.0f, false, 0);
    EXPECT_FALSE(bank.anyActive());
    bank.noteOn(damaged, 0, 0, 400, false, 1.0f, false, 0);
    EXPECT_TRUE(bank.anyActive());
    // 2000 frames cover the 400 of the span and the fade that follows it, so the voice finishes by
    // itself.
    render(bank, 2000);
    EXPECT_FALSE(bank.anyActive());
}

TEST(PolyBank, ANoteReadsAtItsPitchTimesTheBaseRate)
{
    struct Case {
        int note;
        double base;
        double step;
    };
    // The step is 2^(note / 12) times the base rate, held between 1/64 and 64. Note 36 at base 10
    // would give 80 and is cut to 64; note -36 at base 0.01 would give 0.00125 and is raised to
    // 1/64.
    for (const Case& c : {Case {36, 1.0, 8.0}, Case {12, 0.5, 1.0}, Case {-12, 1.0, 0.5}, Case {36, 10.0, 64.0},
             Case {-36, 0.01, 1.0 / 64.0}}) {
        SCOPED_TRACE(c.note);
        PolyBank bank;
        bank.setBaseRate(c.base);
        bank.noteOn(ramp(20000), c.note, 0, 20000, false, 1.0f, false, 0);
        EXPECT_DOUBLE_EQ(bank.voices[0].step, c.step);
    }

    // Heard: after the attack, each output frame is one step further into the ramp.
    PolyBank bank;
    bank.noteOn(ramp(20000), 12, 0, 20000, false, 1.0f, false, 0);
    const Out o = render(bank, 100);
    // At step 2, output frame 50 reads position 100, where the ramp holds 0.100. Both frames
    // checked lie beyond the 24-frame attack, so the level is 1.
    EXPECT_NEAR(o.l[50], 0.100f, 1e-5f);
    EXPECT_NEAR(o.l[60], 0.120f, 1e-5f);

    // A new base rate re-derives the step of every sounding voice.
    bank.setBaseRate(0.25);
    // The note's own ratio of 2 is kept and multiplied by the new base: 2 * 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(bank.voices[0].step, 0.5);
}

TEST(PolyBank, NotesStartAfterTheirOffsetWithATwentyFourFrameAttack)
{
    PolyBank bank;
    bank.noteOn(dc(4000, 0.5f), 0, 0, 4000, false, 0.8f, false, 100);
    const Out o = render(bank, 200);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(o.l[static_cast<std::size_t>(k)], 0.0f);
    // Frame 112 is 12 frames after the start at 100, halfway up the attack: 0.5 * 0.8 * 0.5 = 0.2.
    EXPECT_NEAR(o.l[112], 0.5f * 0.8f * 12.0f / 24.0f, 1e-6f);
    EXPECT_NEAR(o.l[150], 0.5f * 0.8f, 1e-6f);
}

TEST(PolyBank, ASliceOfAHundredFramesWithATenMillisecondFadeInGetsHalfOfItAsAttack)
{
    PolyBank bank;
    bank.fadeInMs = 10.0f; // 480 frames at 48 kHz: held to half the slice
    bank.fadeOutMs = 10.0f; // held to what is left: 50
    bank.setBaseRate(2.0); // slices play at the base rate, whatever their index
    bank.setBaseRate(1.0);
    bank.noteOn(dc(1000, 1.0f), 5, 200, 300, false, 1.0f, true, 0);
    // Index 5 used as a pitch would give a step of about 1.33; a slice leaves it at the base rate.
    EXPECT_DOUBLE_EQ(bank.voices[0].step, 1.0);
    const Out o = render(bank, 100);
    // The slice fades follow a squared curve. At frame 40 of a 50-frame fade the linear value is
    // 0.8 and the gain 0.64; at frame 75, with 25 frames left of the release, it is 0.5 squared,
    // or 0.25.
    EXPECT_NEAR(o.l[40], (40.0f / 50.0f) * (40.0f / 50.0f), 1e-5f);
    EXPECT_NEAR(o.l[50], 1.0f, 1e-5f) << "attack over, release not begun";
    EXPECT_NEAR(o.l[75], (25.0f / 50.0f) * (25.0f / 50.0f), 1e-5f);
    EXPECT_NEAR(o.l[99], (1.0f / 50.0f) * (1.0f / 50.0f), 1e-5f);
}

TEST(PolyBank, AHeldKeyOnALoopPlayerLoopsItsSpanAndPlaysOutWhenReleasedWithTheGateOff)
{
    PolyBank bank;
    PlayerState state;
    auto s = ramp(1000);
    holdKey(state, 0, true);
    // The 99 is the note of the player's own voice. No playable key reaches it, so no held key is
    // skipped as already sounding.
    bank.syncHeld(state, s, 0, 1000, true, 1.0f, 99, true, nullptr);
    ASSERT_EQ(active(bank), 1);
    Out o = render(bank, 2500);
    // Frame 1200 of a 1000-frame loop reads position 200, and frame 2499 reads 499. The next
    // render therefore starts at position 500.
    EXPECT_NEAR(o.l[1200], 0.200f, 1e-5f) << "wrapped to the span's start";
    EXPECT_NEAR(o.l[2499], 0.499f, 1e-5f);

    holdKey(state, 0, false);
    // The bank learns of the release by comparing the key mask with its voices, so clearing the
    // bit has no effect until this call.
    bank.syncHeld(state, s, 0, 1000, true, 1.0f, 99, true, nullptr);
    o = render(bank, 1000);
    // The voice continues from position 500, so frame 400 reads 900. A voice still looping would
    // be at the same place here; the difference shows from frame 500, where it would have wrapped
    // to 0.
    EXPECT_NEAR(o.l[400], 0.900f, 1e-5f) << "plays on after the release";
    EXPECT_NEAR(o.l[499], 0.999f, 1e-5f);
    // At the end it repeats its last frame while fading over 240 frames.
    EXPECT_NEAR(o.l[500], 0.999f, 1e-5f);
    EXPECT_NEAR(o.l[501], 0.999f * (1.0f - 1.0f / 240.0f), 1e-5f);
    // 120 of the 240 fade frames have passed, which leaves half the level.
    EXPECT_NEAR(o.l[620], 0.999f * 0.5f, 1e-4f);
    EXPECT_FALSE(bank.anyActive());
    EXPECT_EQ(o.l[800], 0.0f);
    // Ending by itself also hands the sample back through the retired list, just as stealing does.
    EXPECT_EQ(bank.retiredCount, 1);
}

TEST(PolyBank, WithTheGateOnAReleaseFadesOverTheGateReleaseFromTheCurrentLevel)
{
    PolyBank bank;
    bank.gateOn = true;
    bank.gateReleaseFrames = 100;
    bank.noteOn(dc(48000, 0.5f), 7, 0, 48000, false, 1.0f, false, 0);
    render(bank, 12); // halfway up the attack
    bank.noteOff(7);
    EXPECT_FALSE(bank.voices[0].held);
    const float slope = bank.voices[0].slope;
    // The slope is the current level divided by the release length: 12 of 24 attack frames give
    // 0.5, and 0.5 / 100 per frame reaches zero after 100 frames. Starting from full level instead
    // would make the sound jump up.
    EXPECT_NEAR(slope, -0.5f / 100.0f, 1e-6f);
    // Working the slope out again from the level at a repeated release would stretch the fade, so
    // a voice already released is left alone.
    bank.releaseAll(); // a second release changes nothing
    bank.noteOff(7);
    EXPECT_EQ(bank.voices[0].slope, slope);
    const Out o = render(bank, 120);
    // After 50 of the 100 frames the level has gone from 0.5 to 0.25, applied to a signal of 0.5.
    EXPECT_NEAR(o.l[50], 0.5f * 0.25f, 1e-4f);
    EXPECT_FALSE(bank.anyActive()) << "retired once the release reached 0";

    // With the gate off, a note off only lets the note play on.
    bank.gateOn = false;
    bank.noteOn(dc(48000, 0.5f), 7, 0, 48000, false, 1.0f, false, 0);
    render(bank, 100);
    bank.noteOff(7);
    render(bank, 1000);
    // Only 1100 of the 48000 frames have been played, so the voice can be silent here only if the
    // note off had stopped it.
    EXPECT_TRUE(bank.anyActive());
}

TEST(PolyBank, TheNoteThePlayersOwnVoicePlaysIsNeverDoubled)
{
    PolyBank bank;
    PlayerState state;
    auto s = dc(48000, 0.1f);
    holdKey(state, 0, true);
    holdKey(state, 5, true);
    // Keys 0 and 5 are both down, but 5 is the own voice's note, so the bank starts just note 0.
    bank.syncHeld(state, s, 0, 48000, false, 1.0f, 5, true, nullptr);
    ASSERT_EQ(active(bank), 1);
    EXPECT_EQ(bank.voices[0].note, 0);

    // The own voice moves on to note 0: note 5 joins the bank, note 0 is let go.
    bank.syncHeld(state, s, 0, 48000, false, 1.0f, 0, true, nullptr);
    EXPECT_EQ(bank.voices[1].note, 5);
    // Key 0 is still down; the voice is released because the own voice now covers that note. With
    // the gate off it keeps sounding, which is why two voices are counted below.
    EXPECT_FALSE(bank.voices[0].held);

    // Keys beyond +36 are never played.
    state.heldKeys[1].fetch_or(std::uint64_t {1} << 20);
    // Bit 20 of word 1 is index 84, which is offset +48. The mask has room for such keys, so the
    // range has to be limited when it is read.
    bank.syncHeld(state, s, 0, 48000, false, 1.0f, 0, true, nullptr);
    EXPECT_EQ(active(bank), 2);
}

TEST(PolyBank, HeldKeysOnASlicePlayerPlayTheirSlicesAtTheBaseRate)
{
    PolyBank bank;
    PlayerState state;
    bank.setBaseRate(0.5);
    SliceSet slices;
    // Positions are fractions of the whole sample, not of the span passed to syncHeld: 0.25 of
    // 1000 frames is 250, although the span ends at 900.
    slices.positions = {0.0f, 0.25f, 0.5f};
    auto s = dc(1000, 0.2f);
    holdKey(state, 1, true);
    holdKey(state, 2, true);
    holdKey(state, 3, true); // no such slice
    holdKey(state, -1, true); // nor below 0
    bank.syncHeld(state, s, 0, 900, false, 1.0f, -100, true, &slices);
    ASSERT_EQ(active(bank), 2);
    EXPECT_TRUE(bank.voices[0].isSlice);
    // A slice ends where the next begins, so key 1 plays 250 to 500.
    EXPECT_EQ(bank.voices[0].start, 250);
    EXPECT_EQ(bank.voices[0].end, 500);
    EXPECT_EQ(bank.voices[1].start, 500);
    EXPECT_EQ(bank.voices[1].end, 900) << "the last slice runs to the player's span end";
    // Treated as a pitch, key 2 would give 0.5 * 2^(2/12), about 0.56.
    EXPECT_DOUBLE_EQ(bank.voices[1].step, 0.5);
}

// The sustain loop: a held note loops between the loop points, crossfading into the loop
// start so the seam is smooth; released with the gate off it plays out to its end.
TEST(PolyBank, AHeldNoteLoopsItsSustainLoopWithASmoothCrossfade)
{
    // Finds the largest step between neighbouring output frames after the given one. A click at
    // the loop seam shows up as one large step; starting at 100 leaves the attack out.
    const auto maxJump = [](const Out& o, int from) {
        float j = 0.0f;
        for (std::size_t k = static_cast<std::size_t>(from) + 1; k < o.l.size(); ++k)
            j = std::max(j, std::fabs(o.l[k] - o.l[k - 1]));
        return j;
    };
    // At amplitude 0.5 this tone moves by at most about 0.029 per frame. The limit of 0.06 leaves
    // room for the crossfade, while a hard seam jumps from about +0.43 to -0.43.
    auto s = sine(48000, 440.0 / 48000.0);
    for (int xfade : {480, 0}) {
        SCOPED_TRACE(xfade);
        PolyBank bank;
        bank.sustainStart = 10000;
        bank.sustainEnd = 20000; // 91.7 cycles: the loop's ends do not meet
        bank.sustainXfade = xfade;
        bank.noteOn(s, 0, 0, 48000, false, 1.0f, false, 0);
        const Out o = render(bank, 100000);
        EXPECT_TRUE(bank.anyActive()) << "held: still looping long after the sample would have ended";
        if (xfade > 0)
            EXPECT_LT(maxJump(o, 100), 0.06f);
        else
            EXPECT_GT(maxJump(o, 100), 0.2f) << "without a crossfade the seam clicks";
    }

    // Released with the gate off it leaves the loop and plays out; with the gate on it keeps
    // looping while it fades.
    for (bool gate : {false, true}) {
        SCOPED_TRACE(gate);
        PolyBank bank;
        bank.sustainStart = 10000;
        bank.sustainEnd = 20000;
        bank.sustainXfade = 480;
        bank.gateOn = gate;
        // The release is longer than the 40000 frames rendered after the note off, so the gated
        // voice is still fading when it is checked.
        bank.gateReleaseFrames = 48000;
        bank.noteOn(s, 0, 0, 48000, false, 1.0f, false, 0);
        render(bank, 30000);
        bank.noteOff(0);
        // The voice leaves from somewhere in the loop, between 10000 and 20000, so at most 38000
        // frames remain to the end of the sample and 40000 are enough to finish.
        render(bank, 40000);
        if (gate) {
            EXPECT_TRUE(bank.anyActive());
            // A voice that had left the loop would be past 20000 by now.
            EXPECT_LT(bank.voices[0].position, 20000.0);
        } else {
            EXPECT_FALSE(bank.anyActive()) << "played out to the end of the sample";
        }
    }
}

TEST(PolyBank, ReadsAboveAQuarterOctaveAreBandLimitedAndBelowItLinear)
{
    // The fixed seed gives the same noise on each run. Noise differs from frame to frame, so a
    // wrong position or the wrong kind of read shows at once.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> noise(20000);
    for (float& x : noise)
        x = u(rng);
    auto s = makeSample(noise);

    // A quarter octave is a ratio of about 1.19, so 1.15 lies below it and 1.25 and 3.0 above.
    for (double step : {1.15, 1.25, 3.0}) {
        SCOPED_TRACE(step);
        PolyBank bank;
        bank.setBaseRate(step);
        bank.noteOn(s, 0, 0, 20000, false, 1.0f, false, 0);
        const Out o = render(bank, 1000);
        // Starting at 100 skips the attack, so the output equals the plain read with no envelope
        // on it.
        for (int k = 100; k < 1000; k += 37) {
            const double pos = k * step;
            float want = 0.0f, ignored = 0.0f;
            if (step > dsp::kBandLimitedReadThreshold) {
                // The noise serves as both channels because the read returns a pair; the second
                // result is not needed.
                dsp::bandLimitedRead(noise.data(), noise.data(), 0, pos, step, want, ignored);
            } else {
                const auto i = static_cast<std::size_t>(pos);
                const auto f = static_cast<float>(pos - static_cast<double>(i));
                want = noise[i] + (noise[i + 1] - noise[i]) * f;
            }
            ASSERT_NEAR(o.l[static_cast<std::size_t>(k)], want, 1e-5f) << "frame " << k;
        }
    }
}

TEST(PolyBank, FastReadsDoNotAlias)
{
    // A tone at 0.45 of the rate read at twice the speed would alias to 0.1 of the rate at
    // full level; band-limited, it is filtered away.
    auto s = sine(48000, 0.45);
    PolyBank bank;
    bank.setBaseRate(2.0);
    bank.noteOn(s, 0, 0, 48000, false, 1.0f, false, 0);
    const Out o = render(bank, 10000);
    double sum = 0.0;
    // The sum covers 8000 frames after the attack. The RMS of a full-level sine is its amplitude
    // over the square root of 2: 0.5 / 1.414 = 0.35.
    for (std::size_t k = 1000; k < 9000; ++k)
        sum += o.l[k] * o.l[k];
    EXPECT_LT(std::sqrt(sum / 8000.0), 0.01) << "the unfiltered alias would have an RMS of 0.35";
}

TEST(PolyBank, BandLimitedTapsNeverReadOutsideTheVoicesSpan)
{
    std::vector<float> x(4000, 100.0f);
    // Frames outside the span are 200 times louder than those inside, so a single filter tap
    // reaching over either edge would push the output past the limit.
    std::fill(x.begin() + 1000, x.begin() + 2000, 0.5f);
    PolyBank bank;
    bank.setBaseRate(3.0);
    bank.noteOn(makeSample(x), 0, 1000, 2000, false, 1.0f, false, 0);
    // At step 3 the 1000-frame span lasts about 334 output frames, so this render takes in the
    // start, the end and the fade after it.
    const Out o = render(bank, 1000);
    for (float v : o.l)
        ASSERT_LE(std::fabs(v), 0.5f + 1e-4f);
    EXPECT_FALSE(bank.anyActive());
}

TEST(PolyBank, TheStemSelectionTakesEffectAtOnceWhenSilentAndCrossfadesWhileSounding)
{
    auto s = dc(50000, 1.0f);
    stems::StemSet set(s, false);
    for (int k = 0; k < set.frames; ++k) {
        // Each stem has its own constant and the whole sample is 1.0, so the output level tells
        // which source is being read.
        set.drumsL[static_cast<std::size_t>(k)] = set.drumsR[static_cast<std::size_t>(k)] = 0.1f;
        set.bassL[static_cast<std::size_t>(k)] = set.bassR[static_cast<std::size_t>(k)] = 0.2f;
        set.vocalsL[static_cast<std::size_t>(k)] = set.vocalsR[static_cast<std::size_t>(k)] = 0.3f;
    }
    // Readiness is kept per chunk, and a chunk not marked ready is replaced by the whole sample,
    // as the last part of this test shows.
    for (int c = 0; c < set.chunks; ++c)
        set.markReady(c);

    PolyBank bank;
    bank.stems = &set;
    bank.stemFadeFrames = 240;
    bank.stemSelection = 1; // drums
    bank.noteOn(s, 0, 0, 50000, false, 1.0f, false, 0);
    Out o = render(bank, 100);
    EXPECT_NEAR(o.l[50], 0.1f, 1e-6f) << "silent before: the selection applies at once";

    bank.stemSelection = 2; // bass, while sounding
    o = render(bank, 256);
    EXPECT_NEAR(o.l[0], 0.1f, 1e-6f);
    // Half of each stem: 0.5 * 0.1 + 0.5 * 0.2 = 0.15.
    EXPECT_NEAR(o.l[120], 0.15f, 1e-3f) << "halfway through the 240-frame crossfade";
    EXPECT_NEAR(o.l[250], 0.2f, 1e-6f);

    // A voice on another sample plays that sample as it is.
    bank.noteOn(dc(50000, 0.7f), 3, 0, 50000, false, 1.0f, false, 0);
    o = render(bank, 100);
    // The bass stem at 0.2 and the other sample at its own 0.7 add up; the selection applies per
    // voice, to those playing the sample the stems belong to.
    EXPECT_NEAR(o.l[60], 0.2f + 0.7f, 1e-5f);

    // Stems that are not separated yet: the whole sample.
    bank.silence();
    // The new note starts at frame 0, in the chunk cleared here, so it reads 1.0 from the sample
    // itself rather than 0.2 from the bass stem.
    set.chunkReady[0].store(0);
    bank.noteOn(s, 0, 0, 50000, false, 1.0f, false, 0);
    o = render(bank, 100);
    EXPECT_NEAR(o.l[60], 1.0f, 1e-6f);
}

TEST(PolyBank, DamagedSamplesNeverReachTheOutputAsNonNumbers)
{
    std::vector<float> x(4000, 0.5f);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[2000] = std::numeric_limits<float>::infinity();
    auto s = makeSample(x);
    auto noRight = std::make_shared<SampleData>(*dc(3000, 0.25f));
    noRight->right.clear();
    auto badRate = std::make_shared<SampleData>(*dc(3000, 0.25f));
    badRate->sampleRate = std::numeric_limits<float>::quiet_NaN();
    // The two rates fall on either side of the band-limited threshold, so both kinds of read are
    // run on the same input.
    for (double base : {1.0, 3.0}) {
        PolyBank bank;
        // 1e30 ms is far more frames than an integer can hold, and NaN makes ordered comparisons
        // false, so the two values test the limits on fade lengths in different ways.
        bank.fadeInMs = 1e30f;
        bank.fadeOutMs = std::numeric_limits<float>::quiet_NaN();
        bank.setBaseRate(base);
        bank.noteOn(s, 0, 0, 4000, false, 1.0f, false, 0);
        bank.noteOn(noRight, 1, 0, 3000, false, 1.0f, false, 0);
        bank.noteOn(badRate, 0, 10, 3000, false, std::numeric_limits<float>::quiet_NaN(), true, 0);
        bank.noteOn(badRate, 2, 10, 3000, false, 1.0f, true, 0);
        const Out o = render(bank, 5000);
        for (std::size_t k = 0; k < o.l.size(); ++k) {
            ASSERT_TRUE(std::isfinite(o.l[k]) && std::isfinite(o.r[k])) << k;
        }
        EXPECT_GT(*std::max_element(o.r.begin(), o.r.end()), 0.2f) << "a missing right channel reads the left";
    }
}

TEST(PolyBank, RenderingNeverTouchesTheHeap)
{
    PolyBank bank;
    PlayerState state;
    auto s = sine(48000, 0.01);
    bank.sustainStart = 1000;
    bank.sustainEnd = 3000;
    bank.sustainXfade = 200;
    // The buffers and the sample are created before counting starts. The render helper is not used
    // inside because its vectors would be counted as allocations.
    std::vector<float> l(256), r(256);
    const test::HeapCounts heap = test::heapOpsDuring([&] {
        // Seven notes, -12 to 24 in steps of 6, and held key 30 fill the eight voices. Their steps
        // run from 0.5 to about 5.7, so linear and band-limited reads both take place while the
        // heap is watched.
        for (int note = -12; note <= 24; note += 6)
            bank.noteOn(s, note, 0, 48000, false, 0.8f, false, 10);
        holdKey(state, 30, true);
        bank.syncHeld(state, s, 0, 48000, true, 1.0f, 0, true, nullptr);
        // 400 blocks of 256 are 102400 frames, more than twice the sample's length. Looping, the
        // release at block 200 and voices reaching their end all fall inside the counted part.
        for (int b = 0; b < 400; ++b) {
            if (b == 200)
                bank.releaseAll();
            bank.renderAdd(l.data(), r.data(), 256);
        }
        bank.silence();
    });
    EXPECT_TRUE(heap.clean()) << heap.allocations << " allocations, " << heap.frees << " frees";
}

} // namespace
} // namespace jorv
