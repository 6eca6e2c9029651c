// The voice's block flow, its sample, span and events, triggers, relocation and the live
// re-anchoring that keeps a loop on the bar grid.
#include "jorv/sources/Voice.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/state/engine/VoiceEvent.h"
#include "jorv/state/sources/SliceSet.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stretch/MakeStretcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// A note number from an event field; anything huge or not a number stays within reach of
// an int and of the stretch settings' own clamp.
float usableNote(float note)
{
    return std::clamp(finiteOr(note, 0.0f), -1000.0f, 1000.0f);
}

int roundedNote(float note)
{
    return static_cast<int>(std::lround(usableNote(note)));
}

// Milliseconds as the voice uses them: not a number or negative counts as 0, and nothing
// longer than ten minutes.
float usableMs(float ms)
{
    return std::clamp(finiteOr(ms, 0.0f), 0.0f, 600000.0f);
}

std::int64_t wrapInto(std::int64_t v, std::int64_t length)
{
    const std::int64_t m = v % length;
    return m < 0 ? m + length : m;
}

} // namespace

Voice::Voice()
    : factory(&makeStretcher)
{
    resetBounceState();
}

Voice::~Voice() = default;

void Voice::prepare(double rate, int block, int player)
{
    outputRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    maxBlock = std::max(1, block);
    const auto sized = [](std::vector<float>& v, int frames) { v.assign(static_cast<std::size_t>(frames), 0.0f); };
    for (auto* v : {&feedLeft, &feedRight, &collectLeft, &collectRight})
        sized(*v, kFeedFrames);
    sized(ringLeft, kRingFrames);
    sized(ringRight, kRingFrames);
    for (auto* v : {&tailLeft, &tailRight, &spareTailLeft, &spareTailRight})
        sized(*v, kTailFrames);
    ringRead = ringCount = 0;
    tailSize = tailPos = 0;

    // The spare is a resampler from the start: whatever the player asks for later, the voice
    // can always fall back to resampling without building anything on the audio thread.
    const auto rateKey = static_cast<unsigned>(outputRate);
    StretchParams plain;
    plain.player = player;
    StretchParams resampling;
    resampling.engine = StretchEngine::Pitch;
    parkedStretcher.reset();
    primary = factory != nullptr ? factory(rateKey, plain) : nullptr;
    secondary = factory != nullptr ? factory(rateKey, plain) : nullptr;
    spare = factory != nullptr ? factory(rateKey, resampling) : nullptr;
    active = primary.get();
    activeSlot = nextSlot = 0;
    params = plain;
    key = primary != nullptr ? primary->key() : IStretcher::keyFor(rateKey, plain);
    freshPrimary = false;
    dropFrames = producedFrames = 0;
    flushing = false;
    flushFrames = 0;

    bounce.reset();
    nextBounce.reset();
    parkedBounce.reset();
    parkedRequest = RenderRequest {};
    requestParked = false;
    stableNeeded = std::max(1, static_cast<int>(outputRate * 0.25));
    stableFrames = 0;
    requested = false;
    xfadeLength = bounceXfadeFrames(rateKey);
    const auto tableSize = static_cast<std::size_t>(xfadeLength) + 1;
    plainFadeIn.assign(tableSize, 0.0f);
    plainFadeOut.assign(tableSize, 0.0f);
    crossfadeLaw(0.0f, xfadeLength, plainFadeIn.data(), plainFadeOut.data());
    matchedFadeIn.assign(tableSize, 0.0f);
    matchedFadeOut.assign(tableSize, 0.0f);
    resetBounceState();
}

std::int32_t Voice::usableFrames() const
{
    if (sample == nullptr)
        return 0;
    // A damaged sample may claim more frames than its channels hold; read only what is there.
    const auto left = static_cast<std::int64_t>(sample->left.size());
    const auto right = sample->right.empty() ? left : static_cast<std::int64_t>(sample->right.size());
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::min({left, right, std::int64_t {sample->frames}}), 0, SampleData::kMaxFrames));
}

void Voice::startFadeOut(int frames)
{
    fadeOutLength = fadeOutLeft = std::max(1, frames);
}

void Voice::startFadeIn(int hold)
{
    fadeInLength = fadeInLeft = kFadeInFrames;
    fadeInHold = std::max(0, hold);
}

void Voice::clearCounters()
{
    ringRead = ringCount = 0;
    dropFrames = 0;
    producedFrames = 0;
}

void Voice::stopPlaying()
{
    playing = triggeredNote = finishLoop = false;
    fadeOutLeft = 0;
    fadeInLeft = fadeInHold = 0;
    ringRead = ringCount = 0;
    dropFrames = 0;
}

int Voice::activeLatency() const
{
    return active != nullptr ? std::max(0, active->latencyOutputFrames()) : 0;
}

void Voice::switchToSlot(int slot)
{
    IStretcher* target = slot == 0 ? primary.get() : secondary.get();
    if (target == nullptr || target == active)
        return;
    active = target;
    active->applyRuntime(params);
    active->reset();
    clearCounters();
    if (active == primary.get())
        freshPrimary = false;
}

void Voice::computeParams(const PlayerState& state, const Transport& transport)
{
    const double rate = sample != nullptr && std::isfinite(sample->sampleRate) && sample->sampleRate > 0.0f
        ? static_cast<double>(sample->sampleRate)
        : outputRate;
    params = state.stretchParams(transport.bpm(), rate, outputRate, pitchOffset);
    // A length in bars is an exact number of source frames; the span is that rounded, so the
    // ratio is corrected for the span to last exactly its bars.
    const std::int64_t span = std::int64_t {spanEnd} - spanStart;
    if (isLoop && exactLoopFrames > 0.0 && span >= 1)
        params.tempoRatio *= exactLoopFrames / static_cast<double>(span);
}

bool Voice::retireSample(PlayerState& state, SamplePtr& s)
{
    if (s == nullptr)
        return true;
    return state.sampleRetire.push(std::move(s));
}

bool Voice::stageSample(PlayerState& state, SamplePtr&& incoming)
{
    if (!retireSample(state, pendingSample))
        return false;
    pendingSample = std::move(incoming);
    waitBlocks = 0;
    forcedOut = false;
    return true;
}

void Voice::syncSample(PlayerState& state)
{
    if (parkedSample != nullptr && !retireSample(state, parkedSample))
        return;
    while (!state.samples.empty()) {
        if (!retireSample(state, pendingSample)) {
            parkedSample = std::move(pendingSample);
            break;
        }
        state.samples.pop(pendingSample);
        waitBlocks = 0;
        forcedOut = false;
    }
    if (pendingSample == nullptr)
        return;
    if (busy()) {
        if (waitBlocks == kForcedFadeBlock) {
            forcedOut = true;
            if (fadeOutLeft == 0)
                startFadeOut(kStopFadeFrames);
        }
        waitBlocks = std::min(waitBlocks + 1, 1 << 30);
        return;
    }

    // Stem sets that must leave with the old sample: make sure they can (into the ring or the
    // one parking place) before anything changes, so none is ever dropped here.
    const bool stemsLeave = stems != nullptr && stems->sample != pendingSample;
    const bool pendingJoins = pendingStems != nullptr && pendingStems->sample == pendingSample;
    const int stemRetires = (stemsLeave ? 1 : 0) + (!stemsLeave && stems != nullptr && pendingJoins ? 1 : 0);
    const int stemRoom
        = static_cast<int>(state.stemRetire.capacity() - state.stemRetire.size()) + (parkedStems == nullptr ? 1 : 0);
    if (stemRetires > stemRoom)
        return;
    if (!retireSample(state, sample))
        return; // the ring is full: the old sample stays until there is room
    sample = std::move(pendingSample);
    waitBlocks = 0;
    forcedOut = false;
    inSustainWrap = false;
    flushing = false;
    flushFrames = 0;
    finishLoop = false;
    readPos = 0;
    sliceStart = sliceIndex = sliceEnd = -1;
    if (active != nullptr) {
        active->reset();
        if (active == primary.get())
            freshPrimary = false;
    }
    clearCounters();
    if (stemRetires > 0)
        retireStems(state, stems);
    if (pendingJoins)
        stems = std::move(pendingStems);
    stemMix.reset();
    snapStemMix = true;
}

void Voice::applySpan(const PlayerState& state)
{
    if (sample == nullptr)
        return;
    if (!lengthLatched) {
        latchedLength = state.loopLengthBarsX100.get();
        lengthLatched = true;
    }
    const std::int32_t frames = usableFrames();
    const double rate = std::isfinite(sample->sampleRate) && sample->sampleRate > 0.0f
        ? static_cast<double>(sample->sampleRate)
        : outputRate;
    const PlaySpan span = state.playSpanAt(frames, sample->sampleRate, latchedLength);
    spanStart = span.start;
    spanEnd = span.end;
    exactLoopFrames = 0.0;
    seamFadeAt = -1;
    seamFadeFrames = 0;
    if (isLoop && span.barFrames > 0.0) {
        // The loop may end beyond the sample (fed as silence) or before it.
        spanEnd = span.barEnd;
        exactLoopFrames = span.barFrames;
        if (std::fabs(static_cast<double>(frames) - static_cast<double>(span.barEnd)) >= 0.0005 * rate) {
            const std::int32_t at = std::min(frames, span.barEnd);
            const std::int64_t quarter = std::max<std::int64_t>(0, (std::int64_t {at} - spanStart) / 4);
            const auto fade = static_cast<std::int32_t>(std::min<std::int64_t>(std::lround(rate * 0.005), quarter));
            if (fade > 0) {
                seamFadeAt = at;
                seamFadeFrames = fade;
            }
        }
    }
    if (span.loopStart >= 0 && span.loopEnd > span.loopStart) {
        sustainStart = span.loopStart;
        sustainEnd = span.loopEnd;
        const double ms = usableMs(state.loopXfadeMs.get());
        const auto wanted = static_cast<std::int64_t>(std::lround(std::min(1.0e9, rate * ms * 0.001)));
        const std::int64_t a = std::min<std::int64_t>(sustainStart, wanted);
        sustainXfade = a < 1 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(sustainEnd - sustainStart, a));
    } else {
        sustainStart = sustainEnd = -1;
        sustainXfade = 0;
    }
    if (sliceEnd > 0 && sliceEnd < spanEnd)
        spanEnd = std::max(spanStart + 1, sliceEnd);
}

double Voice::framesSinceAnchor(const Transport& transport, std::int64_t frame) const
{
    const double fpb = transport.framesPerBeat();
    const double byBeats = (transport.beatAt(frame) - anchorBeat) * fpb;
    const std::int64_t anchorFrame = transport.frameAtBeat(anchorBeat);
    std::int64_t byFrames = 0;
    // While the tempo has not changed between the anchor and the frame both measures agree
    // to within the anchor's rounding; the frame difference is then exact, so a loop anchored
    // on a bar has its first frame exactly on the bar's frame.
    if (!__builtin_sub_overflow(frame, anchorFrame, &byFrames)
        && std::fabs(byBeats - static_cast<double>(byFrames)) < 1.0)
        return static_cast<double>(byFrames);
    return byBeats;
}

double Voice::loopOffsetAt(const Transport& transport, std::int64_t frame) const
{
    const std::int64_t span = std::int64_t {spanEnd} - spanStart;
    const double r = active != nullptr ? active->sourcePerOutputFrame() : 1.0;
    if (span < 2 || !(r > 1e-9) || !std::isfinite(r))
        return -1.0;
    const double loopOut = static_cast<double>(span) / r;
    const double elapsed = framesSinceAnchor(transport, frame);
    if (!std::isfinite(elapsed) || !std::isfinite(loopOut) || !(loopOut > 0.0))
        return 0.0;
    double phase = std::fmod(elapsed, loopOut);
    if (phase < 0.0)
        phase += loopOut;
    if (!(phase < loopOut))
        phase = 0.0;
    // A whole number of output frames at a ratio of one stays whole; elsewhere a hair of
    // rounding must not pull the position back by a frame.
    const double offset = std::floor(phase * r + 1e-6);
    return std::clamp(offset, 0.0, static_cast<double>(span - 1));
}

double Voice::leavingFrame() const
{
    if (active == nullptr)
        return readPos;
    return static_cast<double>(readPos) - active->pendingSourceFrames() - active->sourceFramesFor(ringCount);
}

int Voice::readHeadFor(int frame) const
{
    const std::int64_t span = std::int64_t {spanEnd} - spanStart;
    if (span < 2 || active == nullptr)
        return frame;
    const std::int64_t ahead = active->sourceFramesFor(activeLatency());
    return static_cast<int>(spanStart + wrapInto(std::int64_t {frame} - spanStart + ahead, span));
}

void Voice::topUp(int want, int feeds)
{
    if (!playing || sample == nullptr)
        return;
    for (int k = 0; k < feeds && !bounceFullyIn() && ringCount < want; ++k)
        if (!feedAndCollect())
            break;
}

// A launch: what sounds now fades out underneath the restart instead of being cut, and the
// voice starts again on slot 0, anchored at the event's beat, at its plain pitch and gain.
[[gnu::always_inline]] inline void Voice::restartAt(
    PlayerState& state, const Transport& transport, const VoiceEvent& event)
{
    const bool wasBusy = busy();
    activeSlot = 0;
    if (wasBusy && playing) {
        if (bounce != nullptr && (xfadePos > 0 || liveCountdown > 0)) {
            captureMixedTail();
        } else {
            topUp(kTailFrames, kTopUpFeeds);
            captureTail();
        }
    }
    switchToSlot(0);
    anchorBeat = std::isfinite(event.beat) ? event.beat : 0.0;
    synced = playing = true;
    flushing = false;
    flushFrames = 0;
    fadeOutLeft = 0;
    finishLoop = held = inSustainWrap = false;
    sliceStart = sliceIndex = sliceEnd = -1;
    if (pitchOffset != 0.0f || gain != 1.0f) {
        pitchOffset = 0.0f;
        gain = 1.0f;
        computeParams(state, transport);
        if (active != nullptr)
            active->applyRuntime(params);
    }
    retriggered = false;
}

// The loop starts on the bounce itself: silent until its anchor frame when that lies ahead, else
// faded in where the bounce is at `now`.
[[gnu::always_inline]] inline void Voice::startOnBounce(const Transport& transport, std::int64_t now)
{
    fadeInTable = plainFadeIn.data();
    fadeOutTable = plainFadeOut.data();
    xfadeDir = 0;
    silenceCountdown = 0;
    barArmed = false;
    barCountdown = -1;
    liveCountdown = 0;
    nudgeDir = nudgeCount = 0;
    xfadePos = xfadeLength;
    ringRead = ringCount = 0;
    dropFrames = 0;
    const auto n = static_cast<std::int64_t>(bounce->left.size());
    const std::int64_t anchorFrame = transport.frameAtBeat(anchorBeat);
    if (now < anchorFrame) {
        silenceCountdown = static_cast<std::int32_t>(std::min<std::int64_t>(anchorFrame - now, 1 << 30));
        fadeInLeft = fadeInHold = 0;
        bouncePos = 0;
    } else {
        bouncePos = static_cast<std::int32_t>(wrapInto(static_cast<std::int64_t>(anchoredBounceK(transport, now)), n));
        startFadeIn(0);
    }
}

// The loop starts live: the read head where the loop is at `now` (a loop) or at the span's
// start, ahead by what the stretcher holds, faded in after its latency.
[[gnu::always_inline]] inline void Voice::startLive(PlayerState& state, const Transport& transport, std::int64_t now)
{
    if (bounceAudible() || silenceCountdown > 0)
        resetBounceState();

    const bool fresh = trySwapFresh(state, key);
    const std::int64_t span = std::int64_t {spanEnd} - spanStart;
    const double offset = isLoop ? loopOffsetAt(transport, now) : -1.0;
    if (offset >= 0.0 && active != nullptr) {
        const std::int64_t ahead = active->sourceFramesFor(activeLatency());
        readPos = static_cast<std::int32_t>(spanStart + wrapInto(static_cast<std::int64_t>(offset) + ahead, span));
    } else if (offset >= 0.0) {
        readPos = static_cast<std::int32_t>(spanStart + static_cast<std::int64_t>(offset));
    } else {
        readPos = spanStart;
    }
    if (!fresh)
        dropPipeline();
    startFadeIn(activeLatency());
}

// A trigger: the slice the note names (slice mode) or the position it gives, its velocity and
// pitch, fired at the block's next step.
[[gnu::always_inline]] inline void Voice::armTrigger(PlayerState& state, const VoiceEvent& event)
{
    if (sample == nullptr)
        return;
    const std::int32_t frames = usableFrames();
    if (state.playMode() == PlayMode::Slice) {
        const int index = roundedNote(event.note);
        const PlaySpan span = state.playSpanAt(frames, sample->sampleRate, state.loopLengthBarsX100.get());
        if (slices == nullptr || index < 0 || frames < 1 || index >= slices->count())
            return;
        const auto at = [&](int k) {
            const float p = finiteOr(slices->positions[static_cast<std::size_t>(k)], 0.0f);
            return static_cast<std::int32_t>(
                std::clamp(p * static_cast<float>(frames), 0.0f, static_cast<float>(frames)));
        };
        const std::int32_t start = at(index);
        std::int32_t end = index + 1 < slices->count() ? at(index + 1) : span.end;
        end = std::min(end, span.end);
        if (start >= end)
            return;
        triggerFrame = start;
        triggerSliceEnd = end;
        triggerSliceIndex = index;
        triggerPitch = 0.0f;
    } else {
        const float pos = std::clamp(finiteOr(event.position, 0.0f), 0.0f, 1.0f);
        triggerFrame
            = std::clamp(static_cast<std::int32_t>(static_cast<float>(frames) * pos), 0, std::max(0, frames - 1));
        triggerSliceEnd = triggerSliceIndex = -1;
        triggerPitch = usableNote(event.note);
    }
    triggerVelocity = std::clamp(finiteOr(event.velocity, 0.0f), 0.0f, 1.0f);
    triggerWantsFresh = event.aligned;
    triggerLead = event.aligned && event.lead > 0 ? std::min(event.lead, 1 << 24) : 0;
    nextSlot = event.live && !(isLoop && synced) ? 1 : 0;
    if (isLoop) {
        retriggered = true;
    } else {
        triggeredNote = true;
        synced = false;
    }
}

// A note-off of the note playing: a gated voice fades out over the gate's release; a live loop
// on its own slot finishes its loop.
[[gnu::always_inline]] inline void Voice::noteOff(PlayerState& state, const VoiceEvent& event)
{
    const int note = roundedNote(event.note);
    const int playingNote = sliceIndex >= 0 ? sliceIndex : roundedNote(pitchOffset);
    if (note != playingNote)
        return;
    held = false;
    if (gateOn && playing && fadeOutLeft == 0) {
        const float ms = usableMs(state.gateReleaseMs.get());
        startFadeOut(std::max(1, static_cast<int>(ms / 1000.0f * static_cast<float>(outputRate))));
    } else if (!gateOn && playing && isLoop && !synced && activeSlot == 1) {
        finishLoop = true;
    }
}

void Voice::applyEvent(PlayerState& state, const Transport& transport, const VoiceEvent& event)
{
    const std::int64_t now = transport.position.load(std::memory_order_relaxed) + event.offset;
    switch (event.kind) {
    case VoiceEvent::kStart:
        if (sample == nullptr)
            return; // nothing to play; the launch still marks the player as playing
        restartAt(state, transport, event);
        if (bounce != nullptr && !bounce->left.empty() && bounceEligible(state) && bounce->sig == currentSig())
            startOnBounce(transport, now);
        else
            startLive(state, transport, now);
        return;
    case VoiceEvent::kStop:
        synced = false;
        if (playing && fadeOutLeft == 0)
            startFadeOut(kStopFadeFrames);
        return;
    case VoiceEvent::kKill:
        synced = triggeredNote = finishLoop = held = false;
        // Only a playing voice has a sound to fade; the tail is dropped either way.
        if (playing && fadeOutLeft == 0)
            startFadeOut(kStopFadeFrames);
        tailSize = tailPos = 0;
        return;
    case VoiceEvent::kTrigger:
        armTrigger(state, event);
        return;
    case VoiceEvent::kNoteOff:
        noteOff(state, event);
        return;
    default:
        return;
    }
}

void Voice::fireTrigger(PlayerState& state, int start)
{
    // What sounds now becomes the tail.
    if (busy() && sample != nullptr) {
        topUp(kTailFrames, kTopUpFeeds);
        if (bounce != nullptr && (xfadePos > 0 || liveCountdown > 0))
            captureMixedTail();
        else
            captureTail();
    }
    // The live pipeline carries the note at once; any bounce hand-over is called off.
    resetBounceState();
    // The note plays through the stretcher slot it was given: a fresh pipeline when it asked
    // for one and one is ready, else the slot's own, emptied.
    activeSlot = nextSlot;
    switchToSlot(activeSlot);
    const bool fresh = triggerWantsFresh && trySwapFresh(state, key) && activeSlot == 0;
    if (!fresh)
        dropPipeline();
    triggerWantsFresh = false;
    // A note at another pitch retunes the stretcher.
    if (triggerPitch != pitchOffset) {
        pitchOffset = triggerPitch;
        if (blockTransport != nullptr)
            computeParams(state, *blockTransport);
        if (active != nullptr)
            active->applyRuntime(params);
    }
    // The note's velocity, with nothing of the stretcher's output to drop yet.
    gain = triggerVelocity;
    dropFrames = 0;
    // The note's first frame leaves the ring exactly `lead` frames after the trigger point,
    // whatever the stretcher's latency.
    int hold = activeLatency();
    if (!isLoop && triggerLead > 0 && active != nullptr) {
        const int latency = activeLatency();
        if (latency < triggerLead) {
            const int silence = std::min(triggerLead - latency, kRingFrames - ringCount);
            for (int k = 0; k < silence; ++k) {
                const int w = (ringRead + ringCount) & (kRingFrames - 1);
                ringLeft[static_cast<std::size_t>(w)] = ringRight[static_cast<std::size_t>(w)] = 0.0f;
                ++ringCount;
            }
        } else {
            dropFrames = latency - triggerLead;
        }
        hold = triggerLead;
    }
    // Reading starts at the note's frame, playing and held, in the note's slice.
    triggerLead = 0;
    readPos = start;
    flushing = false;
    flushFrames = 0;
    fadeOutLeft = 0;
    finishLoop = inSustainWrap = false;
    playing = held = true;
    sliceEnd = triggerSliceEnd;
    sliceIndex = triggerSliceIndex;
    sliceStart = triggerSliceIndex >= 0 ? start : -1;
    // The span it plays, and a fade-in once the held frames have passed.
    applySpan(state);
    startFadeIn(hold);
}

void Voice::relocate(PlayerState& state, const Transport& transport)
{
    if (xfadePos > 0 || liveCountdown > 0 || xfadeDir != 0)
        return;
    // The start captures what sounds as the tail and restarts the loop at its phase.
    VoiceEvent start;
    start.kind = VoiceEvent::kStart;
    start.offset = 0;
    start.beat = anchorBeat;
    applyEvent(state, transport, start);
}

void Voice::reanchor(PlayerState& state, const Transport& transport)
{
    if (!synced || !playing || sample == nullptr || active == nullptr || !transport.playingThisBlock()
        || bounceFullyIn())
        return;
    const std::int64_t span = std::int64_t {spanEnd} - spanStart;
    if (span < 2 || producedFrames < active->latencyOutputFrames())
        return;
    const double r = active->sourcePerOutputFrame();
    if (!(r >= 1e-9) || !(static_cast<double>(span) / r >= 1.0))
        return;
    const double offset = loopOffsetAt(transport, transport.position.load(std::memory_order_relaxed));
    if (offset < 0.0)
        return;
    const std::int64_t expected = spanStart + static_cast<std::int64_t>(offset);
    const auto leaving = static_cast<std::int64_t>(std::floor(leavingFrame()));
    std::int64_t d = wrapInto(expected - leaving, span);
    if (d > span / 2)
        d -= span;
    const std::int64_t far = active->sourceFramesFor(activeLatency());
    const bool resampling = params.engine == StretchEngine::Pitch;
    const std::int64_t tolerance = resampling ? 16 : far / 4 + 240;
    if (std::llabs(d) <= tolerance)
        return;
    if (resampling || std::llabs(d) < 2 * far) {
        readPos = static_cast<std::int32_t>(spanStart + wrapInto(std::int64_t {readPos} - spanStart + d, span));
        return;
    }
    // Far off: restart the pipeline at the phase, the old sound fading out underneath.
    topUp(kTailFrames, kTopUpFeeds);
    captureTail();
    const bool fresh = trySwapFresh(state, key);
    readPos = readHeadFor(static_cast<int>(expected));
    if (!fresh)
        dropPipeline();
    startFadeIn(activeLatency());
}

void Voice::processBlock(
    PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool takeEvents)
{
    const int n = std::clamp(frames, 0, maxBlock);
    if (left == nullptr || right == nullptr)
        return;
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    blockTransport = &transport;
    blockState = &state;
    starved = missed = false;
    const std::int64_t blockStart = transport.position.load(std::memory_order_relaxed);

    // New samples and stems.
    syncSample(state);
    syncStems(state);

    // The settings read once a block.
    stemSelection = state.stems.get() & 15;
    if (!busy())
        snapStemMix = true;
    isLoop = state.playMode() == PlayMode::Loop;
    gateOn = state.gateOn.get();
    fadeInMs = usableMs(state.fadeInMs.get());
    fadeOutMs = usableMs(state.fadeOutMs.get());
    seamSmoothMs = isLoop ? std::min(usableMs(state.loopSeamMs.get()), 10000.0f) : 0.0f;

    // An idle voice returns to its primary stretcher.
    if (!busy() && activeSlot == 1) {
        activeSlot = 0;
        switchToSlot(0);
    }

    // A new loop length of a playing loop lands on the bar line (in the block that holds it)
    // and restarts the loop at its phase; otherwise it is taken at once.
    const std::int32_t length = state.loopLengthBarsX100.get();
    if (lengthLatched && length == latchedLength) {
        applySpan(state);
        syncStretcher(state, transport);
        syncBounce(state, transport, n);
    } else {
        const bool followsGrid = lengthLatched && synced && playing && isLoop && transport.playingThisBlock();
        bool take = !followsGrid;
        if (!take) {
            const std::int64_t bar = transport.frameAtBar(transport.barAtOrAfter(blockStart));
            take = bar < blockStart + n;
        }
        if (take) {
            latchedLength = length;
            lengthLatched = true;
        }
        applySpan(state);
        syncStretcher(state, transport);
        syncBounce(state, transport, n);
        if (take && followsGrid)
            relocate(state, transport);
    }

    // A synced loop that drifted from the transport's phase is pulled back into step.
    reanchor(state, transport);

    // Events at their frames, then the rest of the block.
    int done = 0;
    if (takeEvents) {
        VoiceEvent event;
        while (state.events.pop(event)) {
            event.offset = std::clamp(event.offset, 0, n);
            if (event.offset > done) {
                renderSegment(left + done, right + done, event.offset - done);
                done = event.offset;
            }
            applyEvent(state, transport, event);
            if (triggerFrame >= 0) {
                fireTrigger(state, triggerFrame);
                triggerFrame = -1;
            }
        }
    }
    if (done < n)
        renderSegment(left + done, right + done, n - done);

    // A fade-out belongs to a playing voice; one left on a silent voice would keep it awake.
    if (!playing)
        fadeOutLeft = 0;

    // Whatever a damaged sample or stretcher produced, nothing but numbers leaves.
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(left[k]))
            left[k] = 0.0f;
        if (!std::isfinite(right[k]))
            right[k] = 0.0f;
    }

    // Readouts for the interface.
    state.busy.set(busy() ? 1 : 0);
    const bool ownStems = stems != nullptr && sample != nullptr && stems->sample == sample;
    state.stemStatus.set(!ownStems ? 0 : (stemMix.crossfading() ? -1 : stemMix.mask));
    if (sample != nullptr && active != nullptr) {
        const std::int64_t span = std::int64_t {spanEnd} - spanStart;
        std::int64_t head = 0;
        if (bounce != nullptr && !bounce->left.empty() && bounceFullyIn()) {
            head = spanStart
                + static_cast<std::int64_t>(
                    static_cast<double>(span) * bouncePos / static_cast<double>(bounce->left.size()));
        } else {
            head = static_cast<std::int64_t>(std::floor(leavingFrame()));
            if (isLoop && span >= 2 && head < spanStart)
                head = spanStart + wrapInto(head - spanStart, span);
            head = std::max<std::int64_t>(0, head);
        }
        state.playHead.set(head);
    }
    if (missed)
        misses.fetch_add(1, std::memory_order_relaxed);
    if (starved || missed)
        dropped.fetch_add(1, std::memory_order_relaxed);
}

} // namespace jorv
