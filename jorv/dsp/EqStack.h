// The channel tone stack: resonant high-pass and low-pass, a mid bell and two shelves.
//
// Every player and live-input channel runs one in its strip, and the master chain sweeps
// one as its filter. The owner turns user values into coefficients once per block with
// update() and runs process() per frame; both belong to the audio thread.
#pragma once

#include "jorv/dsp/EqSections.h"
#include "jorv/dsp/Param.h"

#include <cmath>

namespace jorv::dsp {

// User values of one stack: frequencies in Hz, resonances 0…1, gains in dB.
struct EqParams {
    float hpFreq = 20.0f;
    float hpRes = 0.0f;
    float lpFreq = 20000.0f;
    float lpRes = 0.0f;
    float midFreq = 1000.0f;
    float midGainDb = 0.0f;
    float lowGainDb = 0.0f;
    float highGainDb = 0.0f;
};

// The smoothed controls a channel keeps for its stack; the user interface writes targets.
struct EqControls {
    Param<float> hpFreq {20.0f};
    Param<float> hpRes {0.0f};
    Param<float> lpFreq {20000.0f};
    Param<float> lpRes {0.0f};
    Param<float> midFreq {1000.0f};
    Param<float> midGainDb {0.0f};
    Param<float> lowGainDb {0.0f};
    Param<float> highGainDb {0.0f};

    // Advances all eight by the block-rate rule; nothing moves when n <= 0. Audio thread.
    void beginBlock(int n);
    // Smoothed values, as the strip hands them to update().
    EqParams smoothedParams() const;
    // Targets as last written (what a project saves).
    EqParams targets() const;
    // Jumps every smoothing field to its target (audio thread: an idle channel follows the user at once).
    void snapNow();
};

struct EqStack {
    // One-pole stage after the resonant high-pass.
    struct HighPole {
        float prevIn = 0.0f;
        float prevOut = 0.0f;
    };

    // High-pass section.
    eq_detail::SvfCoeffs hp;
    eq_detail::SvfState hpState[2];
    HighPole hpPole[2];
    float hpPoleCoef = 0.0f;

    // Low-pass section.
    eq_detail::SvfCoeffs lp;
    eq_detail::SvfState lpState[2];
    float lpPoleOut[2] = {0.0f, 0.0f};
    float lpPoleCoef = 0.0f;

    eq_detail::Biquad mid;
    eq_detail::Biquad lowShelf;
    eq_detail::Biquad highShelf;
    eq_detail::BiquadState midState[2];
    eq_detail::BiquadState lowShelfState[2];
    eq_detail::BiquadState highShelfState[2];

    // Either shelf has a gain other than 0 dB; while false the shelves are skipped.
    bool shelvesActive = false;

    // Zero state; flat coefficients (20 Hz to 20 kHz, no resonance, 0 dB) at 48 kHz.
    EqStack();

    // Recomputes the coefficients from user values; the filter state is kept.
    void update(const EqParams& p, float sampleRate);

    // One stereo frame in place.
    void process(float& l, float& r)
    {
        const float outL = processChannel(0, l);
        const float outR = processChannel(1, r);
        if (!std::isfinite(outL) || !std::isfinite(outR)) [[unlikely]] {
            // A non-finite input would otherwise live on in the state for good.
            reset();
            l = r = 0.0f;
            return;
        }
        l = outL;
        r = outR;
    }

    // Frames in place, exactly as process() on each frame in turn, with the state held in
    // registers over the run.
    void processBlock(float* left, float* right, int n);

    // Clears every filter state; coefficients stay.
    void reset();

private:
    float processChannel(int c, float x)
    {
        const float h = eq_detail::svfHighPass(hp, hpState[c], x);
        HighPole& hpz = hpPole[c];
        const float y = hpPoleCoef * (hpz.prevOut + h - hpz.prevIn);
        hpz.prevIn = h;
        hpz.prevOut = y;

        const float low = eq_detail::svfLowPass(lp, lpState[c], y);
        float z = lpPoleCoef * lpPoleOut[c] + (1.0f - lpPoleCoef) * low;
        lpPoleOut[c] = z;

        z = eq_detail::runBiquad(mid, midState[c], z);
        if (shelvesActive) {
            z = eq_detail::runBiquad(lowShelf, lowShelfState[c], z);
            z = eq_detail::runBiquad(highShelf, highShelfState[c], z);
        }
        return z;
    }
};

} // namespace jorv::dsp
