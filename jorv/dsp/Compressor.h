// A stereo-linked peak compressor with a 6 dB soft knee.
//
// It serves three owners: the master chain's compressor, the master chain's sidechain
// ducker (which drives the same static curve and envelope from the key bus and uses the
// gain instead of applying it), and the effect rack's compressor kind. Settings are worked
// out once per block by update(); process() runs per frame. All of it belongs to the audio
// thread of its owner.
#pragma once

#include "jorv/dsp/LogExp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::dsp {

// User values of one compressor, as a block's update takes them.
struct CompressorParams {
    bool on = false;
    float thresholdDb = -12.0f;
    float ratio = 3.0f; // below 1 means no compression; held at 20 above
    float attackMs = 10.0f; // held to 0.1 ... 100 ms
    float releaseMs = 200.0f; // held to 5 ... 2000 ms
    float makeupDb = 0.0f; // negative counts as 0 dB; held at 24 dB above
    float mix = 1.0f; // wet share; negative is fully dry, held at 1 above
};

struct Compressor {
    bool on = false;
    float thresholdDb = -12.0f;
    float slope = 2.0f / 3.0f; // 1 - 1/ratio
    float attackCoef = 0.9979188f; // 10 ms at 48 kHz
    float releaseCoef = 0.9998958f; // 200 ms at 48 kHz
    float makeup = 1.0f; // linear
    float mix = 1.0f;
    float onRamp = 0.0f; // the on/off crossfade, 0 ... 1
    float rampStep = 1.0f / 240.0f; // 5 ms at 48 kHz
    bool initialised = false;
    float gainDb = 0.0f; // smoothed gain change, <= 0

    // Turns user values into the fields above. The first call sets the crossfade straight
    // to the on state, so a compressor that starts enabled does not fade in; later
    // switches fade over 5 ms. A NaN setting leaves the field it feeds as it was.
    void update(const CompressorParams& params, float sampleRate);

    // One stereo frame in place.
    [[gnu::always_inline]] void process(float& l, float& r)
    {
        if (!on && onRamp <= 0.0f) {
            gainDb = 0.0f;
            return;
        }
        stepRamp();
        const float w = onRamp * mix;
        follow(curveDb(std::max(std::abs(l), std::abs(r))));
        const float f = w * (gainOf(gainDb) * makeup - 1.0f) + 1.0f;
        l *= f;
        r *= f;
    }

    // process() on frames [0, n) of both channels in place, with the same bits. A compressor
    // that is on and fully faded in takes the frames in three passes (curve, envelope, gain),
    // so that the library calls of the first and the last find little else to keep. With
    // `deepestDb` given, it ends as std::min of what it held and of the gain change each
    // frame left, frame after frame.
    void processRun(float* left, float* right, int n, float* deepestDb = nullptr);

    // The ducker's run: for frame after frame, follow(curveDb(level[i])) and then
    // gain[i] = gainOf(gainDb) * makeup, with the bits of that loop. The curve and the
    // gains go four frames at a time.
    void gainRun(const float* level, float* gain, int n);

    // True once a disabled compressor has faded out: process() would leave frames as they are.
    bool idle() const { return !on && onRamp <= 0.0f; }

    // The static curve's gain change in dB for a linear peak level: 0 below the knee,
    // -slope times the overshoot above it, quadratic across the 6 dB knee.
    float curveDb(float peak)
    {
        if (thresholdDb != kneeThresholdDb)
            placeKnee();
        // Silence is measured at 1e-6 (-120 dB); NaN counts as silence.
        const float p = std::min(std::max(1.0e-6f, peak), kMaxLevel);
        // Below the knee the curve is flat: a level comparison spares the logarithm.
        if (p <= kneeStartLevel)
            return 0.0f;
        const float level = kDbPerNeper * lnOf(p);
        const float x = level - thresholdDb;
        if (x >= 3.0f)
            return -slope * x;
        if (x <= -3.0f)
            return 0.0f;
        return -slope * (x + 3.0f) * (x + 3.0f) / 12.0f;
    }

    // One envelope step towards the curve's value y: attack while the gain change has to
    // deepen, release while it recovers.
    void follow(float y) { gainDb = followStep(gainDb, y, releaseCoef, attackCoef); }

    // The envelope step of follow() from gain change g, for both follow() and the runs.
    [[gnu::always_inline]] static float followStep(float g, float y, float release, float attack)
    {
        g = glideStep(g, y, release, attack);
        // Far below what a float gain can show; stops the recovery from crawling through
        // denormals.
        if (y == 0.0f && g > kRecoveredDb)
            g = 0.0f;
        return g;
    }

    // followStep() without its end of recovery, which only a curve value of 0 can take.
    [[gnu::always_inline]] static float glideStep(float g, float y, float release, float attack)
    {
        const float c = g <= y ? release : attack;
        return (g - y) * c + y;
    }

    // The on/off crossfade's step for one frame. Float steps of 1/240 do not add up to
    // exactly 1, so a remainder far below one step counts as arrived.
    void stepRamp()
    {
        const float goal = on ? 1.0f : 0.0f;
        onRamp = on ? std::min(1.0f, onRamp + rampStep) : std::max(0.0f, onRamp - rampStep);
        if (std::abs(onRamp - goal) < 1.0e-3f * rampStep)
            onRamp = goal;
    }

    // Linear gain of a gain change in dB.
    static float gainOf(float db) { return db == 0.0f ? 1.0f : expOf(db * kNeperPerDb); }

    // dB per neper (20 / ln 10) and its inverse: levels and gains go through lnOf and expOf,
    // which stay within a few units in the last place of the library's log and exp.
    static constexpr float kDbPerNeper = 8.68588963806503655f;
    static constexpr float kNeperPerDb = 0.11512925f;

private:
    // The largest level the curve measures; any input louder is measured at it, so the
    // envelope stays finite whatever comes in.
    static constexpr float kMaxLevel = 1.0e30f;
    // A recovering gain change above this with the curve at 0 counts as recovered.
    static constexpr float kRecoveredDb = -1.0e-6f;

    void placeKnee()
    {
        kneeThresholdDb = thresholdDb;
        kneeStartLevel = std::pow(10.0f, (thresholdDb - 3.0f) / 20.0f);
    }

    // curveDb of four frames' peaks, with the same bits; the knee is placed already.
    void curveDb4(const float* left, const float* right, float* out) const;
    // curveDb of the louder side of every frame of a run into `out`.
    void curveRun(const float* left, const float* right, float* out, int n);
    // follow() over a run of curve values, each replaced by the gain change it leaves (the
    // same steps as follow(), which it must keep matching).
    void followRun(float* db, int n);

    // Linear level at which the knee starts, for the threshold it was placed for.
    float kneeThresholdDb = std::numeric_limits<float>::quiet_NaN();
    float kneeStartLevel = 0.0f;
};

} // namespace jorv::dsp
