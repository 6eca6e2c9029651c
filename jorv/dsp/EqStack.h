// The channel tone stack: resonant high-pass and low-pass, a mid bell and two shelves.
//
// Every player and live-input channel runs one in its strip, and the master chain sweeps
// one as its filter. The owner turns user values into coefficients once per block with
// update() and runs process() per frame; both belong to the audio thread.
//
// The bell and the shelves run in transposed direct form, which clicks when its coefficients
// jump while signal flows. So a change of their gains or of the bell's centre glides over the
// frames the owner names (its block): the settings move in a straight line (gains in dB,
// the centre on a log scale), exact coefficients are taken every 32 frames and the
// coefficients move from one to the next a step every frame. A section at 0 dB is the
// identity (the shelves are skipped) only once its state is empty; one that glided there
// keeps its cookbook form, whose response is flat, until what it holds has died away, and
// one that leaves 0 dB starts from that same form with its empty state. Neither way steps.
#pragma once

#include "jorv/dsp/EqSections.h"
#include "jorv/dsp/Param.h"

#include <cmath>
#include <cstdint>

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

    // Where the bell or a shelf stands and where it is going.
    struct Band {
        float db = 0.0f; // the setting the coefficients are at, or reach at the current point
        float hz = 1000.0f;
        float goalDb = 0.0f;
        float goalHz = 1000.0f;
        eq_detail::Angle angle {1.0, 0.0}; // of angleHz at angleRate, kept while only the gain glides
        float angleHz = 0.0f;
        float angleRate = 0.0f;
        eq_detail::Biquad point; // the coefficients at the end of the current segment
        eq_detail::Biquad step {0.0, 0.0, 0.0, 0.0, 0.0}; // added to the coefficients every frame of a segment
        bool gliding = false;
        bool settling = false; // at 0 dB in cookbook form until the state has died away
        bool flat = true; // the identity, with an empty state
    };

    // Frames between exact coefficients on a glide, and between checks of a settling state.
    static constexpr std::int32_t kSegment = 32;
    // A settling section whose state has fallen below this becomes the identity.
    static constexpr double kSettled = 1e-9;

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

    // Either shelf is more than the identity with an empty state; while false they are skipped.
    bool shelvesActive = false;

    // The bell, the low shelf and the high shelf, in that order.
    Band bands[3];
    float rate = 48000.0f; // the rate of the last update, as used
    std::int32_t glideLeft = 0; // frames of the glide not yet given to a segment
    std::int32_t segmentLeft = 0; // frames to the next point or settling check
    bool pointReady = false; // the segment under way ends on its bands' points
    bool gliding = false; // some band glides
    bool moving = false; // some band glides or settles
    bool fresh = true; // no frame since construction or reset(): the state is empty

    // Zero state; flat coefficients (20 Hz to 20 kHz, no resonance, 0 dB) at 48 kHz.
    EqStack();

    // Recomputes the coefficients from user values; the filter state is kept. A change of the
    // bell or a shelf glides over the next `glideFrames` frames processed; with 0 (and on a
    // stack that has run no frame since it was made or reset, or at a new rate) it applies at
    // once. A glide under way goes on while the values stay; new values start a new one from
    // where it stands.
    void update(const EqParams& p, float sampleRate, int glideFrames = 0);

    // One stereo frame in place.
    void process(float& l, float& r)
    {
        fresh = false;
        if (moving) [[unlikely]]
            glideFrame();
        const float outL = processChannel(0, l);
        const float outR = processChannel(1, r);
        if (!std::isfinite(outL) || !std::isfinite(outR)) [[unlikely]] {
            // A non-finite input would otherwise live on in the state for good.
            clearState();
            l = r = 0.0f;
            return;
        }
        l = outL;
        r = outR;
    }

    // Frames in place, exactly as process() on each frame in turn, with the state held in
    // registers over the run.
    void processBlock(float* left, float* right, int n);

    // Clears every filter state and ends a glide at its goal; the next update applies at once.
    void reset();

private:
    eq_detail::Biquad& coeffs(int q) { return q == 0 ? mid : (q == 1 ? lowShelf : highShelf); }
    eq_detail::BiquadState* stateOf(int q) { return q == 0 ? midState : (q == 1 ? lowShelfState : highShelfState); }
    // The cookbook section of band q at a setting (at 0 dB too, where its response is flat).
    eq_detail::Biquad design(int q, float db, float hz);
    // Puts every band at its goal with no glide.
    void jumpToGoals();
    // The glide's step before a frame: a new segment when one is due, then the coefficients'
    // step.
    void glideFrame();
    // Lands the ended segment on its points, settles what has died away and plans the next.
    void nextSegment();
    void clearState();
    template <bool Glide> void runFrames(float* left, float* right, int n);
    // runFrames' two passes with their memories in registers: the resonant sections and
    // poles, then the bell and shelves.
    struct ResonantPass;
    template <bool Glide> struct BellPass;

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
