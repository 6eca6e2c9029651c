/*
 * Checks the master settings: their defaults, how each block moves them towards their targets, the
 * conversions from control values to times and frequencies, and the delay and reverb presets.
 * Setting a value or applying a preset changes only a target; beginBlock moves the smoothed value
 * after it. The preset tests never call beginBlock, so what they compare are targets. One table of
 * names, pointers and defaults serves the tests that loop over the settings.
 */
#include "jorv/engine/MasterState.h"

#include "jorv/dsp/DelayLine.h"
#include "jorv/dsp/Reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using jorv::MasterState;

namespace {

// param points into the MasterState that was handed to allParams, so that state has to outlive the
// table.
struct Named {
    const char* name;
    jorv::Param<float>* param;
    float defaultValue;
};

// Every smoothed setting of the master, in field order, with its default.
std::vector<Named> allParams(MasterState& s)
{
    // Written by hand: a setting missing here is skipped by every loop below, and a changed
    // default has to be changed here too.
    return {
        {"filterPos", &s.filterPos, 0.0f},
        {"filterRes", &s.filterRes, 0.5f},
        {"delayTimeNorm", &s.delayTimeNorm, 0.5f},
        {"delayFeedback", &s.delayFeedback, 0.35f},
        {"delayReturn", &s.delayReturn, 1.0f},
        {"delayDrive", &s.delayDrive, 0.0f},
        {"delayWow", &s.delayWow, 0.0f},
        {"delayColour.hpHz", &s.delayColour.hpHz, 20.0f},
        {"delayColour.lpHz", &s.delayColour.lpHz, 20000.0f},
        {"delayColour.bell1Hz", &s.delayColour.bell1Hz, 400.0f},
        {"delayColour.bell1Db", &s.delayColour.bell1Db, 0.0f},
        {"delayColour.bell2Hz", &s.delayColour.bell2Hz, 3000.0f},
        {"delayColour.bell2Db", &s.delayColour.bell2Db, 0.0f},
        {"reverbSize", &s.reverbSize, 0.5f},
        {"reverbDecay", &s.reverbDecay, 0.4f},
        {"reverbDamp", &s.reverbDamp, 0.3f},
        {"reverbReturn", &s.reverbReturn, 1.0f},
        {"reverbPreDelayMs", &s.reverbPreDelayMs, 0.0f},
        {"reverbWidth", &s.reverbWidth, 1.0f},
        {"reverbColour.hpHz", &s.reverbColour.hpHz, 20.0f},
        {"reverbColour.lpHz", &s.reverbColour.lpHz, 20000.0f},
        {"reverbColour.bell1Hz", &s.reverbColour.bell1Hz, 400.0f},
        {"reverbColour.bell1Db", &s.reverbColour.bell1Db, 0.0f},
        {"reverbColour.bell2Hz", &s.reverbColour.bell2Hz, 3000.0f},
        {"reverbColour.bell2Db", &s.reverbColour.bell2Db, 0.0f},
        {"scThresholdDb", &s.scThresholdDb, -17.0f},
        {"scRatio", &s.scRatio, 20.0f},
        {"scAttackMs", &s.scAttackMs, 3.0f},
        {"scReleaseMs", &s.scReleaseMs, 180.0f},
        {"clipDriveDb", &s.clipDriveDb, 0.0f},
        {"clipCeilingDb", &s.clipCeilingDb, 0.0f},
        {"clipSoft", &s.clipSoft, 0.35f},
        {"compThresholdDb", &s.compThresholdDb, 0.0f},
        {"compRatio", &s.compRatio, 3.0f},
        {"compAttackMs", &s.compAttackMs, 30.0f},
        {"compReleaseMs", &s.compReleaseMs, 80.0f},
        {"compMakeupDb", &s.compMakeupDb, 0.0f},
        {"compMix", &s.compMix, 1.0f},
        {"limitCeilingDb", &s.limitCeilingDb, -0.3f},
        {"limitReleaseMs", &s.limitReleaseMs, 120.0f},
        {"limitGain", &s.limitGain, 1.0f},
        {"masterVolume", &s.masterVolume, 0.85f},
    };
}

} // namespace

TEST(MasterState, NewStateHoldsTheDefaultsWithEveryRampAtRest)
{
    MasterState s;
    for (const Named& n : allParams(s)) {
        SCOPED_TRACE(n.name);
        // Exact comparison is intended, since a new state should hold the very same float values
        // with no rounding.
        EXPECT_EQ(n.param->get(), n.defaultValue);
        EXPECT_EQ(n.param->smoothed, n.defaultValue);
        // The ramp already sits on its goal with no frames left, so the first block does not glide
        // up from zero.
        EXPECT_EQ(n.param->ramp, n.defaultValue);
        EXPECT_EQ(n.param->rampGoal, n.defaultValue);
        EXPECT_EQ(n.param->rampLeft, 0);
        EXPECT_EQ(n.param->rampStep, 0.0f);
    }
    EXPECT_TRUE(s.delaySync.load());
    EXPECT_EQ(s.delayFeel.load(), 0);
    EXPECT_FALSE(s.delayPingPong.load());
    EXPECT_TRUE(s.sidechainOn.get());
    EXPECT_FALSE(s.clipOn.get());
    EXPECT_FALSE(s.compOn.get());
    EXPECT_TRUE(s.limitOn.get());
    // These readings start at 0, while scGain and scGainMin start at 1 and are checked apart.
    for (const jorv::AtomicParam<float>* m : {&s.outPeak, &s.compReductionDb, &s.limitReductionDb, &s.clipReductionDb,
             &s.scKeyPeak, &s.compReductionMinDb, &s.limitReductionMinDb, &s.scKeyHold})
        EXPECT_EQ(m->get(), 0.0f);
    EXPECT_EQ(s.scGain.get(), 1.0f);
    EXPECT_EQ(s.scGainMin.get(), 1.0f);
}

TEST(MasterState, BeginBlockAdvancesEverySmoothedSetting)
{
    MasterState s;
    const auto params = allParams(s);
    // The distance from the default grows by one per entry, so settings wired to each other's
    // values would show. filterPos goes from 0 to 1, filterRes from 0.5 to 2.5.
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i].param->set(params[i].defaultValue + 1.0f + static_cast<float>(i));

    // Zero and negative frame counts must leave the smoothing alone, even though every target has
    // already moved.
    s.beginBlock(0);
    s.beginBlock(-5);
    for (const Named& n : params)
        EXPECT_EQ(n.param->smoothed, n.defaultValue) << n.name << " moved on an empty block";

    s.beginBlock(64); // factor 0.125, ramps over 256 frames
    for (const Named& n : params) {
        SCOPED_TRACE(n.name);
        const float t = n.param->get();
        // The factor is 64 / 512, so filterPos, with target 1, reaches 0.125. The slack covers
        // float rounding on large values such as 20000.
        EXPECT_NEAR(n.param->smoothed, n.defaultValue + (t - n.defaultValue) * 0.125f, 1e-3f);
        EXPECT_EQ(n.param->rampLeft, 256);
        EXPECT_EQ(n.param->rampGoal, t);
    }
    // At 512 frames the factor reaches 1, and the value has to land on the target with no
    // remainder.
    s.beginBlock(512);
    for (const Named& n : params)
        EXPECT_EQ(n.param->smoothed, n.param->get()) << n.name;
}

TEST(MasterState, DelayTimeConversions)
{
    // The synced path reads target and the free path reads smoothed, so a case that sets them
    // apart shows which one was used. feel 0 is straight, 1 is triplet (times 2/3) and 2 is dotted
    // (times 3/2).
    struct Case {
        const char* what;
        bool sync;
        float target, smoothed;
        int feel;
        double bpm;
        float ms;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Synced: target * 6 rounds to an index, where 0 is an eighth of a beat, 3 is one beat and 6
    // is eight beats. At 124 BPM, 0.5 gives index 3 and 60000 / 124 = 483.871 ms. Two dotted bars
    // at 40 BPM come to 12 * 1500 = 18000 ms and are cut to 8000. Free: 4000 to the power of
    // smoothed, so 0.5 gives 63.2456 ms.
    const Case cases[] = {
        {"1/4 straight at 124", true, 0.5f, 0.0f, 0, 124.0, 483.871f},
        {"2 bars dotted at 40 is held at 8 s", true, 1.0f, 0.0f, 2, 40.0, 8000.0f},
        {"1/32 triplet at 300", true, 0.0f, 0.0f, 1, 300.0, 0.125f * 2.0f / 3.0f * 200.0f},
        {"synced reads the target, not the smoothed value", true, 2.0f / 6.0f, 1.0f, 0, 120.0, 250.0f},
        {"index rounds to nearest", true, 0.58f, 0.0f, 0, 120.0, 500.0f},
        {"negative target is index 0", true, -3.0f, 0.0f, 0, 120.0, 62.5f},
        {"target above 1 is index 6", true, 7.0f, 0.0f, 0, 240.0, 2000.0f},
        {"feel clamped", true, 0.5f, 0.0f, 9, 120.0, 750.0f},
        {"feel below 0 clamped", true, 0.5f, 0.0f, -4, 120.0, 500.0f},
        {"tempo below 1 counts as 1", true, 0.5f, 0.0f, 0, 0.0, 8000.0f},
        {"NaN tempo counts as 1", true, 0.0f, 0.0f, 0, std::nan(""), 7500.0f},
        {"free 0 is 1 ms", false, 0.9f, 0.0f, 0, 120.0, 1.0f},
        {"free 1 is 4 s", false, 0.0f, 1.0f, 0, 120.0, 4000.0f},
        {"free reads the smoothed value", false, 0.0f, 0.5f, 2, 120.0, 63.245553f},
        {"free negative is 1 ms", false, 0.0f, -0.5f, 0, 120.0, 1.0f},
        {"free above 1 is 4 s", false, 0.0f, 3.0f, 0, 120.0, 4000.0f},
        {"free NaN is 1 ms", false, 0.0f, nan, 0, 120.0, 1.0f},
    };
    for (const Case& c : cases) {
        // The tolerance is a thousandth of the expected time, because the cases run from 1 ms to
        // 8000 ms.
        EXPECT_NEAR(jorv::masterDelayTimeMs(c.sync, c.target, c.smoothed, c.feel, c.bpm), c.ms, 1e-3f * c.ms) << c.what;
    }
}

TEST(MasterState, ReverbDecayAndDampingConversions)
{
    // The cutoff is -7639.437 * ln(damp), held between 1000 and 20000 Hz, so 0.3 gives about 9198
    // Hz. The logarithm has no finite value at 0 and none at all below it, yet those inputs and
    // NaN must still give 20000.
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(1.0f), 1000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(0.0f), 20000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(-1.0f), 20000.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(5.0f), 1000.0f);
    EXPECT_NEAR(jorv::dsp::reverbDampHz(0.3f), -7639.437f * std::log(0.3f), 0.01f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(0.9f), 1000.0f); // 805 Hz is held at 1000
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDampHz(std::numeric_limits<float>::quiet_NaN()), 20000.0f);

    // The decay is 200 * 40^x ms with x held to 0..1, so 0.4 gives about 875 ms and anything above
    // 1 stays at 8000.
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(0.0f), 200.0f);
    EXPECT_FLOAT_EQ(jorv::dsp::reverbDecayMs(-2.0f), 200.0f);
    EXPECT_NEAR(jorv::dsp::reverbDecayMs(1.0f), 8000.0f, 0.01f);
    EXPECT_NEAR(jorv::dsp::reverbDecayMs(4.0f), 8000.0f, 0.01f);
    EXPECT_NEAR(jorv::dsp::reverbDecayMs(0.4f), 200.0f * std::pow(40.0f, 0.4f), 0.01f);
}

TEST(MasterState, AppliedPresetIsMatchedAtOnce)
{
    for (int i = 0; i < 3; ++i) {
        // A new state for each index, so that a match cannot be left over from the preset before.
        MasterState s;
        jorv::applyDelayPreset(s, i);
        // No block has run since the preset was applied, so matching on smoothed values would
        // still see the defaults.
        EXPECT_EQ(jorv::matchingDelayPreset(s), i) << jorv::kDelayPresets[i].name;
        jorv::applyReverbPreset(s, i);
        EXPECT_EQ(jorv::matchingReverbPreset(s), i) << jorv::kReverbPresets[i].name;
        // Only targets move: the smoothing is left to the audio thread.
        EXPECT_EQ(s.delayFeedback.smoothed, 0.35f);
        EXPECT_EQ(s.reverbSize.smoothed, 0.5f);
    }
    MasterState fresh;
    // The defaults are not a preset themselves, and -1 is the answer for no match.
    EXPECT_EQ(jorv::matchingDelayPreset(fresh), -1);
    EXPECT_EQ(jorv::matchingReverbPreset(fresh), -1);
}

TEST(MasterState, PresetsWriteTheirControlValues)
{
    MasterState s;
    jorv::applyDelayPreset(s, 0); // SLAP: free 110 ms
    EXPECT_FALSE(s.delaySync.load());
    EXPECT_EQ(s.delayFeel.load(), 0);
    // The inverse of the free delay curve: ln(110) / ln(4000) is about 0.5667, which the next
    // check turns back into 110 ms.
    EXPECT_NEAR(s.delayTimeNorm.get(), std::log(110.0f) / 8.294049f, 1e-6f);
    EXPECT_NEAR(jorv::masterDelayTimeMs(false, 0.0f, s.delayTimeNorm.get(), 0, 120.0), 110.0f, 0.01f);
    EXPECT_FLOAT_EQ(s.delayColour.bell2Db.get(), 2.0f);
    EXPECT_FLOAT_EQ(s.delayDrive.get(), 0.2f);

    // Neither the default feel nor the one in the preset, so the 2 expected below has to be
    // written by the preset.
    s.delayFeel.store(1);
    jorv::applyDelayPreset(s, 2); // DUB: synced 1/8 dotted
    EXPECT_TRUE(s.delaySync.load());
    EXPECT_EQ(s.delayFeel.load(), 2);
    EXPECT_FLOAT_EQ(s.delayTimeNorm.get(), 2.0f / 6.0f);
    EXPECT_FLOAT_EQ(s.delayFeedback.get(), 0.72f);
    EXPECT_FLOAT_EQ(s.delayWow.get(), 0.35f);
    EXPECT_FALSE(s.delayPingPong.load());
    jorv::applyDelayPreset(s, 1);
    EXPECT_TRUE(s.delayPingPong.load());

    jorv::applyReverbPreset(s, 2); // HUGE
    // Both expected values invert the conversions: 200 * 35 = 7000 ms of decay gives about 0.964,
    // and 4000 Hz of damping about 0.592.
    EXPECT_NEAR(s.reverbDecay.get(), std::log(35.0f) / std::log(40.0f), 1e-6f);
    EXPECT_NEAR(s.reverbDamp.get(), std::exp(-4000.0f / 7639.437f), 1e-6f);
    EXPECT_FLOAT_EQ(s.reverbPreDelayMs.get(), 45.0f);
    EXPECT_FLOAT_EQ(s.reverbSize.get(), 0.95f);
    EXPECT_FLOAT_EQ(s.reverbColour.bell2Hz.get(), 5000.0f);
}

TEST(MasterState, PresetIndexOutsideTheTableChangesNothing)
{
    MasterState s;
    // 3 is the first index past the table, and -1 is what the matching functions return for no
    // match, so handing that result back must change nothing.
    for (int bad : {-1, 3, 1000}) {
        jorv::applyDelayPreset(s, bad);
        jorv::applyReverbPreset(s, bad);
    }
    MasterState fresh;
    const auto a = allParams(s);
    const auto b = allParams(fresh);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].param->get(), b[i].param->get()) << a[i].name;
    EXPECT_TRUE(s.delaySync.load());
    EXPECT_EQ(s.delayFeel.load(), 0);
}

TEST(MasterState, MatchingUsesARelativeTolerance)
{
    // Each edit that breaks a match is undone before the next one, so every -1 below has a single
    // cause.
    MasterState s;
    jorv::applyDelayPreset(s, 1);
    jorv::applyReverbPreset(s, 1);

    // 0.0005 dB off a 0 dB colour gain still matches; 0.01 dB no longer does.
    s.delayColour.bell1Db.set(0.0005f);
    s.reverbColour.bell2Db.set(-0.0005f);
    EXPECT_EQ(jorv::matchingDelayPreset(s), 1);
    EXPECT_EQ(jorv::matchingReverbPreset(s), 1);
    s.delayColour.bell1Db.set(0.01f);
    s.reverbColour.bell2Db.set(-0.01f);
    EXPECT_EQ(jorv::matchingDelayPreset(s), -1);
    EXPECT_EQ(jorv::matchingReverbPreset(s), -1);
    s.delayColour.bell1Db.set(0.0f);
    s.reverbColour.bell2Db.set(0.0f);

    // Large values get a proportionally larger tolerance: 9 Hz on a 9000 Hz low-pass matches.
    s.reverbColour.lpHz.set(9008.9f);
    EXPECT_EQ(jorv::matchingReverbPreset(s), 1);
    // 8.9 Hz off still matched and 9.5 Hz off does not, which puts the limit near a thousandth of
    // 9000.
    s.reverbColour.lpHz.set(9009.5f);
    EXPECT_EQ(jorv::matchingReverbPreset(s), -1);
    s.reverbColour.lpHz.set(9000.0f);

    // Synced delays match on the division picked and the feel, whatever the exact control.
    s.delayTimeNorm.set(0.55f);
    // 0.55 * 6 = 3.3 rounds to index 3, the division that preset 1 picks.
    EXPECT_EQ(jorv::matchingDelayPreset(s), 1);
    s.delayFeel.store(1);
    EXPECT_EQ(jorv::matchingDelayPreset(s), -1);
    s.delayFeel.store(0);
    s.delayPingPong.store(false);
    EXPECT_EQ(jorv::matchingDelayPreset(s), -1);

    // A free delay matches on the time the control gives.
    MasterState f;
    jorv::applyDelayPreset(f, 0);
    // 0.1 ms off lies within a thousandth of 110 ms, which is 0.11 ms; the 0.5 ms tried next does
    // not.
    f.delayTimeNorm.set(std::log(110.1f) / 8.294049f);
    EXPECT_EQ(jorv::matchingDelayPreset(f), 0);
    f.delayTimeNorm.set(std::log(110.5f) / 8.294049f);
    EXPECT_EQ(jorv::matchingDelayPreset(f), -1);
}
