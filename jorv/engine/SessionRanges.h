// The legal range of every session setting that reaches the engine, in one place: `sanitize`
// brings a whole record into these ranges on the message thread, and the apply functions
// clamp each value they write by the same ranges, so a record that skipped sanitizing (or a
// caller on the audio thread, which cannot copy a record) still hands the engine nothing
// out of range. Both read from here so they can never disagree.
//
// Allocation-free and usable from any thread.
#pragma once

#include "jorv/state/engine/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::session_ranges {

// A float setting: clamped to lo...hi; a value that is not finite takes `fallback`, the
// field's default.
struct Span {
    float lo;
    float hi;
    float fallback;

    float fit(float v) const { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }
};

// A whole-number setting: clamped to lo...hi.
struct IntSpan {
    std::int32_t lo;
    std::int32_t hi;

    constexpr std::int32_t fit(std::int32_t v) const { return std::clamp(v, lo, hi); }
};

// An enumeration of `count` values: anything else is 0.
struct Choice {
    std::int32_t count;

    constexpr std::int32_t fit(std::int32_t v) const { return v < 0 || v >= count ? 0 : v; }
};

inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// ---- Session ----
inline constexpr double kMinBpm = 40.0; // the transport's range
inline constexpr double kMaxBpm = 300.0;
inline constexpr double kDefaultBpm = 124.0;
inline constexpr Choice kKeyMode {5};

// ---- Master chain ----
inline constexpr Span kMasterVolume {0.0f, kFaderTopVolume, 0.85f};
inline constexpr Span kFilterPos {-1.0f, 1.0f, 0.0f};
inline constexpr Span kFilterRes {0.0f, 1.0f, 0.5f};
inline constexpr Span kDelayTimeNorm {0.0f, 1.0f, 0.5f};
inline constexpr Choice kDelayFeel {3};
inline constexpr Span kDelayFeedback {0.0f, 0.95f, 0.35f};
inline constexpr Span kDelayReturn {0.0f, 1.5f, 1.0f};
inline constexpr Span kDelayDrive {0.0f, 1.0f, 0.0f};
inline constexpr Span kDelayWow {0.0f, 1.0f, 0.0f};
inline constexpr Span kReverbSize {0.0f, 1.0f, 0.5f};
inline constexpr Span kReverbDecay {0.0f, 1.0f, 0.4f};
inline constexpr Span kReverbDamp {0.0f, 0.8773057f, 0.3f}; // 0.8773057 maps to the 1000 Hz floor
inline constexpr Span kReverbReturn {0.0f, 1.5f, 1.0f};
inline constexpr Span kReverbPreDelayMs {0.0f, 250.0f, 0.0f};
inline constexpr Span kReverbWidth {0.0f, 1.0f, 1.0f};
inline constexpr Span kScThresholdDb {-48.0f, 0.0f, -17.0f};
inline constexpr Span kScRatio {1.0f, 20.0f, 20.0f};
inline constexpr Span kScAttackMs {0.1f, 100.0f, 3.0f};
inline constexpr Span kScReleaseMs {20.0f, 800.0f, 180.0f};
inline constexpr Span kClipDriveDb {0.0f, 18.0f, 0.0f};
inline constexpr Span kClipCeilingDb {-12.0f, 0.0f, 0.0f};
inline constexpr Span kClipSoft {0.0f, 1.0f, 0.35f};
inline constexpr Span kCompThresholdDb {-30.0f, 0.0f, 0.0f};
inline constexpr Span kCompRatio {1.0f, 20.0f, 3.0f};
inline constexpr Span kCompAttackMs {0.1f, 100.0f, 30.0f};
inline constexpr Span kCompReleaseMs {5.0f, 2000.0f, 80.0f};
inline constexpr Span kCompMakeupDb {0.0f, 24.0f, 0.0f};
inline constexpr Span kCompMix {0.0f, 1.0f, 1.0f};
inline constexpr Span kLimitCeilingDb {-12.0f, 0.0f, -0.3f};
inline constexpr Span kLimitReleaseMs {20.0f, 500.0f, 120.0f};
inline constexpr Span kLimitGainDb {0.0f, 12.0f, 0.0f}; // a negative gain is unity

// Colour EQ of the delay and reverb returns.
inline constexpr Span kColourHpHz {20.0f, 2000.0f, 20.0f};
inline constexpr Span kColourLpHz {500.0f, 20000.0f, 20000.0f};
inline constexpr Span kColourBell1Hz {80.0f, 2000.0f, 400.0f};
inline constexpr Span kColourBell2Hz {1000.0f, 12000.0f, 3000.0f};
inline constexpr Span kColourBellDb {-12.0f, 12.0f, 0.0f};

// ---- Player: play settings ----
inline constexpr Choice kPlayMode {5}; // 0 loop ... 4 kit; unknown modes play as loops
inline constexpr Span kMarkerStart {0.0f, 1.0f, 0.0f}; // markerL, markerS, markerLS
inline constexpr Span kMarkerEnd {0.0f, 1.0f, 1.0f}; // markerE, markerLE
inline constexpr Span kLoopXfadeMs {0.0f, 100.0f, 10.0f};
inline constexpr Span kSampleBpm {20.0f, 999.0f, 124.0f};
inline constexpr Span kPitchSemitones {-48.0f, 48.0f, 0.0f};
inline constexpr Span kDetuneCents {-100.0f, 100.0f, 0.0f};
inline constexpr Span kFadeMs {0.0f, 200.0f, 0.0f}; // fadeInMs, fadeOutMs
inline constexpr Span kGateReleaseMs {0.0f, 2000.0f, 60.0f};
inline constexpr std::int32_t kStemBits = 15;
inline constexpr std::int32_t kMaxBarsX100 = 100000; // 1000 bars
inline constexpr IntSpan kLoopLengthBarsX100 {-1, kMaxBarsX100}; // -1: the whole sample
inline constexpr IntSpan kSeqLengthBarsX100 {0, kMaxBarsX100};
inline constexpr IntSpan kLoopStartBarsX100 {0, kMaxBarsX100};
inline constexpr IntSpan kSliceType {0, 2};
inline constexpr IntSpan kSliceGridDiv32 {1, 1024};
inline constexpr Span kTransientAmount {0.0f, 1.0f, 0.5f};

// ---- Player: kit ----
inline constexpr Span kPadVolume {0.0f, kFaderTopVolume, 1.0f};
inline constexpr Span kPadDrive {0.0f, 1.0f, 0.0f};
inline constexpr IntSpan kKeySource {0, 2};

// ---- Player: channel strip ----
inline constexpr Span kVolume {0.0f, kFaderTopVolume, 0.85f};
inline constexpr Span kSend {0.0f, 1.0f, 0.0f}; // delaySend, reverbSend
inline constexpr Span kSidechainAmount {0.0f, 1.0f, 0.0f};
inline constexpr Span kDrive {0.0f, 1.0f, 0.0f};
inline constexpr Span kPan {-1.0f, 1.0f, 0.0f};
inline constexpr Span kEqHpFreq {20.0f, 20000.0f, 20.0f};
inline constexpr Span kEqLpFreq {20.0f, 20000.0f, 20000.0f};
inline constexpr Span kEqMidFreq {20.0f, 20000.0f, 1000.0f};
inline constexpr Span kEqRes {0.0f, 1.0f, 0.0f};
inline constexpr Span kEqGainDb {-40.0f, 6.0f, 0.0f};

// ---- Player: effect slots ----
inline constexpr Choice kEffectKind {8}; // 0 empty and the seven kinds

// ---- Player: stretching ----
inline constexpr Choice kStretchEngine {4};
inline constexpr IntSpan kSigBlock {512, 16384};
inline constexpr IntSpan kSigInterval {128, 4096};
inline constexpr Span kSigTonality {0.0f, 1.0f, 0.0f};
inline constexpr Span kSigFormant {-12.0f, 12.0f, 0.0f};
inline constexpr Span kSigFormantBase {0.0f, 800.0f, 0.0f};

} // namespace jorv::session_ranges
