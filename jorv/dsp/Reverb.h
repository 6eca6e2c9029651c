// The master chain's stereo send reverb: the players' reverb sends are summed into it frame
// by frame and it returns only the wet signal.
//
// Signal path: stereo pre-delay; one four-stage butterfly diffuser per input channel, each
// smearing its input into four decorrelated channels; a 16-line feedback delay network
// (Householder reflection, then the lines rotated by two places) with slowly modulated reads
// and a two-band decay per line; an output tap mixing the network with the diffusers' first
// outputs as early reflections; mid/side width; colour EQ.
//
// Size and pre-delay changes crossfade between old and new read positions over 40 ms (a
// second change waits for the running one); decay, damping and width ramp over 256 frames.
// Belongs to the audio thread; nothing allocates after prepare.
#pragma once

#include "jorv/dsp/ColourEq.h"
#include "jorv/dsp/CubicRead.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jorv::dsp {

struct ReverbParams {
    float preDelayMs = 0.0f; // 0…250
    float size = 0.5f; // 0…1
    float decayMs = 874.6897f; // time to fall by 60 dB, at least 1 ms
    float dampHz = 9197.674f; // highs decay faster above this, 1000…20000 (20000: no damping)
    float width = 1.0f; // 0 mono … 1 full width
    ColourEqParams colour;
};

// The master chain's mapping of the decay control (0…1) to 200·40^d ms.
float reverbDecayMs(float control);
// The master chain's mapping of the damping control to −(24000/π)·ln(q) Hz held to
// 1000…20000 (20000 below 1e-6).
float reverbDampHz(float control);

// Per-stage permutation and signs of the diffusers' butterflies.
inline constexpr int kShuffle[4][4] = {{1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 0, 3, 2}};
inline constexpr float kFlip[4][4]
    = {{1.0f, -1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, -1.0f}, {1.0f, 1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, -1.0f, 1.0f}};

namespace reverb_detail {

inline constexpr int kLines = 16;
inline constexpr int kStages = 4;
inline constexpr int kRampFrames = 256;

// Length fractions of the diffuser lines: [diffuser][stage][line].
inline constexpr float kDiffuserTaps[2][4][4] = {
    {{0.118501f, 0.342338f, 0.6975f, 0.962174f}, {0.117882f, 0.398774f, 0.678201f, 0.812638f},
        {0.1349975f, 0.4571314f, 0.6220508f, 0.8121834f}, {0.0726551f, 0.4681614f, 0.5363373f, 0.8860162f}},
    {{0.1168103f, 0.4193702f, 0.5323519f, 0.8515975f}, {0.0757849f, 0.2886459f, 0.6912685f, 0.968852f},
        {0.1517159f, 0.3168291f, 0.5763145f, 0.792132f}, {0.1348542f, 0.277354f, 0.6068551f, 0.9270666f}},
};

// Starting (cos, sin) of the 16 line modulators, spread so that no two lines move together.
inline constexpr float kLfoStart[16][2]
    = {{0.90654f, 0.42212f}, {-0.631741f, -0.77518f}, {-0.639406f, 0.768869f}, {-0.99994f, -0.0109709f},
        {-0.247149f, 0.968978f}, {0.918449f, 0.395539f}, {0.341863f, 0.93975f}, {-0.64423f, 0.764832f},
        {0.65483f, -0.755776f}, {0.822624f, -0.568586f}, {0.994787f, 0.101977f}, {-0.174474f, -0.984662f},
        {0.999545f, -0.0301624f}, {-0.996759f, -0.0804478f}, {0.581114f, -0.813822f}, {-0.420747f, 0.907178f}};

inline constexpr std::uint32_t kLineSeed = 182083309u;
inline constexpr std::uint32_t kLfoSeed = 3265606045u;

} // namespace reverb_detail

struct Reverb {
    // A ring of floats whose length is a power of two, addressed by masking a frame counter,
    // held in the reverb's one store (see prepare).
    struct Line {
        std::span<float> data;
        std::int32_t mask = 0;

        bool empty() const { return data.empty(); }
        float at(std::int32_t pos) const { return data[static_cast<std::size_t>(pos & mask)]; }
        void put(std::int32_t pos, float v) { data[static_cast<std::size_t>(pos & mask)] = v; }
        // Value written `delay` frames before frame `next`, the next to be written.
        float tap(std::int32_t next, std::int32_t delay) const { return at(next - delay); }
    };
    using LineLengths = std::int32_t[reverb_detail::kLines];
    using DiffuserLengths = std::int32_t[2][reverb_detail::kStages][4];

    float sampleRate = 48000.0f;
    std::int32_t writePos = 0;
    bool started = false;
    float lineScale[16] = {};
    float diffuserTaps[2][4][4] = {};

    Line preDelayLeft, preDelayRight;
    std::int32_t preDelay = 0;
    std::int32_t preDelayOld = 0;
    std::int32_t preDelayFade = 0;

    Line diffusers[2][4][4];
    std::int32_t diffuserLengths[2][4][4] = {};
    std::int32_t diffuserLengthsOld[2][4][4] = {};

    Line lines[16];
    std::int32_t lineLengths[16] = {};
    std::int32_t lineLengthsOld[16] = {};

    std::int32_t fadeLength = 1;
    std::int32_t lengthFade = 0;

    float gainLow[16] = {};
    float gainHigh[16] = {};
    float dampCoeff[16] = {};
    float dampState[16] = {};
    float gainLowTarget[16] = {};
    float gainHighTarget[16] = {};
    float dampCoeffTarget[16] = {};
    float gainLowStep[16] = {};
    float gainHighStep[16] = {};
    float dampCoeffStep[16] = {};
    std::int32_t coeffRamp = 0;

    float widthTarget = 1.0f;
    float widthStep = 0.0f;
    std::int32_t widthRamp = 0;

    float lfoCos[16] = {};
    float lfoSin[16] = {};
    float lfoStepCos[16] = {};
    float lfoStepSin[16] = {};
    float modDepth = 0.0f;

    float width = 1.0f;
    float lastDecayMs = 0.0f;
    float lastDampHz = 0.0f;

    std::uint64_t inputSilentFrames = delay_detail::kAsleep;
    std::uint64_t tankSilentFrames = delay_detail::kAsleep;
    std::int64_t inputReach = 0;
    std::int64_t tankReach = 0;

    ColourEq colour;

    Reverb();
    // The lines point into the reverb's own store.
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    // Draws the line factors and modulator rates, sizes every line for the rate, then resets.
    // Allocates: never on the audio thread.
    void prepare(double sampleRate);

    // Clears every line and state without reallocating; the reverb starts asleep.
    void reset();

    // Once per block before processing.
    void update(const ReverbParams& params);

    // The delays for a size (0…1) at the current rate.
    void lengthsFor(float size, LineLengths& lineOut, DiffuserLengths& diffuserOut) const;

    // One frame through one diffuser (0 left, 1 right); `crossfade` weighs the new lengths
    // against the old ones while a size change runs.
    void diffuse(int diffuser, float input, float (&output)[4], float crossfade);

    // One frame: the summed reverb sends in, the wet return after width and colour EQ out.
    void process(float inL, float inR, float& outL, float& outR);

    // `n` frames, exactly as process() on each in turn: the sends from inL/inR, the returns
    // to outL/outR.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int n);

    // True while input and network have both been silent for longer than they take to empty:
    // with a silent send the block can be skipped.
    bool isSilent() const
    {
        return inputSilentFrames > static_cast<std::uint64_t>(std::max<std::int64_t>(0, inputReach))
            && tankSilentFrames > static_cast<std::uint64_t>(std::max<std::int64_t>(0, tankReach));
    }

private:
    bool prepared() const { return !lines[0].empty(); }
    // process()'s frame, inlined into processBlock's loop.
    void frame(float inL, float inR, float& outL, float& outR);
    void computeReaches();
    // Weight of the new delays while `remaining` frames of a crossfade are left.
    float fadeAt(std::int32_t remaining) const;

    // fadeAt for every remaining count 0 … fadeLength, worked out by prepare so that the
    // crossfades cost no cosine per frame.
    std::vector<float> fadeCurve;

    // The delays lengthsFor gave for the size last asked for (-1: none yet at this rate).
    float sizedFor = -1.0f;
    LineLengths sizedLines {};
    DiffuserLengths sizedDiffusers {};

    // Every line's frames. All lines are written at the same frame each frame, so each starts
    // a cache line further into its 4 KB page than the one before: the writes of a frame land
    // in different cache sets instead of evicting one another.
    std::vector<float> store;
};

} // namespace jorv::dsp
