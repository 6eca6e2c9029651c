#include "jorv/stretch/ResampleStretcher.h"

#include "jorv/dsp/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace jorv {

namespace {

constexpr std::int64_t kRingMask = ResampleStretcher::kRingFrames - 1;
// Positions are pulled back by this much once the read position passes it, so a double
// keeps the fraction exact; a multiple of the ring length, so slots do not move.
constexpr std::int64_t kRebase = std::int64_t {1} << 20;
static_assert(kRebase % ResampleStretcher::kRingFrames == 0);

int clampToInt(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

ResampleStretcher::ResampleStretcher(unsigned outputRate, const StretchParams& params)
    : key_(IStretcher::keyFor(outputRate, params))
    , dstRate_(outputRate)
    , ringL_(kRingFrames, 0.0f)
    , ringR_(kRingFrames, 0.0f)
{
    applyRuntime(params);
}

void ResampleStretcher::reset()
{
    writePos_ = 0;
    readPos_ = 0.0;
    origin_ = 0;
}

void ResampleStretcher::prime(float*, float*, int) { }

void ResampleStretcher::applyRuntime(const StretchParams& params)
{
    double t = params.tempoRatio;
    if (std::abs(t) < 1e-9)
        t = 1.0;
    double step = params.pitchRatio / t;
    // A broken setting plays at the source's own speed rather than poisoning the read.
    if (std::isnan(step))
        step = 1.0;
    step_ = std::clamp(step, kMinStep, kMaxStep);
    margin_ = step_ > dsp::kBandLimitedReadThreshold
        ? static_cast<std::int64_t>(std::ceil(std::min(step_, dsp::kBandLimitMaxRatio) * dsp::kBandLimitLobes)) + 1
        : 3;
}

std::int64_t ResampleStretcher::buffered() const
{
    const auto readFloor = static_cast<std::int64_t>(std::floor(std::max(0.0, readPos_)));
    return std::max<std::int64_t>(0, writePos_ - readFloor);
}

int ResampleStretcher::samplesRequired() const
{
    // One full feed's worth of output plus the read's reach, but never more than the ring
    // can hold with the widest read's history still in it (steps from about 3.98 up).
    const auto want
        = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(step_ * kMaxFeed)) + margin_, kMaxBuffered);
    const std::int64_t have = buffered();
    if (have >= want)
        return 0;
    return static_cast<int>(std::min<std::int64_t>(want - have, kMaxFeed));
}

int ResampleStretcher::available() const
{
    const std::int64_t have = buffered();
    if (have <= margin_)
        return 0;
    return clampToInt(static_cast<double>(have - margin_) / step_);
}

int ResampleStretcher::pendingSourceFrames() const
{
    return static_cast<int>(std::min<std::int64_t>(buffered(), kRingFrames));
}

int ResampleStretcher::outputFramesFor(int sourceFrames) const
{
    return sourceFrames < 1 ? 0 : clampToInt(static_cast<double>(sourceFrames) / step_);
}

int ResampleStretcher::sourceFramesFor(int outputFrames) const
{
    return outputFrames < 1 ? 0 : clampToInt(static_cast<double>(outputFrames) * step_);
}

int ResampleStretcher::process(const float* left, const float* right, int frames, bool)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return 0;
    // Frames beyond the room would overwrite history the read still needs.
    const std::int64_t room = std::max<std::int64_t>(0, kMaxBuffered - buffered());
    const int k = static_cast<int>(std::min<std::int64_t>({frames, kMaxFeed, room}));
    if (k < 1)
        return 0;

    const auto first = static_cast<int>(writePos_ & kRingMask);
    const int head = std::min(k, kRingFrames - first);
    std::memcpy(ringL_.data() + first, left, sizeof(float) * static_cast<std::size_t>(head));
    std::memcpy(ringR_.data() + first, right, sizeof(float) * static_cast<std::size_t>(head));
    if (head < k) {
        std::memcpy(ringL_.data(), left + head, sizeof(float) * static_cast<std::size_t>(k - head));
        std::memcpy(ringR_.data(), right + head, sizeof(float) * static_cast<std::size_t>(k - head));
    }
    writePos_ += k;

    if (readPos_ >= static_cast<double>(kRebase)) {
        readPos_ -= static_cast<double>(kRebase);
        writePos_ -= kRebase;
        // Once below the deepest tap it can never clamp again; stop there so it cannot run away.
        origin_ = std::max(origin_ - kRebase, -2 * kRebase);
    }
    return k;
}

void ResampleStretcher::readFrame(double p, float& outL, float& outR) const
{
    const float* ringL = ringL_.data();
    const float* ringR = ringR_.data();
    const std::int64_t origin = origin_;

    if (step_ <= dsp::kBandLimitedReadThreshold) {
        const auto h = static_cast<std::int64_t>(std::floor(p));
        const auto d = static_cast<float>(p - static_cast<double>(h));
        const auto slot = [origin, h](std::int64_t offset) { return std::max(h + offset, origin) & kRingMask; };
        const std::int64_t s0 = slot(-1), s1 = slot(0), s2 = slot(1), s3 = slot(2);
        const auto cubic = [d](float xm1, float x0, float x1, float x2) {
            return (((-0.5f * xm1 + 1.5f * x0 - 1.5f * x1 + 0.5f * x2) * d + (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2))
                           * d
                       + (0.5f * x1 - 0.5f * xm1))
                * d
                + x0;
        };
        const float l = cubic(ringL[s0], ringL[s1], ringL[s2], ringL[s3]);
        const float r = cubic(ringR[s0], ringR[s1], ringR[s2], ringR[s3]);
        const bool finite = std::isfinite(l) && std::isfinite(r);
        outL = finite ? l : 0.0f;
        outR = finite ? r : 0.0f;
        return;
    }

    const double reach = dsp::kBandLimitLobes * std::min(step_, dsp::kBandLimitMaxRatio);
    const auto firstTap = static_cast<std::int64_t>(std::ceil(p - reach));
    const auto lastTap = static_cast<std::int64_t>(std::floor(p + reach));
    const std::int64_t firstSlot = firstTap & kRingMask;
    if (firstTap >= origin && firstSlot + (lastTap - firstTap) < kRingFrames) {
        dsp::bandLimitedRead(ringL + firstSlot, ringR + firstSlot, firstTap, p, step_, outL, outR);
        return;
    }
    // The same sum, tap by tap, for reads that wrap the ring or start before the first frame.
    dsp::bandLimitedRead(
        [ringL, ringR, origin](std::int64_t i, float& l, float& r) {
            const std::int64_t s = std::max(i, origin) & kRingMask;
            l = ringL[s];
            r = ringR[s];
        },
        p, step_, outL, outR);
}

int ResampleStretcher::retrieve(float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return 0;
    const int m = std::min(frames, available());
    for (int i = 0; i < m; ++i) {
        readFrame(readPos_, left[i], right[i]);
        readPos_ += step_;
    }
    return m;
}

} // namespace jorv
