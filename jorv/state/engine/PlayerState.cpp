/*
 * Sets up a player's shared state and turns its settings into numbers that can be played.
 * Construction points the rings at one counter, so a single load tells whether any of them was
 * pushed into. The two calculations are const, allocate nothing and read each setting as a
 * separate relaxed load, so a change made meanwhile can mix old and new values in one result. Both
 * force bad numbers into range before any cast or division.
 */
#include "jorv/state/engine/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Marker fraction m of `frames`, in single precision, truncated toward zero and clamped
// to 0..frames; a NaN marker counts as 0.
std::int64_t markerFrame(float m, int frames)
{
    const float v = m * static_cast<float>(frames);
    // Negated so that a NaN also returns here, before the integer cast, which is undefined for
    // one.
    if (!(v > 0.0f))
        return 0;
    // Returns the integer itself: 16777217 frames become 16777216 in single precision, yet a
    // marker of 1 still gives 16777217.
    if (v >= static_cast<float>(frames))
        return frames;
    return std::min<std::int64_t>(static_cast<std::int64_t>(v), frames);
}

std::int32_t toInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), kInt32Max));
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

PlayerState::PlayerState()
    : PlayerState(0)
{
}

PlayerState::PlayerState(std::int32_t playerId)
    : id(playerId)
{
    // A new ring towards the audio thread needs its line here, or its pushes leave `knocks`
    // unchanged and a sleeping player can miss them. The retire rings run the other way and stay
    // out. The stored address holds because a PlayerState cannot be copied or moved.
    events.knockOn(&knocks);
    samples.knockOn(&knocks);
    stemSets.knockOn(&knocks);
    patterns.knockOn(&knocks);
    fills.knockOn(&knocks);
    follows.knockOn(&knocks);
    sliceSets.knockOn(&knocks);
    stretchers.knockOn(&knocks);
    renderRequests.knockOn(&knocks);
    bounces.knockOn(&knocks);
    deckLoads.knockOn(&knocks);
    deckCommands.knockOn(&knocks);
    kit.kitInbox.knockOn(&knocks);
    kit.storeInbox.knockOn(&knocks);
}

// Out of line, where the stem set type is complete; the header only declares it.
PlayerState::~PlayerState() = default;

PlaySpan PlayerState::playSpanAt(int frames, float sampleRate, int lengthX100) const
{
    PlaySpan span;
    if (frames < 1)
        return span; // {0, 1, -1, -1, -1, 0}

    // Keeps start + 1 inside int32 for a sample of the largest frame count.
    const auto frameAt = [frames](const Param<float>& marker) {
        return std::min<std::int64_t>(markerFrame(marker.get(), frames), kInt32Max - 1);
    };

    if (playMode() != PlayMode::Loop) {
        const std::int64_t start = frameAt(markerS);
        // An end marker at or before the start still leaves one frame: both at 0.5 of 1000 frames
        // give 500 to 501.
        const std::int64_t end = std::max(frameAt(markerE), start + 1);
        span.start = toInt32(start);
        span.end = toInt32(end);
        if (sustainLoop.get() && playMode() == PlayMode::OneShot) {
            std::int64_t s = frameAt(markerLS);
            // The sustain loop is pulled inside the span: with a span of 100 to 200, markers at
            // frames 50 and 500 give a loop of 100 to 200.
            s = s < start ? start : std::min(s, end - 1);
            std::int64_t e = frameAt(markerLE);
            e = e <= s ? s + 1 : std::min(e, end);
            // A loop start past the span's end shrinks to its last frame (199 to 200 above); a
            // loop that short is left at -1, none.
            if (e - s > 1) {
                span.loopStart = toInt32(s);
                span.loopEnd = toInt32(e);
            }
        }
        span.barEnd = -1;
        span.barFrames = 0.0;
        return span;
    }

    const std::int64_t start = frameAt(markerL);
    span.start = toInt32(start);
    if (lengthX100 > 0) {
        // A rate of 0 or less (or not a number) is taken as 48000, a tempo that is not a
        // number as the 1 BPM floor; the frame count stays finite either way.
        const double rate = (std::isfinite(sampleRate) && sampleRate > 0.0f) ? sampleRate : 48000.0;
        const double bpm = std::max(1.0, finiteOr(sampleBpm.get(), 1.0));
        // A bar is four beats: length 100 at 48000 Hz and 120 BPM is 96000 frames. The unrounded
        // value is kept, while the frame positions below use the rounded one.
        span.barFrames = lengthX100 / 100.0 * (rate * 4.0 * 60.0 / bpm);
        const double rounded = std::min(std::round(span.barFrames), static_cast<double>(kInt32Max));
        const std::int64_t barEnd = std::max(start + static_cast<std::int64_t>(rounded), start + 1);
        span.barEnd = toInt32(barEnd);
        // The played end stops at the sample, `barEnd` does not: 60000 frames with that
        // 96000-frame bar, from 0, give 60000 and 96000.
        span.end = toInt32(std::max<std::int64_t>(std::min<std::int64_t>(frames, barEnd), start + 1));
    } else if (lengthX100 == 0) {
        span.end = toInt32(std::max(frameAt(markerE), start + 1));
        span.barEnd = span.end;
        span.barFrames = 0.0;
    } else {
        // A negative length plays to the sample's end and ignores the end marker.
        span.end = toInt32(std::max<std::int64_t>(frames, start + 1));
        span.barEnd = span.end;
        span.barFrames = 0.0;
    }
    return span;
}

StretchParams PlayerState::stretchParams(double tempo, double sampleRate, double outputRate, float extraSemitones) const
{
    StretchParams p;
    const bool resample = pitchMode.get() || poly.get();
    p.engine = resample ? StretchEngine::Pitch : static_cast<StretchEngine>(engine.get());

    // Tempi that are not numbers count as the 20 BPM floor.
    const double projectTempo = std::max(20.0, finiteOr(tempo, 20.0));
    const double ownTempo = std::max(20.0, finiteOr(sampleBpm.get(), 20.0));
    const PlayMode m = playMode();
    // Following the project makes the tempo factor below 1, leaving only the rate conversion.
    // Loops never follow; slices and synths do so only when resampling, one-shots also while their
    // BPM is not manual.
    const bool followsProject
        = m != PlayMode::Loop && (m == PlayMode::Kit || resample || (m == PlayMode::OneShot && !bpmManual.get()));
    const double sourceTempo = followsProject ? projectTempo : ownTempo;

    const double outRate = (std::isfinite(outputRate) && outputRate > 0.0) ? outputRate : 48000.0;
    const double srcRate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? sampleRate : outRate;
    // Output frames per source frame: at equal rates, a 120 BPM loop in a 90 BPM project gives
    // 1.333, so it lasts longer.
    const double ratio = (outRate / srcRate) * (sourceTempo / projectTempo);
    p.tempoRatio = std::isnan(ratio) ? 1.0 : std::clamp(ratio, 0.05, 20.0);

    // Twenty octaves either way keeps the ratio finite for any setting.
    double semis = static_cast<double>(pitchSemitones.get()) + static_cast<double>(detuneCents.get()) / 100.0
        + static_cast<double>(extraSemitones);
    // NaN is tested first because clamp would let it through. Pitch 11, detune 50 and 0.5 extra
    // make 12 semitones, a ratio of 2.
    semis = std::isnan(semis) ? 0.0 : std::clamp(semis, -240.0, 240.0);
    p.pitchRatio = std::exp2(semis / 12.0);

    // Source over output, the inverse of the rate part of `tempoRatio`; one unusable rate makes it
    // 1.
    p.rateRatio = (sampleRate > 0.0 && outputRate > 0.0 && std::isfinite(sampleRate) && std::isfinite(outputRate))
        ? sampleRate / outputRate
        : 1.0;

    // These are copied as stored, whichever engine was chosen above.
    p.sigBlock = sigBlock.get();
    p.sigInterval = sigInterval.get();
    p.sigTonality = sigTonality.get();
    p.sigFormant = sigFormant.get();
    p.sigFormantComp = sigFormantComp.get();
    p.sigFormantBase = sigFormantBase.get();
    p.player = id;
    p.bungeeHop = bungeeHop.get();
    p.rbEngine = rbEngine.get();
    p.rbWindow = rbWindow.get();
    p.rbTransients = rbTransients.get();
    p.rbDetector = rbDetector.get();
    p.rbPhase = rbPhase.get();
    p.rbPitchQuality = rbPitchQuality.get();
    p.rbSmoothing = rbSmoothing.get();
    p.rbStereoTog = rbStereoTog.get();
    p.rbFormantOn = rbFormantOn.get();
    p.rbFormantScale = rbFormantScale.get();
    return p;
}

} // namespace jorv
