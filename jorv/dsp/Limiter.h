// The master chain's last gain stage: a stereo look-ahead brick-wall limiter on sample
// peaks.
//
// The audio waits 2 ms in a delay line while the gain each sample needs is found by a
// sliding-window minimum, released exponentially and smoothed by two box filters, so the
// gain has arrived before the peak leaves the delay line. The latency (`lookahead`
// frames) does not change when the limiter is switched; switching fades over 5 ms.
#pragma once

#include <cstdint>
#include <vector>

namespace jorv::dsp {

// Project keys "limitOn", "limitCeilingDb" and "limitReleaseMs".
struct LimitParams {
    bool on = true;
    float ceilingDb = -0.3f; // -12 ... 0 dBFS
    float releaseMs = 120.0f; // 10 ... 1000 ms
};

struct Limiter {
    bool on = true;
    float ceiling = 1.0f;
    float releaseCoeff = 0.0f;
    float fade = 1.0f; // engaged amount
    float fadeStep = 1.0f / 240.0f;
    std::int32_t lookahead = 0;
    std::int32_t boxLength = 0;
    std::vector<float> delayLeft;
    std::vector<float> delayRight;
    std::vector<float> delayGain; // the input-gain argument, delayed with the audio
    std::int32_t delayPos = 0;
    std::int32_t window = 0;
    std::vector<float> minValues; // ring of the minimum deque
    std::vector<std::uint64_t> minStamps;
    std::int32_t minHead = 0;
    std::int32_t minCount = 0;
    std::uint64_t frameCount = 0;
    float envelope = 1.0f;
    std::vector<float> box1;
    std::vector<float> box2;
    std::int32_t box1Pos = 0;
    std::int32_t box2Pos = 0;
    double box1Sum = 0.0;
    double box2Sum = 0.0;
    float reductionDb = 0.0f; // last frame, 0 or negative
    float reductionHoldDb = 0.0f; // deepest since the meter last took it

    // Engaged, ceiling 1 (0 dB), fully faded in, sized for 48 kHz.
    Limiter();

    // Sizes for the rate and clears; engaged at -0.3 dB with a 120 ms release until the
    // next update. Allocates: not for the audio thread.
    void prepare(double sampleRate);

    // Once per block before processing.
    void update(const LimitParams& params, float sampleRate);

    // Clears the delay line, the minimum, the envelope and the boxes without reallocating.
    void reset();

    // One frame in place; `gain` is the frame's linear input gain, applied together with
    // the limiting gain and only while the limiter is engaged.
    void process(float& left, float& right, float gain);

    // process() on frames [0, n) of both channels in place, frame i with gains[i].
    void processRun(float* left, float* right, const float* gains, int n);

    int latency() const { return lookahead; }

    // Returns the deepest reduction since the last call and starts the next one at 0 dB.
    float takeReductionHoldDb();

private:
    void size(double sampleRate);
    // process()'s frame, inlined into processRun's loop.
    // One frame; returns the smoothed gain g the meter reads (see reductionOf).
    float frame(float& left, float& right, float gain);
};

} // namespace jorv::dsp
