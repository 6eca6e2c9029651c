// A smoothed setting shared between a writer thread and the audio thread.
//
// Any thread writes `target` (a relaxed atomic store: the newest value wins). The audio
// thread alone advances the smoothing once per block and reads `smoothed` or steps
// `ramp` per frame. Snapping from another thread goes through requestSnap(), which the
// audio thread honours at its next advance, so no smoothing field is ever written by two
// threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace jorv {

template <typename T>
struct Param;

template <>
struct Param<float> {
    std::atomic<float> target{0.0f};
    float ramp = 0.0f;
    float smoothed = 0.0f;
    float rampGoal = 0.0f;
    float rampStep = 0.0f;
    std::int32_t rampLeft = 0;
    std::atomic<bool> snapPending{false};

    Param() = default;
    explicit Param(float initial) { reset(initial); }

    // Copies carry values only; used when whole control records are copied off the audio path.
    Param(const Param& other) { *this = other; }
    Param& operator=(const Param& other)
    {
        if (this != &other) {
            target.store(other.get(), std::memory_order_relaxed);
            ramp = other.ramp;
            smoothed = other.smoothed;
            rampGoal = other.rampGoal;
            rampStep = other.rampStep;
            rampLeft = other.rampLeft;
            snapPending.store(other.snapPending.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        return *this;
    }

    float get() const { return target.load(std::memory_order_relaxed); }
    void set(float v) { target.store(v, std::memory_order_relaxed); }

    // Sets every field to `v` with no ramp; only while the audio thread does not advance it.
    void reset(float v)
    {
        set(v);
        snapNow();
    }

    // Copies the target into the smoothing fields at once (owning thread only).
    void snapNow()
    {
        const float t = get();
        ramp = smoothed = rampGoal = t;
        rampStep = 0.0f;
        rampLeft = 0;
    }

    // Asks the audio thread to snap at its next advance (safe from any thread).
    void requestSnap() { snapPending.store(true, std::memory_order_release); }

    // Whether advance() would leave every field as it is: settled and ramped onto a finite
    // target, with no snap asked for. Lets a caller skip the step (and its atomic exchange).
    // Zeros compare equal whatever their sign: the step would only copy the target's sign into
    // `rampGoal`, which nothing reads until a new ramp sets it again.
    bool atRest() const
    {
        const float t = get();
        return smoothed == t && ramp == t && rampGoal == t && rampLeft == 0 && rampStep == 0.0f
            && !std::signbit(rampStep) && std::isfinite(t) && !snapPending.load(std::memory_order_acquire);
    }

    // The block-rate rule: a one-pole step of min(1, n/512) with a snap when close, and a
    // linear ramp over max(256, n) frames towards a changed target.
    void advance(int n)
    {
        if (n <= 0)
            return;
        if (snapPending.exchange(false, std::memory_order_acquire)) {
            snapNow();
            return;
        }
        float t = get();
        if (!std::isfinite(t))
            t = smoothed; // a non-finite target is ignored, never smoothed towards
        if (smoothed != t) {
            smoothed += (t - smoothed) * std::min(1.0f, static_cast<float>(n) / 512.0f);
            if (std::abs(t - smoothed) <= 1e-4f * std::abs(t) + 1e-6f)
                smoothed = t;
        }
        if (ramp == t) {
            rampLeft = 0;
            rampStep = 0.0f;
            rampGoal = t;
        } else if (!(rampLeft > 0 && rampGoal == t)) {
            const int length = std::max(256, n);
            rampLeft = length;
            rampGoal = t;
            rampStep = (t - ramp) / static_cast<float>(length);
        }
    }

    // One frame of the linear ramp; returns the value to use for this frame.
    float nextRamp()
    {
        if (rampLeft > 0) {
            ramp += rampStep;
            if (--rampLeft == 0)
                ramp = rampGoal;
        }
        return ramp;
    }
};

// A flag written by the user interface and read once per block, with no smoothing.
template <typename T>
struct AtomicParam {
    std::atomic<T> value{};

    AtomicParam() = default;
    explicit AtomicParam(T v) : value(v) {}
    AtomicParam(const AtomicParam& o) : value(o.get()) {}
    AtomicParam& operator=(const AtomicParam& o)
    {
        set(o.get());
        return *this;
    }

    T get() const { return value.load(std::memory_order_relaxed); }
    void set(T v) { value.store(v, std::memory_order_relaxed); }
};

} // namespace jorv
