// The master chain's stereo soft clipper.
//
// The driven signal is clipped against a ceiling with a quadratic soft knee at four times
// the sample rate. Only the distortion residual (clipped minus unclipped) goes through the
// oversampling filters; the clean part takes a plain delay of the same 18 frames, so a
// signal below the knee leaves exactly as the driven input, only delayed. The latency is
// the same whether the clipper is on or off, and switching fades over 5 ms.
#pragma once

#include "jorv/dsp/Float4.h"

#include <cstdint>

namespace jorv::dsp {

// Project keys "clipOn", "clipDriveDb", "clipCeilingDb" and "clipSoft".
struct ClipParams {
    bool on = false;
    float driveDb = 0.0f; // 0 ... 18 dB
    float ceilingDb = 0.0f; // -12 ... 0 dBFS
    float soft = 0.35f; // 0 hard ... 1 softest
};

struct Clipper {
    static constexpr int kLatency = 18;

    // One halfband stage's history of both channels: left/right pairs, newest first, in a
    // ring one sample longer than the filter's N taps, each pair written twice (at pos and
    // pos + N + 1) so that a dot product reads N contiguous pairs. The extra sample lets the
    // stage take two inputs and still read the filter window of the first.
    template <int N> struct PairRing {
        static constexpr int kSize = N + 1;
        alignas(16) float cells[4 * kSize] {};
        std::int32_t pos = 0;

        void push(float l, float r)
        {
            pos = pos == 0 ? kSize - 1 : pos - 1;
            cells[2 * pos] = cells[2 * (pos + kSize)] = l;
            cells[2 * pos + 1] = cells[2 * (pos + kSize) + 1] = r;
        }
        // The pair pushed `back` pushes ago (0: the newest).
        const float* at(int back) const { return cells + 2 * (pos + back); }
    };

    // The oversampling filters of both channels, run side by side with the same steps (and
    // so the same bits) as one Halfband stage per channel: up by two (14 taps), up by two
    // (10 taps), down by two (10 taps), down by two (14 taps).
    struct Oversampler {
        PairRing<14> up1;
        PairRing<10> up2;
        PairRing<10> down2;
        PairRing<10> down2Centre; // the pass-through branch of the first decimator
        PairRing<14> down1;
        PairRing<14> down1Centre;
        float centreDelay[2] = {0.0f, 0.0f}; // one more sample on the first upsampler's pass-through
        // Frames in a row whose four fast residuals were all 0 in both channels. From
        // kFlushFrames on every cell of the down stages' rings is 0, so their output is 0
        // and the stages are skipped (their rings stay all 0 whatever their positions).
        std::int32_t quietFrames = 0;
        static constexpr std::int32_t kFlushFrames = 24;

        void clear() { *this = Oversampler {}; }
    };

    bool on = false;
    float driveGain = 1.0f;
    float ceiling = 1.0f;
    float knee = 0.65f; // knee start as a fraction of the ceiling
    float kneeA = 0.0f;
    float kneeB = 0.0f;
    float kneeC = 0.0f;
    float mix = 0.0f; // wet amount of the engage fade
    float mixStep = 1.0f / 240.0f;
    Oversampler oversampler;
    // The stages' odd-phase taps (Halfband's Kaiser design), each in all four lanes.
    alignas(16) float taps14[14][4] {};
    alignas(16) float taps10[10][4] {};
    float dryRing[2][kLatency] {};
    float drivenRing[2][kLatency] {};
    std::int32_t ringPos = 0;
    float reductionDb = 0.0f; // held peak of the over-ceiling level, for the meter
    float reductionDecay = 1.0f;

    // Off, 0 dB drive, 0 dB ceiling, softness 0.35, at 48 kHz.
    Clipper();

    // Once per block: user values to coefficients. Cheap; unchanged values are fine.
    void update(const ClipParams& params, float sampleRate);

    // Clears every history without a fade: fully wet when on, fully dry when off.
    // Keeps the coefficients.
    void reset();

    // One stereo frame in place.
    void process(float& left, float& right);

    // process() on frames [0, n) of both channels in place, frame after frame.
    void processRun(float* left, float* right, int n);

    // The four-times oversampled distortion residual of both channels for one frame.
    void runOversampled(float drivenL, float drivenR, float& residualL, float& residualR);

    // The knee curve applied to one fast-rate sample.
    float curve(float s) const;
    // curve(s) - s lane by lane.
    simd::Float4 residual4(simd::Float4 s) const;

    void clearOversampler();

private:
    // A frame through the latency rings: the input and its driven pair go in, the driven
    // pair of kLatency frames ago comes out.
    struct RingFrame {
        float xL, xR, drivenL, drivenR;
    };
    RingFrame throughRings(float inL, float inR);
    // The reduction meter's step for a driven pair.
    void meterPeak(float xL, float xR);
    // The body of process(), for the run to take inline.
    void frame(float& left, float& right);
    // runOversampled's body, inlined into the frame.
    void oversampled(float drivenL, float drivenR, float& residualL, float& residualR);
    // A run that provably stays below the knee at the fast rate while fully engaged with the
    // down stages flushed: only the delays, the meter and the first stage's history are
    // kept, with the bits of frame after frame. False, with nothing done, for any other run.
    bool quietRun(float* left, float* right, int n);
};

} // namespace jorv::dsp
