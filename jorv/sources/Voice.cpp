#include "jorv/sources/Voice.h"

#include "jorv/engine/PlayerState.h"
#include "jorv/engine/Transport.h"
#include "jorv/sources/SliceSet.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

int roundedNote(float note)
{
    return static_cast<int>(std::lround(std::clamp(finiteOr(note, 0.0f), -1.0e6f, 1.0e6f)));
}

} // namespace

void Voice::prepare(double rate, int block)
{
    outputRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    maxBlock = std::max(1, block);
    ringCount = 0;
    tailSize = tailPos = 0;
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

bool Voice::retireSample(PlayerState& state, SamplePtr& s)
{
    if (s == nullptr)
        return true;
    return state.sampleRetire.push(std::move(s));
}

void Voice::stageSample(PlayerState& state, SamplePtr&& incoming)
{
    if (!retireSample(state, pendingSample))
        return;
    pendingSample = std::move(incoming);
    waitBlocks = 0;
    forcedOut = false;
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
        if (waitBlocks++ == 15) {
            forcedOut = true;
            if (fadeOutLeft == 0)
                startFadeOut(kStopFadeFrames);
        }
        return;
    }
    if (!retireSample(state, sample))
        return;
    sample = std::move(pendingSample);
    waitBlocks = 0;
    forcedOut = false;
    finishLoop = false;
    readPos = 0;
    sliceStart = sliceIndex = sliceEnd = -1;
}

void Voice::applySpan(const PlayerState& state)
{
    if (sample == nullptr)
        return;
    const PlaySpan span = state.playSpanAt(usableFrames(), sample->sampleRate, state.loopLengthBarsX100.get());
    spanStart = span.start;
    spanEnd = span.end;
    if (sliceEnd > 0 && sliceEnd < spanEnd)
        spanEnd = std::max(spanStart + 1, sliceEnd);
}

void Voice::startFadeOut(int frames)
{
    fadeOutLength = fadeOutLeft = std::max(1, frames);
}

void Voice::startFadeIn()
{
    fadeInLength = fadeInLeft = kFadeInFrames;
}

void Voice::applyEvent(
    const PlayerState& state, const Transport& transport, const VoiceEvent& event, std::int64_t blockStart)
{
    switch (event.kind) {
    case VoiceEvent::kStart: {
        if (sample == nullptr)
            return; // nothing to play
        anchorBeat = std::isfinite(event.beat) ? event.beat : 0.0;
        synced = playing = true;
        fadeOutLeft = 0;
        finishLoop = held = false;
        sliceStart = sliceIndex = sliceEnd = -1;
        pitchOffset = 0.0f;
        gain = 1.0f;
        applySpan(state);
        readPos = spanStart;
        const std::int64_t length = std::int64_t {spanEnd} - spanStart;
        if (isLoop && length >= 2) {
            // The phase in frames since the anchor, exact when the anchor is a bar start.
            const std::int64_t now = blockStart + event.offset;
            std::int64_t since = 0;
            if (__builtin_sub_overflow(now, transport.frameAtBeat(anchorBeat), &since))
                since = 0; // an anchor beyond any frame: start from the top
            std::int64_t phase = since % length;
            if (phase < 0)
                phase += length;
            readPos = static_cast<std::int32_t>(spanStart + phase);
        }
        startFadeIn();
        return;
    }
    case VoiceEvent::kStop:
        synced = false;
        if (playing && fadeOutLeft == 0)
            startFadeOut(kStopFadeFrames);
        return;
    case VoiceEvent::kKill:
        synced = triggeredNote = finishLoop = held = false;
        if (busy() && fadeOutLeft == 0)
            startFadeOut(kStopFadeFrames);
        tailSize = tailPos = 0;
        return;
    case VoiceEvent::kTrigger: {
        if (sample == nullptr)
            return;
        const std::int32_t frames = usableFrames();
        std::int32_t start = 0;
        std::int32_t end = -1;
        std::int32_t index = -1;
        float pitch = 0.0f;
        if (state.playMode() == PlayMode::Slice) {
            index = roundedNote(event.note);
            const PlaySpan span = state.playSpanAt(frames, sample->sampleRate, state.loopLengthBarsX100.get());
            if (slices == nullptr || index < 0 || frames < 1 || index >= static_cast<int>(slices->positions.size()))
                return;
            const auto at = [&](int k) {
                const float p = finiteOr(slices->positions[static_cast<std::size_t>(k)], 0.0f);
                return static_cast<std::int32_t>(std::clamp(p * static_cast<float>(frames), 0.0f, float(frames)));
            };
            start = at(index);
            end = index + 1 < static_cast<int>(slices->positions.size()) ? at(index + 1) : span.end;
            end = std::min(end, span.end);
            if (start >= end)
                return;
        } else {
            const float pos = std::clamp(finiteOr(event.position, 0.0f), 0.0f, 1.0f);
            start = std::clamp(static_cast<std::int32_t>(static_cast<float>(frames) * pos), 0, std::max(0, frames - 1));
            pitch = finiteOr(event.note, 0.0f);
        }
        if (isLoop) {
            // a loop triggered at a position plays on from there, free of the grid
        } else {
            triggeredNote = true;
            synced = false;
        }
        gain = std::clamp(finiteOr(event.velocity, 0.0f), 0.0f, 1.0f);
        pitchOffset = pitch;
        readPos = start;
        fadeOutLeft = 0;
        finishLoop = false;
        playing = held = true;
        sliceEnd = end;
        sliceIndex = index;
        sliceStart = index >= 0 ? start : -1;
        applySpan(state);
        startFadeIn();
        return;
    }
    case VoiceEvent::kNoteOff: {
        const int note = roundedNote(event.note);
        const int playingNote = sliceIndex >= 0 ? sliceIndex : roundedNote(pitchOffset);
        if (note != playingNote)
            return;
        held = false;
        if (gateOn && playing && fadeOutLeft == 0) {
            const float ms = std::clamp(finiteOr(state.gateReleaseMs.get(), 0.0f), 0.0f, 60000.0f);
            startFadeOut(std::max(1, static_cast<int>(ms / 1000.0f * static_cast<float>(outputRate))));
        } else if (!gateOn && playing && isLoop && !synced) {
            finishLoop = true;
        }
        return;
    }
    default:
        return;
    }
}

void Voice::renderSegment(float* left, float* right, int from, int to)
{
    if (!playing)
        return;
    const std::int32_t frames = usableFrames();
    for (int i = from; i < to && playing; ++i) {
        if (sample == nullptr || readPos < 0 || readPos >= frames) {
            // The source has nothing to give: silence for the rest, and the voice stops.
            starved = true;
            playing = false;
            fadeOutLeft = fadeInLeft = 0;
            return;
        }
        if (!isLoop && fadeOutLeft == 0 && spanEnd - readPos <= kStopFadeFrames)
            startFadeOut(spanEnd - readPos); // a one-shot ends on its last frame, never with a click
        float g = gain;
        if (fadeInLeft > 0) {
            g *= static_cast<float>(fadeInLength - fadeInLeft + 1) / static_cast<float>(fadeInLength);
            --fadeInLeft;
        }
        if (fadeOutLeft > 0) {
            g *= static_cast<float>(fadeOutLeft) / static_cast<float>(fadeOutLength + 1);
            if (--fadeOutLeft == 0)
                playing = false;
        }
        const auto k = static_cast<std::size_t>(readPos);
        const float l = sample->left[k];
        const float r = sample->right.empty() ? l : sample->right[k];
        left[i] = std::isfinite(l) ? l * g : 0.0f;
        right[i] = std::isfinite(r) ? r * g : 0.0f;
        if (++readPos >= spanEnd) {
            if (isLoop && !finishLoop) {
                readPos = spanStart;
            } else {
                playing = false;
                fadeOutLeft = 0;
            }
        }
    }
}

void Voice::processBlock(
    PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool takeEvents)
{
    const int n = std::clamp(frames, 0, maxBlock);
    if (left == nullptr || right == nullptr)
        return;
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    starved = false;

    syncSample(state);
    isLoop = state.playMode() == PlayMode::Loop;
    gateOn = state.gateOn.get();
    applySpan(state);
    if (readPos >= spanEnd || readPos < spanStart)
        readPos = std::clamp(readPos, spanStart, std::max(spanStart, spanEnd - 1));

    int done = 0;
    if (takeEvents) {
        const std::int64_t blockStart = transport.position.load(std::memory_order_relaxed);
        VoiceEvent event;
        while (state.events.pop(event)) {
            const int at = std::clamp(event.offset, 0, n);
            if (at > done) {
                renderSegment(left, right, done, at);
                done = at;
            }
            applyEvent(state, transport, event, blockStart);
        }
    }
    renderSegment(left, right, done, n);

    if (starved)
        dropped.fetch_add(1, std::memory_order_relaxed);
    state.busy.set(busy() ? 1 : 0);
    if (sample != nullptr)
        state.playHead.set(readPos);
}

} // namespace jorv
