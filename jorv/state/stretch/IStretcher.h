// The time-stretcher interface: stereo source frames in, stereo output frames out at the
// output rate, with the tempo and pitch of a StretchParams.
//
// A stretcher is owned by one thread at a time and handed between threads only through a
// player's rings. Construction, priming, reset and destruction may allocate and happen off
// the audio thread; applyRuntime, samplesRequired, process, retrieve and the queries must not
// allocate. All buffers are planar, two channels.
#pragma once

#include "jorv/state/stretch/StretchParams.h"

#include <memory>

namespace jorv {

class IStretcher {
public:
    virtual ~IStretcher() = default;

    virtual StretchKey key() const = 0;
    virtual unsigned dstRate() const = 0;
    // Forgets all input and output; keeps the configuration and the last runtime settings.
    virtual void reset() = 0;
    // Pre-rolls the engine with silence; left/right are scratch of at least `frames` frames.
    virtual void prime(float* left, float* right, int frames) = 0;
    // New tempo, pitch, rate, tonality and formant values without reallocating; the key part
    // of `params` must equal key().
    virtual void applyRuntime(const StretchParams& params) = 0;
    // Source frames to feed next (0 when enough is buffered).
    virtual int samplesRequired() const = 0;
    // Output frames ready to retrieve.
    virtual int available() const = 0;
    virtual int preferredStartPad() const = 0;
    virtual int startDelay() const = 0;
    virtual int outputFramesFor(int sourceFrames) const = 0;
    virtual int sourceFramesFor(int outputFrames) const = 0;
    virtual double sourcePerOutputFrame() const = 0;
    // Source frames fed whose output has not been retrieved yet.
    virtual int pendingSourceFrames() const = 0;
    // Feeds up to `frames` (at most 4096) source frames; returns how many were taken.
    virtual int process(const float* left, const float* right, int frames, bool final) = 0;
    // Copies up to `frames` ready output frames; returns how many.
    virtual int retrieve(float* left, float* right, int frames) = 0;
    // Output frames by which the sound lags its input.
    virtual int latencyOutputFrames() const;

    // The key a stretcher built for `rate` and `params` carries.
    static StretchKey keyFor(unsigned rate, const StretchParams& params);
};

} // namespace jorv
