// The "Pitch" engine: reads the source at a fractional step, so tempo and pitch change
// together like a tape. No latency, no priming. Steps up to 2^(1/4) use a 4-point cubic;
// faster steps use the band-limited windowed-sinc read so nothing aliases.
//
// Construction allocates the ring, so it is built off the audio thread like any stretcher; a
// player keeps one at hand and brings it to new settings with reset and applyRuntime, which
// work for any parameters (every resampler built for engine 1 at a rate has the same key).
//
// Source frames wait in a 16,384-frame ring. However fast the step, the ring never holds
// more than kMaxBuffered frames: samplesRequired asks for no more and process takes no more,
// so every tap of the widest read is still in the ring when it is read.
#pragma once

#include "jorv/state/stretch/IStretcher.h"

#include <cstdint>
#include <vector>

namespace jorv {

class ResampleStretcher final : public IStretcher {
public:
    static constexpr int kRingFrames = 16384;
    static constexpr int kMaxFeed = 4096;
    // The widest read reaches 44 frames either side of the read position.
    static constexpr int kMaxMargin = 45;
    static constexpr int kMaxBuffered = kRingFrames - kMaxMargin;
    static constexpr double kMinStep = 1.0 / 64.0;
    static constexpr double kMaxStep = 64.0;

    ResampleStretcher(unsigned outputRate, const StretchParams& params);

    StretchKey key() const override { return key_; }
    unsigned dstRate() const override { return dstRate_; }
    void reset() override;
    void prime(float* left, float* right, int frames) override;
    void applyRuntime(const StretchParams& params) override;
    int samplesRequired() const override;
    int available() const override;
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int sourceFrames) const override;
    int sourceFramesFor(int outputFrames) const override;
    double sourcePerOutputFrame() const override { return step_; }
    int pendingSourceFrames() const override;
    int process(const float* left, const float* right, int frames, bool final) override;
    int retrieve(float* left, float* right, int frames) override;

    // Source frames buffered beyond the read position that the read needs ahead of it.
    int margin() const { return static_cast<int>(margin_); }

private:
    std::int64_t buffered() const;
    void readFrame(double position, float& left, float& right) const;

    std::int64_t margin_ = 3;
    StretchKey key_;
    unsigned dstRate_ = 0;
    std::vector<float> ringL_;
    std::vector<float> ringR_;
    std::int64_t writePos_ = 0;
    double readPos_ = 0.0;
    double step_ = 1.0;
    // First position fed since construction or reset; taps before it read it. Moves below
    // zero with every rebase, so the frames just before a rebased read position stay real.
    std::int64_t origin_ = 0;
};

} // namespace jorv
