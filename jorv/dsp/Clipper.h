// The master chain's stereo soft clipper.
//
// The driven signal is clipped against a ceiling with a quadratic soft knee at four times
// the sample rate. Only the distortion residual (clipped minus unclipped) goes through the
// oversampling filters; the clean part takes a plain delay of the same 18 frames, so a
// signal below the knee leaves exactly as the driven input, only delayed. The latency is
// the same whether the clipper is on or off, and switching fades over 5 ms.
#pragma once

#include "jorv/dsp/Halfband.h"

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

    struct Oversampler {
        Halfband<14> up1;
        Halfband<10> up2;
        Halfband<10> down2;
        Halfband<14> down1;
        float centreDelay = 0.0f; // one more sample on the first upsampler's pass-through

        void clear();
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
    Oversampler oversampler[2];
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

    // The four-times oversampled distortion residual of one channel for one frame.
    float runOversampled(int channel, float driven);

    // The knee curve applied to one fast-rate sample.
    float curve(float s) const;

    void clearOversampler();
};

} // namespace jorv::dsp
