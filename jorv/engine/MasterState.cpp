/*
 * Advances the master's smoothed settings one block at a time and translates between the units
 * presets are written in and the control positions the chain reads. Applying a preset turns
 * milliseconds, seconds and hertz into positions and writes them as targets, which beginBlock then
 * glides towards. Matching goes the other way, turning targets back into those units before
 * comparing. The two directions must stay inverse: a curve changed on one side only would leave a
 * freshly applied preset unrecognised.
 */
#include "jorv/engine/MasterState.h"

#include "jorv/dsp/DelayLine.h"
#include "jorv/dsp/Reverb.h"

#include <algorithm>
#include <cmath>

namespace jorv {

void MasterState::beginBlock(int n)
{
    // One loop over the smoothed settings: a resting block runs it too, so its code stays small.
    using Smoothed = Param<float> MasterState::*;
    // A smoothed setting missing from this table would never glide: its target would change while
    // the value the audio thread uses stayed put. The colour EQs advance their own controls below.
    static constexpr Smoothed kSmoothed[] = {&MasterState::filterPos, &MasterState::filterRes,
        &MasterState::delayTimeNorm, &MasterState::delayFeedback, &MasterState::delayReturn,
        &MasterState::delayDrive, &MasterState::delayWow, &MasterState::reverbSize, &MasterState::reverbDecay,
        &MasterState::reverbDamp, &MasterState::reverbReturn, &MasterState::reverbPreDelayMs,
        &MasterState::reverbWidth, &MasterState::scThresholdDb, &MasterState::scRatio, &MasterState::scAttackMs,
        &MasterState::scReleaseMs, &MasterState::clipDriveDb, &MasterState::clipCeilingDb, &MasterState::clipSoft,
        &MasterState::compThresholdDb, &MasterState::compRatio, &MasterState::compAttackMs,
        &MasterState::compReleaseMs, &MasterState::compMakeupDb, &MasterState::compMix, &MasterState::limitCeilingDb,
        &MasterState::limitReleaseMs, &MasterState::limitGain, &MasterState::masterVolume};
    if (n <= 0)
        return;
#pragma clang loop unroll(disable)
    for (const Smoothed p : kSmoothed)
        (this->*p).advance(n);
    delayColour.beginBlock(n);
    reverbColour.beginBlock(n);
}

} // namespace jorv

namespace jorv {

namespace {

constexpr float kDampScale = 7639.437f; // 24000 / pi
// Natural logs of 4000 and 40, the bases of the delay-time and reverb-decay curves; dividing a log
// by them recovers the exponent, which is the control position.
constexpr float kLn4000 = 8.294049f;
constexpr float kLn40 = 3.6888795f;

// The presets' tolerance: a thousandth of the value, or of 1 for small values.
bool near(float current, float preset)
{
    // The tolerance scales with the preset, not the current value: 6000 Hz accepts 6 Hz either
    // way, while a feedback of 0.12 accepts 0.001.
    return std::abs(current - preset) <= 0.001f * std::max(1.0f, std::abs(preset));
}

bool nearColour(const dsp::ColourEqParams& c, const dsp::ColourEqParams& p)
{
    return near(c.hpHz, p.hpHz) && near(c.lpHz, p.lpHz) && near(c.bell1Hz, p.bell1Hz) && near(c.bell1Db, p.bell1Db)
        && near(c.bell2Hz, p.bell2Hz) && near(c.bell2Db, p.bell2Db);
}

void setColour(dsp::ColourEqControls& controls, const dsp::ColourEqParams& p)
{
    controls.hpHz.set(p.hpHz);
    controls.lpHz.set(p.lpHz);
    controls.bell1Hz.set(p.bell1Hz);
    controls.bell1Db.set(p.bell1Db);
    controls.bell2Hz.set(p.bell2Hz);
    controls.bell2Db.set(p.bell2Db);
}

} // namespace

float masterDelayTimeMs(bool sync, float targetNorm, float smoothedNorm, int feel, double bpm)
{
    // The target picks the division, so a gliding control jumps straight to the new one instead of
    // sounding those in between.
    if (sync)
        return dsp::syncedDelayMs(dsp::delayDivisionIndex(targetNorm), feel, bpm);
    return dsp::freeDelayMs(smoothedNorm);
}

void applyDelayPreset(MasterState& state, int index)
{
    if (index < 0 || index > 2)
        return;
    const DelayPreset& p = kDelayPresets[index];
    state.delaySync.store(p.sync, std::memory_order_relaxed);
    if (p.sync) {
        state.delayFeel.store(p.feel, std::memory_order_relaxed);
        // Seven divisions spread evenly over 0 to 1, so division 3 is stored as 0.5.
        state.delayTimeNorm.set(static_cast<float>(std::clamp(p.division, 0, 6)) / 6.0f);
    } else {
        state.delayFeel.store(0, std::memory_order_relaxed);
        // Inverts 4000^v: 110 ms gives ln(110) / ln(4000), about 0.567. Times of 1 ms or less map
        // to 0, which also keeps zero and negative values out of the logarithm.
        const float norm = p.freeMs > 1.0f ? std::log(p.freeMs) / kLn4000 : 0.0f;
        state.delayTimeNorm.set(std::clamp(norm, 0.0f, 1.0f));
    }
    state.delayFeedback.set(p.feedback);
    state.delayDrive.set(p.drive);
    state.delayWow.set(p.wow);
    state.delayReturn.set(p.returnLevel);
    setColour(state.delayColour, p.colour);
    state.delayPingPong.store(p.pingPong, std::memory_order_relaxed);
}

void applyReverbPreset(MasterState& state, int index)
{
    if (index < 0 || index > 2)
        return;
    const ReverbPreset& p = kReverbPresets[index];
    state.reverbPreDelayMs.set(p.preDelayMs);
    state.reverbSize.set(p.size);
    const float ms = p.decaySeconds * 1000.0f;
    // Inverts 200 * 40^v ms: 0.55 s is 550 ms, so ln(2.75) / ln(40) gives about 0.274. Below 200
    // ms the position is 0, and from 8000 ms up it is 1.
    const float decay = ms < 200.0f ? 0.0f : std::log(std::min(8000.0f, ms) / 200.0f) / kLn40;
    state.reverbDecay.set(std::clamp(decay, 0.0f, 1.0f));
    // A higher cutoff gives a smaller value: 5000 Hz becomes about 0.52. The constant is what the
    // formula yields at 1000 Hz, so lower cutoffs are held there.
    state.reverbDamp.set(p.dampHz < 1000.0f ? 0.8773057f : std::exp(-std::min(20000.0f, p.dampHz) / kDampScale));
    state.reverbWidth.set(p.width);
    state.reverbReturn.set(p.returnLevel);
    setColour(state.reverbColour, p.colour);
}

int matchingDelayPreset(const MasterState& state)
{
    const bool sync = state.delaySync.load(std::memory_order_relaxed);
    const bool pingPong = state.delayPingPong.load(std::memory_order_relaxed);
    const int feel = state.delayFeel.load(std::memory_order_relaxed);
    const float norm = state.delayTimeNorm.get();
    const dsp::ColourEqParams colour = state.delayColour.targets();
    for (int i = 0; i < 3; ++i) {
        const DelayPreset& p = kDelayPresets[i];
        if (sync != p.sync || pingPong != p.pingPong)
            continue;
        // Feel counts only when synced. A free time is compared in milliseconds, where the tempo
        // passed along has no effect.
        if (sync) {
            if (dsp::delayDivisionIndex(norm) != p.division || feel != p.feel)
                continue;
        } else if (!near(masterDelayTimeMs(false, norm, norm, 0, 120.0), p.freeMs)) {
            continue;
        }
        if (near(state.delayFeedback.get(), p.feedback) && near(state.delayDrive.get(), p.drive)
            && near(state.delayWow.get(), p.wow) && near(state.delayReturn.get(), p.returnLevel)
            && nearColour(colour, p.colour))
            return i;
    }
    return -1;
}

int matchingReverbPreset(const MasterState& state)
{
    // Decay and damping are compared as milliseconds and hertz, so the tolerance applies to the
    // preset's own figures: 1.8 s accepts 1.8 ms either way.
    const float decayMs = dsp::reverbDecayMs(state.reverbDecay.get());
    const float dampHz = dsp::reverbDampHz(state.reverbDamp.get());
    const dsp::ColourEqParams colour = state.reverbColour.targets();
    for (int i = 0; i < 3; ++i) {
        const ReverbPreset& p = kReverbPresets[i];
        if (near(state.reverbPreDelayMs.get(), p.preDelayMs) && near(state.reverbSize.get(), p.size)
            && near(decayMs, p.decaySeconds * 1000.0f) && near(dampHz, p.dampHz)
            && near(state.reverbWidth.get(), p.width) && near(state.reverbReturn.get(), p.returnLevel)
            && nearColour(colour, p.colour))
            return i;
    }
    return -1;
}

} // namespace jorv
