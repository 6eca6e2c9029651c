// Small helpers of the block loop: buffer chores and values made safe for DSP.
#pragma once

#include "jorv/dsp/EqStack.h"
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Param.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::engine_detail {

// The largest gain any mix stage applies (about +24 dB): a huge setting stays finite.
inline constexpr float kMaxGain = 16.0f;

inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

inline float clampFinite(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// A rate the DSP can work at: 0 or less, or not finite, counts as 48000.
inline double usableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
}

// Snaps a parameter to its target unless the target is not a number, which would otherwise
// stay in the smoothing for good.
inline void snapFinite(Param<float>& p)
{
    if (std::isfinite(p.get()))
        p.snapNow();
}

inline void snapFinite(dsp::EqControls& eq)
{
    for (Param<float>* p :
        {&eq.hpFreq, &eq.hpRes, &eq.lpFreq, &eq.lpRes, &eq.midFreq, &eq.midGainDb, &eq.lowGainDb, &eq.highGainDb})
        snapFinite(*p);
}

// a - b, held at the int64 limits instead of overflowing.
inline std::int64_t saturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t d = 0;
    if (__builtin_sub_overflow(a, b, &d))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return d;
}

inline void zero(float* x, int n)
{
    if (x != nullptr && n > 0)
        std::fill(x, x + n, 0.0f);
}

inline void addInto(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

// Meters fall by this per block.
inline constexpr float kMeterDecay = 0.92f;

// A readout meter one block later: down by 0.92, resting at exactly 0 once inaudible.
inline float decayed(float v)
{
    const float d = v * kMeterDecay;
    return d > 1e-9f ? d : 0.0f;
}

// Lane by lane a < b ? b : a, the choice std::max(a, b) makes (a NaN in b is passed over).
inline dsp::simd::Float4 keepMax(dsp::simd::Float4 a, dsp::simd::Float4 b)
{
    return dsp::simd::select(dsp::simd::lessThan(a, b), b, a);
}

// std::max(p, lane) over the four lanes in turn, as a running peak takes them.
inline float withLargestLane(float p, dsp::simd::Float4 lanes)
{
    alignas(16) float v[4];
    lanes.storeAligned(v);
    for (const float x : v)
        p = std::max(p, x);
    return p;
}

// The largest magnitude of a pair, std::max(peak, std::max(|l|, |r|)) frame after frame from
// 0 (a frame whose max is not a number is passed over), and whether every sample is at most
// 3e38. Four frames at a time: the lanes take std::max's own
// choice, and the maximum of what it keeps does not depend on the order.
inline float pairMax(const float* l, const float* r, int n, bool& finite)
{
    using namespace dsp::simd;
    float p = 0.0f;
    finite = true;
    int i = 0;
    const Float4 limit = Float4::fill(3.0e38f);
    Float4 most = Float4::fill(0.0f);
    Float4 inRange = Float4::fullMask();
    for (; i + 4 <= n; i += 4) {
        const Float4 a = magnitude(Float4::load(l + i));
        const Float4 b = magnitude(Float4::load(r + i));
        inRange = keepWhere(inRange, keepWhere(atMost(a, limit), atMost(b, limit)));
        most = keepMax(most, keepMax(a, b));
    }
    finite = laneBits(inRange) == 0xf;
    p = withLargestLane(p, most);
    for (; i < n; ++i) {
        const float a = std::fabs(l[i]);
        const float b = std::fabs(r[i]);
        finite &= (a <= 3.0e38f) & (b <= 3.0e38f);
        p = std::max(p, std::max(a, b));
    }
    return p;
}

// The peak of a pair; false when some sample is not finite.
inline bool pairPeak(const float* l, const float* r, int n, float& peak)
{
    bool finite = true;
    const float p = pairMax(l, r, n, finite);
    peak = finite ? p : 0.0f;
    return finite;
}

// Moves a 0-1 gate one step towards its target without passing it. The last step lands
// exactly, so a swing of 1 / step frames ends on its last frame despite rounding.
inline float stepTowards(float value, float target, float step)
{
    const float gap = target - value;
    if (std::fabs(gap) <= step * 1.001f)
        return target;
    return gap > 0.0f ? value + step : value - step;
}

} // namespace jorv::engine_detail
