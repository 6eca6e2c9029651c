#include "jorv/engine/TakeRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

// Sixty seconds at the fastest rate any device offers; a rate beyond it (a faulty device
// report) must not turn into a buffer of gigabytes.
constexpr double kMaxCapacityRate = 384000.0;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// Index of `target` inside a block of n frames starting at `frame`, clamped to 0..n.
int offsetInBlock(std::int64_t target, std::int64_t frame, int n)
{
    std::int64_t d = 0;
    if (__builtin_sub_overflow(target, frame, &d))
        return target > frame ? n : 0;
    return static_cast<int>(std::clamp<std::int64_t>(d, 0, n));
}

// (floor of the beat) mod 4 + 1, the remainder keeping the sign of the dividend.
std::int32_t beatInBar(double beat)
{
    if (!std::isfinite(beat))
        return 1;
    const double b = std::floor(std::clamp(beat, -9.0e18, 9.0e18));
    return static_cast<std::int32_t>(static_cast<std::int64_t>(b) % 4) + 1;
}

// Input from a device or a routing matrix may carry NaN or infinity; a take never keeps it.
float clean(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace

TakeRecorder::TakeRecorder()
{
    const std::int32_t frames = static_cast<std::int32_t>(48000.0) * kSeconds;
    left.assign(static_cast<std::size_t>(frames), 0.0f);
    right.assign(static_cast<std::size_t>(frames), 0.0f);
    capacity.store(frames, std::memory_order_relaxed);
}

void TakeRecorder::prepare(double rate)
{
    const double r = (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0;
    sampleRate.store(r, std::memory_order_relaxed);
    const std::int32_t frames = static_cast<std::int32_t>(std::trunc(std::min(r, kMaxCapacityRate))) * kSeconds;
    left.assign(static_cast<std::size_t>(frames), 0.0f);
    right.assign(static_cast<std::size_t>(frames), 0.0f);
    capacity.store(frames, std::memory_order_relaxed);
    postedSerial.fetch_add(1, std::memory_order_relaxed);
    resetRequested.store(true, std::memory_order_release);
    if (state.load(std::memory_order_acquire) == kIdle) {
        ready.store(false, std::memory_order_release);
        written.store(0, std::memory_order_relaxed);
        countInBeat.store(0, std::memory_order_relaxed);
    }
}

void TakeRecorder::arm(Arm armKind, int playerSlot, int bars)
{
    // A negative slot would read as "no request".
    if (playerSlot < 0)
        return;
    // A stop still pending belongs to the take before this one.
    stopRequested.store(false, std::memory_order_relaxed);
    requestKind.store(armKind, std::memory_order_relaxed);
    requestBars.store(bars, std::memory_order_relaxed);
    const std::uint32_t serial = postedSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    requestSerial.store(serial, std::memory_order_relaxed);
    requestSlot.store(playerSlot, std::memory_order_release); // makes the request visible
}

void TakeRecorder::stop(bool atBar)
{
    stopAtBar.store(atBar, std::memory_order_relaxed);
    stopRequested.store(true, std::memory_order_release);
}

void TakeRecorder::cancel()
{
    postedSerial.fetch_add(1, std::memory_order_relaxed);
    // Withdraw requests the audio thread has not taken yet, so that neither an arm posted
    // just before nor a stale stop survives the cancel.
    requestSlot.store(-1, std::memory_order_relaxed);
    stopRequested.store(false, std::memory_order_relaxed);
    resetRequested.store(true, std::memory_order_release);
    if (state.load(std::memory_order_acquire) == kIdle) {
        ready.store(false, std::memory_order_release);
        written.store(0, std::memory_order_relaxed);
        countInBeat.store(0, std::memory_order_relaxed);
    }
}

int TakeRecorder::collect(std::vector<float>& outLeft, std::vector<float>& outRight)
{
    if (!ready.load(std::memory_order_acquire))
        return 0;
    // A take from before the newest arm or cancel is being discarded, and the audio thread
    // may already be writing the next one over it.
    if (takeSerial.load(std::memory_order_relaxed) != postedSerial.load(std::memory_order_relaxed))
        return 0;
    const std::int32_t n = std::clamp(written.load(std::memory_order_relaxed), 0,
        std::min<std::int32_t>(capacity.load(std::memory_order_relaxed), static_cast<std::int32_t>(left.size())));
    outLeft.assign(left.begin(), left.begin() + n);
    outRight.assign(right.begin(), right.begin() + n);
    ready.store(false, std::memory_order_release);
    return n;
}

void TakeRecorder::scheduleFrom(const Transport& t, std::int64_t startBar)
{
    startFrame = t.frameAtBar(startBar);
    stopBar = startBar + lengthBars;
    followStop = lengthBars > 0;
    stopFrame = 0;
    endFrame = 0;
    placeStop(t);
}

void TakeRecorder::placeStop(const Transport& t)
{
    if (!followStop)
        return;
    stopFrame = t.frameAtBar(stopBar);
    // The input hears the stop bar latencyFrames later than it is played.
    endFrame = saturatingAdd(stopFrame, std::max<std::int32_t>(0, latencyFrames.load(std::memory_order_relaxed)));
}

void TakeRecorder::finishTake()
{
    written.store(length, std::memory_order_relaxed);
    countInBeat.store(0, std::memory_order_relaxed);
    state.store(kIdle, std::memory_order_relaxed);
    ready.store(length > 0, std::memory_order_release); // after the buffers, `written` and `slot`
}

void TakeRecorder::capture(const float* inL, const float* inR, int from, int to)
{
    if (from >= to)
        return;
    const int dropped = std::min(skip, to - from);
    skip -= dropped;
    from += dropped;
    const std::int32_t cap = std::min<std::int32_t>(
        capacity.load(std::memory_order_relaxed), static_cast<std::int32_t>(std::min(left.size(), right.size())));
    const int count = std::min(to - from, std::max(0, cap - length));
    float* l = left.data() + length;
    float* r = right.data() + length;
    for (int i = 0; i < count; ++i) {
        const int k = from + i;
        if (inL != nullptr) {
            l[i] = clean(inL[k]);
            r[i] = inR != nullptr ? clean(inR[k]) : l[i];
        } else {
            l[i] = 0.0f;
            r[i] = inR != nullptr ? clean(inR[k]) : 0.0f;
        }
    }
    length += count;
}

void TakeRecorder::processInput(const Transport& t, std::int64_t frame, const float* inL, const float* inR, int n)
{
    n = std::max(0, n);
    const bool playing = t.playingThisBlock();

    if (resetRequested.exchange(false, std::memory_order_acq_rel)) {
        state.store(kIdle, std::memory_order_relaxed);
        ready.store(false, std::memory_order_release);
        written.store(0, std::memory_order_relaxed);
        countInBeat.store(0, std::memory_order_relaxed);
        length = 0;
    }

    if (requestSlot.load(std::memory_order_relaxed) != -1) {
        const std::int32_t requested = requestSlot.exchange(-1, std::memory_order_acq_rel);
        if (requested >= 0) {
            takeSerial.store(requestSerial.load(std::memory_order_relaxed), std::memory_order_relaxed);
            kind = requestKind.load(std::memory_order_relaxed) == Arm::CountIn ? Arm::CountIn : Arm::NextBar;
            lengthBars = std::max(0, requestBars.load(std::memory_order_relaxed));
            slot.store(requested, std::memory_order_relaxed);
            ready.store(false, std::memory_order_release);
            startFrame = -1;
            endFrame = 0;
            followStop = false;
            stopFrame = 0;
            armGeneration = t.playGeneration.load(std::memory_order_acquire);
            state.store(kArmed, std::memory_order_relaxed);
            if (playing)
                scheduleFrom(t, t.barAt(frame) + (kind == Arm::CountIn ? 1 : 0) + 1);
        }
    }

    if (stopRequested.exchange(false, std::memory_order_acq_rel)) {
        const std::int32_t s = state.load(std::memory_order_relaxed);
        if (s == kArmed) {
            // Nothing was recorded yet: no take.
            countInBeat.store(0, std::memory_order_relaxed);
            state.store(kIdle, std::memory_order_relaxed);
        } else if (s == kRecording || s == kRecordingToStopBar) {
            if (stopAtBar.load(std::memory_order_relaxed) && playing) {
                // The next bar line, unless the take's own end comes first: a stop pressed in
                // the latency tail after the stop bar must not add a bar.
                const std::int64_t next = t.barAt(frame) + 1;
                if (!followStop || next < stopBar)
                    stopBar = next;
                followStop = true;
                placeStop(t);
                state.store(kRecordingToStopBar, std::memory_order_relaxed);
            } else {
                finishTake();
            }
        }
    }

    const std::int32_t s = state.load(std::memory_order_relaxed);
    if (s == kIdle)
        return;

    placeStop(t); // tempo changes move the stop bar's frame

    const std::int64_t blockEnd = saturatingAdd(frame, n);
    if (s == kArmed) {
        if (!playing)
            return;
        const std::int32_t generation = t.playGeneration.load(std::memory_order_acquire);
        if (startFrame == -1 || generation != armGeneration) {
            armGeneration = generation;
            scheduleFrom(
                t, t.barAtOrAfter(t.playOrigin.load(std::memory_order_relaxed)) + (kind == Arm::CountIn ? 1 : 0));
        }
        if (kind == Arm::CountIn)
            countInBeat.store(beatInBar(t.beatAt(frame)), std::memory_order_relaxed);
        if (startFrame >= blockEnd)
            return;
        length = 0;
        skip = std::max<std::int32_t>(0, latencyFrames.load(std::memory_order_relaxed));
        written.store(0, std::memory_order_relaxed);
        countInBeat.store(0, std::memory_order_relaxed);
        state.store(kRecording, std::memory_order_relaxed);
    }

    const int from = offsetInBlock(startFrame, frame, n);
    const int to = (endFrame > 0 && endFrame < blockEnd) ? offsetInBlock(endFrame, frame, n) : n;
    capture(inL, inR, from, to);

    written.store(length, std::memory_order_relaxed);
    if ((endFrame > 0 && blockEnd >= endFrame) || length >= capacity.load(std::memory_order_relaxed))
        finishTake();
}

} // namespace jorv
