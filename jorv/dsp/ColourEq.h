// The colour EQ inside the delay and reverb returns: a gentle high-pass and low-pass that
// crossfade in and out as they are switched, and two bells.
//
// ColourEq belongs to the audio thread of its owning effect. Curve is a plain value the
// panel can build on its own thread from a copy of the six values to draw the response.
#pragma once

#include "jorv/dsp/EqSections.h"
#include "jorv/dsp/Param.h"

#include <cmath>

namespace jorv::dsp {

// 20 Hz high-pass and 20000 Hz low-pass mean the section is off; a bell at 0 dB is off.
struct ColourEqParams {
    float hpHz = 20.0f;
    float lpHz = 20000.0f;
    float bell1Hz = 400.0f;
    float bell1Db = 0.0f;
    float bell2Hz = 3000.0f;
    float bell2Db = 0.0f;
};

// Exact comparison of all six values (a NaN never matches).
bool sameValues(const ColourEqParams& a, const ColourEqParams& b);

struct ColourEqControls {
    Param<float> hpHz {20.0f};
    Param<float> lpHz {20000.0f};
    Param<float> bell1Hz {400.0f};
    Param<float> bell1Db {0.0f};
    Param<float> bell2Hz {3000.0f};
    Param<float> bell2Db {0.0f};

    // Advances all six by the block-rate rule; nothing moves when n <= 0. Audio thread.
    void beginBlock(int n);
    ColourEqParams smoothedParams() const;
    ColourEqParams targets() const;
    void snapNow();
};

namespace colour_detail {

// Magnitude model of the colour EQ: its high-pass and low-pass are modelled by the
// cookbook biquads with the same (Butterworth) response as its state-variable sections.
struct Curve {
    eq_detail::Biquad highPass;
    eq_detail::Biquad lowPass;
    eq_detail::Biquad bell1;
    eq_detail::Biquad bell2;
    bool highPassOn = false;
    bool lowPassOn = false;
    bool bell1On = false;
    bool bell2On = false;
    float sampleRate = 48000.0f;

    Curve(const ColourEqParams& p, float sampleRate);

    // Linear gain at a frequency in Hz (raised to 1 Hz, limited to half the sample rate).
    double magnitude(double hz) const;
};

} // namespace colour_detail

struct ColourEq {
    // Frames over which a section that is switched in or out crossfades.
    static constexpr int kFadeFrames = 256;

    float sampleRate = 48000.0f;
    ColourEqParams params;
    bool initialised = false;
    bool peakDirty = true;
    float peakCache = 1.0f;

    eq_detail::SvfCoeffs hp;
    eq_detail::SvfCoeffs lp;
    eq_detail::SvfState hpState[2];
    eq_detail::SvfState lpState[2];
    eq_detail::Biquad bell1;
    eq_detail::Biquad bell2;
    eq_detail::BiquadState bell1State[2];
    eq_detail::BiquadState bell2State[2];

    bool hpActive = false;
    bool lpActive = false;
    bool bell1Active = false;
    bool bell2Active = false;
    float hpMix = 0.0f;
    float lpMix = 0.0f;

    // Sets the sample rate and clears the state; the next update starts afresh without fades.
    void prepare(float newSampleRate);

    // Clears every filter state; coefficients and crossfades stay.
    void reset();

    // Takes the six values once per block; returns at once when nothing changed.
    void update(const ColourEqParams& p);

    // One stereo frame in place (inlined into the returns' block runs).
    [[gnu::always_inline]] void process(float& l, float& r)
    {
        float xl = l;
        float xr = r;
        if (hpMix > 0.0f || hpActive) {
            hpMix = stepMix(hpMix, hpActive);
            const float fl = eq_detail::svfHighPass(hp, hpState[0], xl);
            const float fr = eq_detail::svfHighPass(hp, hpState[1], xr);
            blend(xl, xr, fl, fr, hpMix);
        }
        if (lpMix > 0.0f || lpActive) {
            lpMix = stepMix(lpMix, lpActive);
            const float fl = eq_detail::svfLowPass(lp, lpState[0], xl);
            const float fr = eq_detail::svfLowPass(lp, lpState[1], xr);
            blend(xl, xr, fl, fr, lpMix);
        }
        if (bell1Active) {
            xl = eq_detail::runBiquad(bell1, bell1State[0], xl);
            xr = eq_detail::runBiquad(bell1, bell1State[1], xr);
        }
        if (bell2Active) {
            xl = eq_detail::runBiquad(bell2, bell2State[0], xl);
            xr = eq_detail::runBiquad(bell2, bell2State[1], xr);
        }
        if (!std::isfinite(xl) || !std::isfinite(xr)) [[unlikely]] {
            // A non-finite input would otherwise live on in the state for good.
            reset();
            xl = xr = 0.0f;
        }
        l = xl;
        r = xr;
    }

    // Largest gain of the current response (linear), cached until the values change.
    float peakGain();

private:
    static float stepMix(float mix, bool active)
    {
        constexpr float step = 1.0f / static_cast<float>(kFadeFrames);
        return active ? std::min(1.0f, mix + step) : std::max(0.0f, mix - step);
    }

    // Dry (in l, r) to wet by `mix`; once the fade is done (almost always) the wet signal
    // alone, decided once for both channels.
    static void blend(float& l, float& r, float wetL, float wetR, float mix)
    {
        if (mix >= 1.0f) {
            l = wetL;
            r = wetR;
        } else {
            l = l + (wetL - l) * mix;
            r = r + (wetR - r) * mix;
        }
    }
};

} // namespace jorv::dsp
