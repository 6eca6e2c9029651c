// Low-latency time-domain pitch shifter behind the pitch corrector.
//
// Input goes into a ring and a read head plays it back at the wanted pitch ratio. A head
// that runs faster than the writing would catch up with the write position, a slower one
// would fall behind; before either happens the head jumps by a whole number of pitch
// periods, found by normalised cross-correlation so that the waveform lines up, and the old
// and new heads are crossfaded over half a period. Output keeps the input's duration, with
// a latency of a few periods at most.
#pragma once

#include <cstdint>
#include <vector>

namespace jorv::tune {

namespace detail {

// Samples are held within this bound, NaN taken as silence, so that no sum or product of
// the detector or the shifter can overflow.
inline constexpr float kSampleLimit = 1.0e8f;

inline float cleanSample(float x)
{
    if (x != x)
        return 0.0f;
    return x < -kSampleLimit ? -kSampleLimit : (x > kSampleLimit ? kSampleLimit : x);
}

// A bogus rate is read as 48 kHz, and rates are held to what a device can run, so that
// nothing is sized from nonsense.
double usableRate(double rate);

} // namespace detail

struct SpliceShifter {
    static constexpr double kMinRatio = 0.5;
    static constexpr double kMaxRatio = 2.0;
    static constexpr double kStartDelay = 4.0; // frames the head starts behind the writing

    double sampleRate = 48000.0;
    std::int32_t channels = 1;
    std::int32_t size = 0; // ring length, a power of two (0 before the first prepare)
    std::int64_t mask = 0;
    // The channels' rings, 2 × size each: every frame at its slot and again size further on,
    // so that the four frames a cubic read takes lie together from any slot.
    std::vector<float> buffers[2];
    // The channels' average, searched by the correlation: 2 × size, each frame stored at its
    // ring slot and again size further on, so that a run of up to size frames ending at any
    // slot lies contiguously before slot + size.
    std::vector<float> mix;
    std::int64_t written = 0;
    double readPos = -kStartDelay;
    double fadePos = -kStartDelay; // old head while a crossfade runs
    std::int32_t spliceLeft = 0;
    std::int32_t spliceLength = 0;
    double ratio = 1.0; // in force at the end of the last block
    double lastPeriod = 0.0;
    double maxPeriod = 0.0;
    std::uint64_t splices = 0;

    // Sizes the rings for periods up to `longestPeriod` frames (at least 6 ms) and clears.
    // Allocates: not for the audio thread.
    void prepare(double rate, int numChannels, double longestPeriod);

    // Clears the rings and the heads as prepare does, keeping the sizes.
    void reset();

    // Shifts `frames` frames of `channels` channels. The ratio moves linearly from the one
    // in force to `wantedRatio` (held to 0.5...2) by the block's end; `periodHint` is the
    // input's period in frames, or 0 when none is known. `in` and `out` may be the same.
    void process(const float* const* in, float* const* out, int frames, double wantedRatio, double periodHint);

    // Starts a splice when the head is due to jump; returns the jump in frames (negative
    // backwards), 0 when none was made.
    double maybeSplice(double frameRatio, double hint);

    // The lag from `shortestLag` to `longestLag` frames in `direction` (-1 or +1) from
    // `position` whose `length` frames (at most the ring's size) best match those at
    // `position`, refined between lags.
    double findJump(double position, int shortestLag, int longestLag, int direction, int length) const;

    // Frames between the write position and the read head: the present latency.
    double latency() const { return static_cast<double>(written) - readPos; }

private:
    // The splice sizes a period gives, worked out again only when the period changes.
    struct Sizes {
        double period = -1.0;
        std::int32_t fadeLength = 0;
        std::int32_t lo = 0;
        std::int32_t hi = 0;
        std::int32_t length = 0;
    };
    Sizes sizes;

    const Sizes& sizesFor(double period);
};

} // namespace jorv::tune
