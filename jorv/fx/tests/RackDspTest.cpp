// The rack's audio-thread machinery: empty racks, fades, bypass, reorders, tails, meters,
// reset, bad input and the real-time rules.
#include "jorv/fx/RackDsp.h"

#include "jorv/fx/tests/RackFixture.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

using jorv::fx::Effect;
using jorv::fx::Rack;
using jorv::test::impulse;
using jorv::test::largestJump;
using jorv::test::RackRig;
using jorv::test::sineStereo;
using jorv::test::Stereo;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Effect kAllKinds[]
    = {Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::crusher, Effect::doubler, Effect::tune};

bool sameBits(const Stereo& a, const Stereo& b)
{
    return a.size() == b.size() && std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float)) == 0
        && std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float)) == 0;
}

TEST(RackDsp, AnEmptyRackReturnsFalseAndLeavesEverythingAlone)
{
    RackRig rig;
    rig.dsp.tailFrames = 77;
    rig.dsp.heard = true;
    rig.rack.tuneLatency.set(9);
    auto s = sineStereo(440.0, 256);
    s.left[3] = kNaN;
    s.right[4] = 1.0e30f;
    const Stereo before = s;
    EXPECT_FALSE(rig.dsp.process(rig.rack, s.left.data(), s.right.data(), 256, rig.pool));
    EXPECT_TRUE(sameBits(s, before));
    EXPECT_EQ(rig.dsp.tailFrames, 0);
    EXPECT_FALSE(rig.dsp.heard);
    EXPECT_EQ(rig.rack.tuneLatency.get(), 0);

    // A kind outside the table counts as no effect.
    rig.rack.setKind(1, 12);
    EXPECT_FALSE(rig.dsp.process(rig.rack, s.left.data(), s.right.data(), 256, rig.pool));
    EXPECT_TRUE(sameBits(s, before));
}

TEST(RackDsp, AnEmptiedSlotKeepsTheRackRunningUntilItHasFadedOut)
{
    RackRig rig(48000.0, 128);
    rig.engage(0, Effect::crusher, {{0, 2.0f}});
    auto s = sineStereo(300.0, 1024);
    rig.run(s);
    rig.rack.setKind(0, Effect::empty);
    Stereo block = sineStereo(300.0, 128);
    EXPECT_TRUE(rig.dsp.process(rig.rack, block.left.data(), block.right.data(), 128, rig.pool)); // fading out
    EXPECT_TRUE(rig.dsp.process(rig.rack, block.left.data(), block.right.data(), 128, rig.pool)); // reaches 0
    EXPECT_TRUE(rig.dsp.process(rig.rack, block.left.data(), block.right.data(), 128, rig.pool)); // adopts 0
    EXPECT_FALSE(rig.dsp.process(rig.rack, block.left.data(), block.right.data(), 128, rig.pool));
}

TEST(RackDsp, AKindChangeFadesOutThenStartsTheNewKindClearedAtItsTargets)
{
    RackRig rig(48000.0, 240);
    rig.engage(0, Effect::flanger, {{3, 1.0f}});
    auto warm = sineStereo(440.0, 4800);
    rig.run(warm);
    auto& d = rig.dspAtPosition(0);
    ASSERT_EQ(d.fade, 1.0f);

    rig.set(0, Effect::crusher, {{0, 3.0f}});
    // Block A: the flanger fades to dry over exactly 240 frames and keeps its values.
    auto a = sineStereo(440.0, 240);
    const Stereo inA = a;
    rig.run(a);
    EXPECT_EQ(d.kind, Effect::flanger);
    EXPECT_EQ(d.fade, 0.0f);
    EXPECT_FLOAT_EQ(d.values[1], 0.7f);
    EXPECT_EQ(a.left[239], inA.left[239]);
    EXPECT_NE(a.left[0], inA.left[0]);

    // Block B: the crusher is adopted, its BITS already at 3 (no glide from the flanger's
    // values), its hold cleared so that frame 0 samples, and it fades in over 240 frames.
    auto b = sineStereo(440.0, 240);
    const Stereo inB = b;
    rig.run(b);
    EXPECT_EQ(d.kind, Effect::crusher);
    EXPECT_EQ(d.values[0], 3.0f);
    EXPECT_EQ(d.fade, 1.0f);
    EXPECT_TRUE(std::all_of(d.delayLeft.begin(), d.delayLeft.end(), [](float v) { return v == 0.0f; }));
    for (std::size_t i = 0; i < 240; ++i) {
        const float x = inB.left[i];
        const float crushed = std::round(x * 4.0f) / 4.0f;
        const float fade = static_cast<float>(i + 1) / 240.0f;
        ASSERT_NEAR(b.left[i], x + fade * (crushed - x), 1e-6f) << i;
    }
}

TEST(RackDsp, BypassFadesToDryThenIdlesWithNoMeterAndComesBackOverFiveMs)
{
    RackRig rig(48000.0, 240);
    rig.engage(0, Effect::comp, {{0, -40.0f}, {1, 20.0f}});
    auto s = sineStereo(200.0, 4800);
    rig.run(s);
    ASSERT_LT(rig.rack.meter[0].get(), -10.0f);
    auto& d = rig.dspAtPosition(0);

    rig.slotAtPosition(0).bypass.set(true);
    auto fadeOut = sineStereo(200.0, 240);
    const Stereo in = fadeOut;
    rig.run(fadeOut);
    EXPECT_EQ(d.fade, 0.0f);
    EXPECT_EQ(fadeOut.left[239], in.left[239]);

    auto idle = sineStereo(200.0, 480);
    const Stereo idleIn = idle;
    EXPECT_TRUE(rig.run(idle));
    EXPECT_TRUE(sameBits(idle, idleIn));
    EXPECT_EQ(rig.rack.meter[0].get(), 0.0f);
    EXPECT_EQ(rig.rack.note[0].get(), -1);

    rig.slotAtPosition(0).bypass.set(false);
    auto back = sineStereo(200.0, 240);
    const Stereo backIn = back;
    rig.run(back);
    EXPECT_EQ(d.fade, 1.0f);
    EXPECT_NEAR(back.left[0], backIn.left[0], std::abs(backIn.left[0]) / 200.0f + 1e-7f);
    EXPECT_EQ(d.kind, Effect::comp);
}

// Leaving bypass must not replay what the delay lines held from before the bypass.
TEST(RackDsp, ReEnablingABypassedDelaySlotStartsFromSilence)
{
    for (const Effect kind : {Effect::flanger, Effect::doubler, Effect::phaser}) {
        SCOPED_TRACE(jorv::fx::nameOf(kind));
        RackRig rig(48000.0, 256);
        rig.engage(0, kind, {{jorv::fx::mixIndexOf(kind), 1.0f}});
        auto loud = sineStereo(330.0, 9600, 48000.0, 0.8);
        rig.run(loud);
        rig.slotAtPosition(0).bypass.set(true);
        Stereo quiet(48000);
        rig.run(quiet);
        rig.slotAtPosition(0).bypass.set(false);
        Stereo after(4800);
        rig.run(after);
        EXPECT_EQ(rig.dspAtPosition(0).fade, 1.0f);
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after.left[i], 0.0f) << i;
            ASSERT_EQ(after.right[i], 0.0f) << i;
        }
    }
}

// The corrector's buffer would replay the same way: it stays lent, but starts again empty
// with its input faded in, as when it was first claimed.
TEST(RackDsp, ReEnablingABypassedTuneSlotRestartsTheCorrectorItKept)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::tune);
    auto s = sineStereo(446.0, 9600);
    rig.run(s);
    auto& d = rig.dspAtPosition(0);
    auto* tuner = d.tuner;
    ASSERT_NE(tuner, nullptr);
    rig.slotAtPosition(0).bypass.set(true);
    Stereo quiet(4800);
    rig.run(quiet);
    EXPECT_EQ(d.tuner, tuner);
    EXPECT_TRUE(rig.pool.inUse[0]);
    tuner->corrector.note = 64; // what a reset clears

    rig.slotAtPosition(0).bypass.set(false);
    auto again = sineStereo(446.0, 100);
    const Stereo in = again;
    rig.run(again);
    EXPECT_EQ(d.tuner, tuner);
    EXPECT_TRUE(rig.pool.inUse[0]);
    EXPECT_EQ(d.tuneFadeIn, 100);
    EXPECT_EQ(tuner->corrector.note, -1);
    EXPECT_EQ(rig.dsp.scratch[4][50], in.left[50] * (50.0f / 240.0f));
}

TEST(RackDsp, AtAReorderTheSlotsWhoseInputChangesDropTheirDelayedSignal)
{
    RackRig rig(48000.0, 240);
    rig.engage(0, Effect::flanger);
    rig.engage(1, Effect::crusher);
    rig.engage(2, Effect::doubler);
    rig.engage(3, Effect::tune);
    auto s = sineStereo(330.0, 4800);
    rig.run(s);
    auto& flanger = rig.dspAtPosition(0);
    auto& doubler = rig.dspAtPosition(2);
    auto& tune = rig.dspAtPosition(3);
    ASSERT_EQ(doubler.lineGain, 1.0f);
    rig.rack.move(1, 3); // flanger stays first; the doubler and the corrector get new inputs

    auto a = sineStereo(330.0, 240);
    rig.run(a); // fades to dry with the old order
    EXPECT_EQ(rig.dsp.orderGain, 0.0f);
    auto b = sineStereo(330.0, 120);
    rig.run(b); // switches, then fades back
    EXPECT_EQ(rig.dsp.order, rig.rack.order.get());
    EXPECT_EQ(flanger.lineGain, 1.0f); // kept running: its input did not change
    EXPECT_NEAR(doubler.lineGain, 0.5f, 1e-5f); // cleared at the switch, 120 of 240 frames back in
    EXPECT_EQ(tune.tuneFadeIn, 120);
    // Nothing of the old order is left in the doubler's lines beyond the 120 frames since.
    int written = 0;
    for (float v : doubler.delayLeft)
        written += v != 0.0f ? 1 : 0;
    EXPECT_LE(written, 120);
}

TEST(RackDsp, ChoosingTheSameKindAgainGlidesToTheDefaultsWithoutAFade)
{
    RackRig rig(48000.0, 64);
    rig.engage(0, Effect::flanger, {{1, 0.2f}});
    auto s = sineStereo(440.0, 1024);
    rig.run(s);
    auto& d = rig.dspAtPosition(0);
    const auto writePos = d.writePos;
    rig.rack.setKind(0, Effect::flanger);
    auto block = sineStereo(440.0, 64);
    rig.run(block);
    EXPECT_EQ(d.fade, 1.0f);
    EXPECT_EQ(d.kind, Effect::flanger);
    EXPECT_EQ(d.writePos, writePos + 64); // the state ran on
    EXPECT_NEAR(d.values[1], 0.2f + (0.7f - 0.2f) * 0.125f, 1e-6f); // one block of the one-pole
}

TEST(RackDsp, AReorderFadesToTheDryInputAndBackWithTheNewOrder)
{
    RackRig rig(48000.0, 240);
    rig.engage(0, Effect::crusher, {{0, 2.0f}});
    rig.engage(1, Effect::eq8, {{3, 12.0f}});
    auto s = sineStereo(1000.0, 2400);
    rig.run(s);
    const std::uint32_t before = rig.dsp.order;
    rig.rack.move(0, 1);
    const std::uint32_t after = rig.rack.order.get();
    ASSERT_NE(before, after);

    auto a = sineStereo(1000.0, 240);
    const Stereo inA = a;
    rig.run(a);
    EXPECT_EQ(rig.dsp.order, before);
    EXPECT_EQ(rig.dsp.orderGain, 0.0f);
    // The midpoint of the 10 ms cross-fade is the dry input itself.
    EXPECT_EQ(a.left[239], inA.left[239]);
    EXPECT_EQ(a.right[239], inA.right[239]);

    auto b = sineStereo(1000.0, 120);
    rig.run(b);
    EXPECT_EQ(rig.dsp.order, after);
    EXPECT_NEAR(rig.dsp.orderGain, 0.5f, 1e-6f);

    // A further move during the fade back sends the gain down again.
    rig.rack.move(0, 1);
    auto c = sineStereo(1000.0, 60);
    rig.run(c);
    EXPECT_NEAR(rig.dsp.orderGain, 0.25f, 1e-6f);
    EXPECT_EQ(rig.dsp.order, after);
    auto d = sineStereo(1000.0, 480);
    rig.run(d);
    EXPECT_EQ(rig.dsp.order, before);
    EXPECT_EQ(rig.dsp.orderGain, 1.0f);
}

TEST(RackDsp, TheNewOrderRunsTheSlotsInItsSequence)
{
    // Crusher then a +15 dB bell is not the bell then the crusher: once settled, the output
    // matches a rack built in the new order from the start.
    RackRig moved(48000.0, 256);
    moved.set(0, Effect::crusher, {{0, 3.0f}});
    moved.set(1, Effect::eq8, {{3, 15.0f}});
    auto warm = sineStereo(700.0, 4800);
    moved.run(warm);
    moved.rack.move(1, 0);

    RackRig built(48000.0, 256);
    built.set(0, Effect::crusher, {{0, 3.0f}});
    built.set(1, Effect::eq8, {{3, 15.0f}});
    built.rack.move(1, 0); // the eq first, then the crusher, from the start
    auto warm2 = sineStereo(700.0, 4800);
    built.run(warm2);

    auto x = sineStereo(700.0, 4800);
    auto y = x;
    moved.run(x);
    built.run(y);
    EXPECT_EQ(jorv::fx::slotAt(moved.dsp.order, 0), 1u);
    // Compare the last 1000 frames, after both have settled.
    float worst = 0.0f;
    for (std::size_t i = 3800; i < 4800; ++i)
        worst = std::max(worst, std::abs(x.left[i] - y.left[i]));
    EXPECT_LT(worst, 2e-3f);
}

TEST(RackDsp, TheFirstBlockAfterPrepareFadesEveryOccupiedSlotIn)
{
    RackRig rig(48000.0, 240);
    rig.set(0, Effect::crusher, {{0, 1.0f}});
    rig.set(3, Effect::doubler);
    auto s = sineStereo(220.0, 4800, 48000.0, 0.3);
    rig.run(s);
    rig.dsp.prepare(48000.0, 240);
    rig.pool.prepare(48000.0, 240, 0);
    for (const auto& d : rig.dsp.slots) {
        EXPECT_EQ(d.kind, Effect::empty);
        EXPECT_EQ(d.fade, 0.0f);
    }
    auto a = sineStereo(220.0, 240, 48000.0, 0.3);
    const Stereo in = a;
    rig.run(a);
    EXPECT_EQ(rig.dspAtPosition(0).kind, Effect::crusher);
    EXPECT_EQ(rig.dspAtPosition(3).kind, Effect::doubler);
    EXPECT_EQ(rig.dspAtPosition(0).fade, 1.0f);
    EXPECT_EQ(rig.dspAtPosition(3).fade, 1.0f);
    // BITS 1 crushes a 0.3 sine to 0: the crusher alone would show it as 0 at once.
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_NEAR(a.left[i], in.left[i], 0.1f * std::abs(in.left[i]) + 1e-6f) << i;
}

TEST(RackDsp, TailCoversTheDelaysAndTheSoundingCorrectorsLatency)
{
    for (const double rate : {48000.0, 44100.0}) {
        RackRig rig(rate, 256);
        const auto base = static_cast<std::int32_t>(0.12 * rate);
        rig.set(2, Effect::flanger);
        auto s = sineStereo(440.0, 512, rate);
        rig.run(s);
        EXPECT_EQ(rig.dsp.tailFrames, base);
        EXPECT_EQ(rig.rack.tuneLatency.get(), 0);

        rig.set(4, Effect::tune);
        rig.run(s);
        const auto latency = rig.dspAtPosition(4).tuner->latencyFrames();
        EXPECT_GT(latency, 0);
        EXPECT_EQ(rig.dsp.tailFrames, base + latency);
        EXPECT_EQ(rig.rack.tuneLatency.get(), latency);

        rig.set(5, Effect::tune);
        rig.run(s);
        EXPECT_EQ(rig.rack.tuneLatency.get(), 2 * latency);
        EXPECT_EQ(rig.dsp.tailFrames, base + latency);

        // A bypassed TUNE slot that has faded out no longer counts.
        rig.slotAtPosition(4).bypass.set(true);
        rig.slotAtPosition(5).bypass.set(true);
        rig.run(s);
        EXPECT_EQ(rig.rack.tuneLatency.get(), 0);
        EXPECT_EQ(rig.dsp.tailFrames, base);
    }
}

TEST(RackDsp, HeardLooksAtTheInputThenTheOutput)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::flanger, {{2, 0.9f}});
    Stereo silent(256);
    rig.run(silent);
    EXPECT_FALSE(rig.dsp.heard);

    Stereo faint(256);
    faint.right[100] = 1.0e-5f; // not above the threshold
    rig.run(faint);
    EXPECT_FALSE(rig.dsp.heard);
    faint.right[100] = 2.0e-5f;
    rig.run(faint);
    EXPECT_TRUE(rig.dsp.heard);

    // Silence in, but the flanger's feedback still rings out.
    auto burst = impulse(256, 0.5f, 0.5f);
    rig.run(burst);
    Stereo after(256);
    rig.run(after);
    EXPECT_TRUE(rig.dsp.heard);
}

TEST(RackDsp, ResetClearsTheEffectsButKeepsKindsFadesAndTuneSlots)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::flanger, {{3, 1.0f}});
    rig.engage(1, Effect::tune);
    rig.engage(2, Effect::comp, {{0, -50.0f}});
    auto s = sineStereo(440.0, 9600);
    rig.run(s);
    auto& fl = rig.dspAtPosition(0);
    auto& tu = rig.dspAtPosition(1);
    auto& co = rig.dspAtPosition(2);
    ASSERT_LT(co.comp.gainDb, -1.0f);
    const auto* tuner = tu.tuner;
    const auto fadeIn = tu.tuneFadeIn;

    rig.dsp.reset();
    EXPECT_EQ(fl.kind, Effect::flanger);
    EXPECT_EQ(fl.fade, 1.0f);
    EXPECT_EQ(co.comp.gainDb, 0.0f);
    EXPECT_EQ(fl.writePos, 0);
    for (float v : fl.delayLeft)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(tu.tuner, tuner);
    EXPECT_EQ(tu.tuneFadeIn, fadeIn);
    EXPECT_EQ(tu.kind, Effect::tune);

    // Silence after the reset: the flanger replays nothing. (The corrector, kept, still holds
    // a few milliseconds of the tone, so only the flanger's own lines are looked at.)
    Stereo quiet(2048);
    rig.run(quiet);
    for (float v : fl.delayLeft)
        ASSERT_EQ(v, 0.0f);
    for (float v : fl.delayRight)
        ASSERT_EQ(v, 0.0f);
}

TEST(RackDsp, OnlyMaxBlockFramesAreProcessed)
{
    RackRig rig(48000.0, 128);
    rig.engage(0, Effect::crusher, {{0, 1.0f}});
    auto s = sineStereo(440.0, 300, 48000.0, 0.3);
    const Stereo in = s;
    rig.dsp.process(rig.rack, s.left.data(), s.right.data(), 300, rig.pool);
    EXPECT_EQ(s.left[10], 0.0f);
    for (std::size_t i = 128; i < 300; ++i)
        ASSERT_EQ(s.left[i], in.left[i]);
}

TEST(RackDsp, AnOrderWordThatIsNoPermutationRunsInIdentityOrder)
{
    RackRig bad(48000.0, 256);
    RackRig good(48000.0, 256);
    for (RackRig* r : {&bad, &good}) {
        r->engage(0, Effect::crusher, {{0, 4.0f}, {1, 3.0f}});
        r->engage(1, Effect::flanger);
    }
    bad.rack.order.set(0); // slot 0 at every position
    auto x = sineStereo(440.0, 4096);
    auto y = x;
    bad.run(x);
    good.run(y);
    EXPECT_EQ(bad.dsp.order, Rack::kIdentityOrder);
    EXPECT_TRUE(sameBits(x, y));
}

// A sine through every kind change, bypass toggle and reorder: every step is covered by a fade,
// so the output never jumps by much more than the sine itself does.
TEST(RackDsp, KindChangesBypassAndReordersNeverClick)
{
    const Effect kinds[] = {Effect::empty, Effect::comp, Effect::eq8, Effect::flanger, Effect::phaser, Effect::crusher,
        Effect::doubler, Effect::tune};
    RackRig rig(48000.0, 256);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> blockSize(32, 256);
    const double hz = 220.0;
    const double amplitude = 0.4;
    std::size_t clock = 0;
    float worst = 0.0f;
    float last = 0.0f;
    bool first = true;
    const auto play = [&](std::size_t frames) {
        std::size_t done = 0;
        while (done < frames) {
            const auto n = std::min<std::size_t>(static_cast<std::size_t>(blockSize(rng)), frames - done);
            Stereo s(n);
            for (std::size_t i = 0; i < n; ++i) {
                const auto v = static_cast<float>(
                    amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(clock + i) / 48000.0));
                s.left[i] = v;
                s.right[i] = v;
            }
            rig.dsp.process(rig.rack, s.left.data(), s.right.data(), static_cast<int>(n), rig.pool);
            for (std::size_t i = 0; i < n; ++i) {
                if (!first)
                    worst = std::max(worst, std::abs(s.left[i] - last));
                first = false;
                last = s.left[i];
            }
            clock += n;
            done += n;
        }
    };
    // The phaser runs without feedback, so that no kind lifts the level far above the sine's.
    const auto place = [&](int position, Effect kind) {
        rig.rack.setKind(position, kind);
        if (kind == Effect::eq8)
            rig.slotAtPosition(position).params[2].set(6.0f);
        if (kind == Effect::phaser)
            rig.slotAtPosition(position).params[2].set(0.0f);
    };
    play(2400);
    for (const Effect from : kinds) {
        for (const Effect to : kinds) {
            place(0, from);
            play(1200);
            place(0, to);
            play(1200);
        }
    }
    // Bypass toggles and reorders with four slots in use.
    place(0, Effect::flanger);
    place(2, Effect::crusher);
    place(4, Effect::phaser);
    place(5, Effect::tune);
    play(2400);
    for (int k = 0; k < 24; ++k) {
        rig.slotAtPosition(k % 6).bypass.set(!rig.slotAtPosition(k % 6).bypass.get());
        play(700);
        rig.rack.move(k % 6, (k * 5 + 3) % 6);
        play(500);
    }
    const float sineStep = static_cast<float>(amplitude * 6.283185307179586 * hz / 48000.0);
    EXPECT_LT(worst, 2.0f * sineStep) << "sine step " << sineStep;
}

TEST(RackDsp, HardSwitchesWouldClickWhereTheFadesDoNot)
{
    // The same kind change with the fade taken away: the jump is far above the bound used above.
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::flanger, {{3, 1.0f}, {4, 8.0f}});
    auto s = sineStereo(220.0, 4800, 48000.0, 0.4);
    rig.run(s);
    const float lastOut = s.left.back();
    rig.set(0, Effect::crusher, {{0, 3.0f}});
    auto& d = rig.dspAtPosition(0);
    d.fade = 0.0f;
    rig.dsp.adopt(d, rig.slotAtPosition(0), Effect::crusher, rig.pool);
    d.fade = 1.0f;
    Stereo next(1);
    next.left[0] = next.right[0] = static_cast<float>(0.4 * std::sin(6.283185307179586 * 220.0 * 4800.0 / 48000.0));
    rig.run(next);
    const float sineStep = static_cast<float>(0.4 * 6.283185307179586 * 220.0 / 48000.0);
    EXPECT_GT(std::abs(next.left[0] - lastOut), 4.0f * sineStep);
}

bool allFinite(const Stereo& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i]))
            return false;
    return true;
}

float peakOf(const Stereo& s, std::size_t from)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < s.size(); ++i)
        peak = std::max({peak, std::abs(s.left[i]), std::abs(s.right[i])});
    return peak;
}

TEST(RackDsp, BadParametersAndInputNeverLeaveTheBlockNonFinite)
{
    const float bad[] = {kNaN, kInf, -kInf, 1.0e30f, -1.0e30f, 3.0e38f, -3.0e38f};
    const auto spoil = [](Stereo& s, float value) {
        for (std::size_t i = 100; i + 1 < s.size(); i += 97) {
            s.left[i] = value;
            s.right[i + 1] = -value;
        }
    };
    for (const Effect kind : kAllKinds) {
        for (const float value : bad) {
            SCOPED_TRACE(std::string(jorv::fx::nameOf(kind)) + " " + std::to_string(value));
            // Bad targets: one slot adopts its kind with them, the other gets them while it runs.
            RackRig rig(48000.0, 128);
            rig.rack.setKind(0, kind);
            rig.rack.setKind(1, kind);
            for (auto& p : rig.slotAtPosition(0).params)
                p.set(value);
            auto s = sineStereo(330.0, 4096);
            rig.run(s);
            for (auto& p : rig.slotAtPosition(1).params)
                p.set(value);
            rig.run(s);
            EXPECT_TRUE(allFinite(s));
            EXPECT_TRUE(std::isfinite(rig.rack.meter[0].get()));
            EXPECT_TRUE(std::isfinite(rig.rack.meter[1].get()));
            // A target that is not a number is never smoothed towards, so good targets bring
            // the slots straight back to ordinary output.
            if (!std::isfinite(value)) {
                rig.rack.setKind(0, kind);
                rig.rack.setKind(1, kind);
                auto clean = sineStereo(330.0, 9600);
                rig.run(clean);
                EXPECT_LT(peakOf(clean, 4800), 4.0f);
            }

            // Bad samples, with good and with bad targets.
            RackRig input(48000.0, 128);
            input.rack.setKind(0, kind);
            input.rack.setKind(3, kind);
            auto x = sineStereo(330.0, 4096);
            spoil(x, value);
            input.run(x);
            for (auto& p : input.slotAtPosition(3).params)
                p.set(value);
            auto y = sineStereo(330.0, 4096);
            spoil(y, value);
            input.run(y);
            EXPECT_TRUE(allFinite(x));
            EXPECT_TRUE(allFinite(y));
        }
    }
}

TEST(RackDsp, ProcessingNeverTouchesTheHeap)
{
    RackRig rig(48000.0, 256);
    // A second rack sharing the pool, so that claims and returns happen too.
    Rack other;
    jorv::fx::RackDsp otherDsp;
    otherDsp.prepare(48000.0, 256);
    auto s = sineStereo(200.0, 256);
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int k = 0; k < 400; ++k) {
            const auto kind = static_cast<Effect>(k / 6 % 8);
            rig.rack.setKind(k % 6, kind);
            other.setKind(k % 3, static_cast<Effect>(7 - k / 5 % 8));
            if (k % 7 == 0)
                rig.rack.move(k % 6, (k + 2) % 6);
            if (k % 11 == 0)
                rig.slotAtPosition(k % 6).bypass.set(k % 2 == 0);
            if (k % 50 == 0)
                rig.dsp.reset();
            rig.dsp.process(rig.rack, s.left.data(), s.right.data(), 256, rig.pool);
            otherDsp.process(other, s.left.data(), s.right.data(), 256, rig.pool);
        }
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

} // namespace
