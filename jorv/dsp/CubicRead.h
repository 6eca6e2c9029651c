// Shared helpers of the delay-based effects: the four-point read between samples and the
// sanitising of the rates and values they are set from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace jorv::dsp::delay_detail {

// Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1); p0 and p3 are the outer neighbours.
// It reproduces straight lines exactly, so an impulse read at a fractional delay keeps its
// level and its centre of mass lands on the fractional position.
// The same formula for any type with float arithmetic (four lanes at once, say).
template <class T> inline T catmullRomOf(T p0, T p1, T p2, T p3, T t)
{
    return p1 + t * (p2 - p0) * 0.5f + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
        + t * t * t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0));
}

inline float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return catmullRomOf<float>(p0, p1, p2, p3, t);
}

// A ring of floats whose length is a power of two, addressed by masking a frame counter.
struct Ring {
    std::vector<float> data;
    std::int32_t mask = 0;

    // Sizes to the smallest power of two at least `minLength` (and at least 1), zeroed.
    void allocate(std::int64_t minLength)
    {
        std::int64_t length = 1;
        while (length < minLength)
            length <<= 1;
        data.assign(static_cast<std::size_t>(length), 0.0f);
        mask = static_cast<std::int32_t>(length - 1);
    }

    void clear() { std::fill(data.begin(), data.end(), 0.0f); }
    bool empty() const { return data.empty(); }

    float at(std::int32_t pos) const { return data[static_cast<std::size_t>(pos & mask)]; }
    void put(std::int32_t pos, float v) { data[static_cast<std::size_t>(pos & mask)] = v; }

    // Value written `delay` frames before position `writePos` (delay >= 1 reads the past).
    float tap(std::int32_t writePos, std::int32_t delay) const { return at(writePos - delay); }

    // Cubic read at a fractional delay of at least 1 frame; `writePos` is the next frame to write.
    float cubic(std::int32_t writePos, double delay) const
    {
        const double whole = std::floor(delay);
        const auto i = static_cast<std::int32_t>(whole);
        const auto t = static_cast<float>(delay - whole);
        const std::int32_t base = writePos - i;
        return catmullRom(at(base + 1), at(base), at(base - 1), at(base - 2), t);
    }
};

// Frame counters run on as non-negative int32 and wrap at 2^31, a multiple of every ring
// length, so a wrap is seamless and never overflows.
inline std::int32_t nextFrame(std::int32_t pos)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(pos) + 1u) & 0x7fffffffu);
}

// Rates the effects are sized for: an unusable rate is taken as 48 kHz, and the buffers stop
// growing at 384 kHz, the highest rate an audio device offers.
inline double usableRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0)
        return 48000.0;
    return std::clamp(rate, 1.0, 384000.0);
}

inline float orIfNan(float v, float fallback)
{
    return std::isnan(v) ? fallback : v;
}

// Silence counters stop here so that they never wrap.
inline constexpr std::uint64_t kSilenceCountLimit = std::uint64_t {1} << 40;
inline constexpr std::uint64_t kAsleep = std::uint64_t {1} << 30;
inline constexpr float kSilenceLevel = 1e-6f;

inline std::uint64_t countSilence(std::uint64_t frames, bool loud)
{
    if (loud)
        return 0;
    return frames < kSilenceCountLimit ? frames + 1 : frames;
}

// Inputs that are not numbers are heard as silence.
inline float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace jorv::dsp::delay_detail
