// A soft ceiling for a tape delay's feedback path: linear within ±1, saturating smoothly
// towards ±2 beyond, anti-aliased by the first-order antiderivative method.
#pragma once

namespace jorv::dsp {

struct TapeCeiling {
    float prevX = 0.0f;
    float prevG = 0.0f;

    // One sample through the ceiling; the result always lies within ±2.
    float process(float x);
    void reset();

    // Antiderivative of the excess over the identity: 0 within ±1, ln cosh(d) - d²/2
    // with d = |x| - 1 beyond.
    static float excessIntegral(float x);

    // The static curve: x within ±1, sign(x)·(1 + tanh(|x| - 1)) beyond.
    static float shape(float x);
};

} // namespace jorv::dsp
