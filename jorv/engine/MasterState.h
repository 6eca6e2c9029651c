// The engine's live master settings and meters.
//
// The user interface (message thread) writes targets and flags as relaxed atomic stores;
// the audio thread advances the smoothing once per block through MasterChain::beginBlock
// and writes the meters back once per block. Every field that both threads touch is an
// atomic, so reading a meter or writing a target never tears and never locks.
//
// This is not the saved master record of a project (that one lives in the session data).
#pragma once

#include "jorv/dsp/ColourEq.h"
#include "jorv/dsp/Param.h"

#include <atomic>
#include <cstdint>

namespace jorv {

struct MasterState {
    // Master filter: below 0 a low-pass sweeps down from 20 kHz, above 0 a high-pass
    // sweeps up from 20 Hz; within 0.02 of centre it is bypassed.
    Param<float> filterPos {0.0f};
    Param<float> filterRes {0.5f};

    // Delay return. Synced, the time is a division picked by the target of delayTimeNorm;
    // free, it is 4000^v ms of the smoothed value.
    Param<float> delayTimeNorm {0.5f};
    std::atomic<bool> delaySync {true};
    std::atomic<std::int32_t> delayFeel {0}; // 0 straight, 1 triplet, 2 dotted
    Param<float> delayFeedback {0.35f};
    std::atomic<bool> delayPingPong {false};
    Param<float> delayReturn {1.0f}; // linear, ramped
    Param<float> delayDrive {0.0f};
    Param<float> delayWow {0.0f};
    dsp::ColourEqControls delayColour;

    // Reverb return.
    Param<float> reverbSize {0.5f};
    Param<float> reverbDecay {0.4f}; // 200 * 40^v ms
    Param<float> reverbDamp {0.3f}; // mapped to a cutoff by -7639.437 * ln(v)
    Param<float> reverbReturn {1.0f}; // linear, ramped
    Param<float> reverbPreDelayMs {0.0f};
    Param<float> reverbWidth {1.0f};
    dsp::ColourEqControls reverbColour;

    // Sidechain ducker.
    AtomicParam<bool> sidechainOn {true};
    Param<float> scThresholdDb {-17.0f};
    Param<float> scRatio {20.0f};
    Param<float> scAttackMs {3.0f};
    Param<float> scReleaseMs {180.0f};

    // Clipper.
    AtomicParam<bool> clipOn {false};
    Param<float> clipDriveDb {0.0f};
    Param<float> clipCeilingDb {0.0f};
    Param<float> clipSoft {0.35f};

    // Compressor.
    AtomicParam<bool> compOn {false};
    Param<float> compThresholdDb {0.0f};
    Param<float> compRatio {3.0f};
    Param<float> compAttackMs {30.0f};
    Param<float> compReleaseMs {80.0f};
    Param<float> compMakeupDb {0.0f};
    Param<float> compMix {1.0f};

    // Limiter and output.
    AtomicParam<bool> limitOn {true};
    Param<float> limitCeilingDb {-0.3f};
    Param<float> limitReleaseMs {120.0f};
    Param<float> limitGain {1.0f}; // linear gain into the limiter, ramped
    Param<float> masterVolume {0.85f}; // linear, ramped

    // Meters, each written whole by the audio thread once per block and read at any time.
    AtomicParam<float> outPeak {0.0f}; // before the final clamp, so it can exceed 1; falls by x0.92 per block
    AtomicParam<float> compReductionDb {0.0f}; // after the block's last frame, <= 0
    AtomicParam<float> limitReductionDb {0.0f};
    AtomicParam<float> clipReductionDb {0.0f}; // negated, so it reads <= 0
    AtomicParam<float> scKeyPeak {0.0f};
    AtomicParam<float> scGain {1.0f}; // duck gain of the block's last frame
    AtomicParam<float> compReductionMinDb {0.0f};
    AtomicParam<float> limitReductionMinDb {0.0f}; // deepest since the previous block
    AtomicParam<float> scGainMin {1.0f};
    AtomicParam<float> scKeyHold {0.0f}; // key peak held with a 150 ms decay

    MasterState() = default;
    MasterState(const MasterState&) = delete;
    MasterState& operator=(const MasterState&) = delete;

    // Advances every smoothed setting, in field order, for a block of n frames; nothing
    // moves when n <= 0. Audio thread, through MasterChain::beginBlock only.
    void beginBlock(int n);
};

// ---- How the master's control values become effect settings ----

// Delay time in ms as the chain sets it each block. Synced: the division picked by the
// target `targetNorm` with the feel's factor at `bpm`, held at 8000 ms. Free: 4000^v ms of
// the smoothed `smoothedNorm`, 1 ms below 0.
float masterDelayTimeMs(bool sync, float targetNorm, float smoothedNorm, int feel, double bpm);

// ---- Presets of the two returns ----

struct DelayPreset {
    const char* name;
    bool sync;
    std::int32_t division; // 0...6
    std::int32_t feel; // 0...2
    float freeMs;
    float feedback;
    bool pingPong;
    float drive;
    float wow;
    float returnLevel;
    dsp::ColourEqParams colour;
};

struct ReverbPreset {
    const char* name;
    float preDelayMs;
    float size;
    float decaySeconds;
    float dampHz;
    float width;
    float returnLevel;
    dsp::ColourEqParams colour;
};

inline constexpr DelayPreset kDelayPresets[3] = {
    {"SLAP", false, 3, 0, 110.0f, 0.12f, false, 0.2f, 0.0f, 0.8f, {120.0f, 6000.0f, 400.0f, 0.0f, 2500.0f, 2.0f}},
    {"ECHO", true, 3, 0, 0.0f, 0.38f, true, 0.0f, 0.0f, 0.9f, {200.0f, 8000.0f, 80.0f, 0.0f, 3000.0f, 0.0f}},
    {"DUB", true, 2, 2, 0.0f, 0.72f, false, 0.45f, 0.35f, 1.0f, {350.0f, 2200.0f, 800.0f, 4.0f, 12000.0f, 0.0f}},
};

inline constexpr ReverbPreset kReverbPresets[3] = {
    {"SHORT", 5.0f, 0.2f, 0.55f, 7000.0f, 0.7f, 0.9f, {250.0f, 10000.0f, 80.0f, 0.0f, 3000.0f, 0.0f}},
    {"MEDIUM", 20.0f, 0.5f, 1.8f, 5000.0f, 1.0f, 1.0f, {220.0f, 9000.0f, 80.0f, 0.0f, 3000.0f, 0.0f}},
    {"HUGE", 45.0f, 0.95f, 7.0f, 4000.0f, 1.0f, 1.0f, {160.0f, 8000.0f, 400.0f, 0.0f, 5000.0f, 2.0f}},
};

// Write a preset into the targets (so it glides in through the normal smoothing); an index
// outside 0...2 changes nothing. Message thread.
void applyDelayPreset(MasterState& state, int index);
void applyReverbPreset(MasterState& state, int index);

// The first preset the current targets match (each value within 0.001 * max(1, |preset|)),
// or -1. Message thread.
int matchingDelayPreset(const MasterState& state);
int matchingReverbPreset(const MasterState& state);

} // namespace jorv
