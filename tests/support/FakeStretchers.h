// Stretchers whose output tests know exactly, for voice and engine tests that must count
// frames: a pure delay (one output frame per source frame, `latency` frames late) and one
// that takes input but never gives anything back.
//
// Both allocate only when built; every operation the audio thread calls is heap-free.
#pragma once

#include "jorv/state/stretch/IStretcher.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv::test {

// Source frame k comes out as output frame k + latency after a reset, which leaves the
// stretcher holding `latency` frames of silence (so it is primed as it stands). Ratio 1
// whatever the settings say.
class DelayStretcher final : public IStretcher {
public:
    static constexpr int kCapacity = 1 << 16;

    DelayStretcher(unsigned rate, const StretchParams& params, int latency)
        : key_(IStretcher::keyFor(rate, params))
        , rate_(rate)
        , latency_(std::clamp(latency, 0, kCapacity / 2))
        , left_(kCapacity, 0.0f)
        , right_(kCapacity, 0.0f)
    {
        reset();
    }

    StretchKey key() const override { return key_; }
    unsigned dstRate() const override { return rate_; }
    void reset() override
    {
        head_ = 0;
        size_ = 0;
        for (int k = 0; k < latency_; ++k)
            pushFrame(0.0f, 0.0f);
        ready_ = 0;
        ++resets;
    }
    void prime(float*, float*, int) override { }
    void applyRuntime(const StretchParams& params) override
    {
        last = params;
        ++runtimeCalls;
    }
    int samplesRequired() const override { return 512; }
    int available() const override { return ready_; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return latency_; }
    int outputFramesFor(int sourceFrames) const override { return std::max(0, sourceFrames); }
    int sourceFramesFor(int outputFrames) const override { return std::max(0, outputFrames); }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return size_; }
    int process(const float* left, const float* right, int frames, bool) override
    {
        if (left == nullptr || right == nullptr || frames < 1)
            return 0;
        const int k = std::min({frames, 4096, kCapacity - size_});
        for (int i = 0; i < k; ++i)
            pushFrame(left[i], right[i]);
        ready_ += k;
        fed += k;
        return k;
    }
    int retrieve(float* left, float* right, int frames) override
    {
        if (left == nullptr || right == nullptr || frames < 1)
            return 0;
        const int k = std::min(frames, ready_);
        for (int i = 0; i < k; ++i) {
            left[i] = left_[static_cast<std::size_t>(head_)];
            right[i] = right_[static_cast<std::size_t>(head_)];
            head_ = (head_ + 1) & (kCapacity - 1);
        }
        size_ -= k;
        ready_ -= k;
        return k;
    }

    StretchParams last;
    int runtimeCalls = 0;
    int resets = 0;
    std::int64_t fed = 0;

private:
    void pushFrame(float l, float r)
    {
        const int w = (head_ + size_) & (kCapacity - 1);
        left_[static_cast<std::size_t>(w)] = l;
        right_[static_cast<std::size_t>(w)] = r;
        ++size_;
    }

    StretchKey key_;
    unsigned rate_;
    int latency_;
    std::vector<float> left_, right_;
    int head_ = 0;
    int size_ = 0; // frames inside, the latency's silence included
    int ready_ = 0; // frames that may be retrieved
};

// Takes what it is fed and never gives anything back.
class StallStretcher final : public IStretcher {
public:
    StallStretcher(unsigned rate, const StretchParams& params)
        : key_(IStretcher::keyFor(rate, params))
        , rate_(rate)
    {
    }
    StretchKey key() const override { return key_; }
    unsigned dstRate() const override { return rate_; }
    void reset() override { }
    void prime(float*, float*, int) override { }
    void applyRuntime(const StretchParams&) override { }
    int samplesRequired() const override { return 256; }
    int available() const override { return 0; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int sourceFrames) const override { return std::max(0, sourceFrames); }
    int sourceFramesFor(int outputFrames) const override { return std::max(0, outputFrames); }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return 0; }
    int process(const float*, const float*, int frames, bool) override { return std::max(0, frames); }
    int retrieve(float*, float*, int) override { return 0; }

private:
    StretchKey key_;
    unsigned rate_;
};

// Factories for Voice::factory and the engine host.
template <int Latency> std::unique_ptr<IStretcher> delayStretchers(unsigned rate, const StretchParams& params)
{
    return std::make_unique<DelayStretcher>(rate, params, Latency);
}

inline std::unique_ptr<IStretcher> stallStretchers(unsigned rate, const StretchParams& params)
{
    return std::make_unique<StallStretcher>(rate, params);
}

inline std::unique_ptr<IStretcher> noStretchers(unsigned, const StretchParams&)
{
    return nullptr;
}

} // namespace jorv::test
