// The master chain's stereo send delay: the players' delay sends are summed into it frame by
// frame and it returns only the wet signal.
//
// Tape-flavoured: up to 8 s read with a four-point cubic, three sine modulators for wow and
// flutter, a colour EQ on the return, a feedback path through a drive and a tape ceiling,
// and ping-pong routing. Free-running time changes glide the read head like a tape changing
// speed; tempo-synced changes (and any change that toggles sync) jump with a 50 ms
// raised-cosine crossfade between two read heads.
//
// Belongs to the audio thread; nothing allocates after prepare.
#pragma once

#include "jorv/dsp/ColourEq.h"
#include "jorv/dsp/CubicRead.h"
#include "jorv/dsp/TapeCeiling.h"

#include <cstdint>
#include <vector>

namespace jorv::dsp {

struct DelayParams {
    float timeMs = 483.871f; // negative counts as 0
    bool sync = true; // the time comes from a tempo division: changes jump instead of gliding
    float feedback = 0.35f; // 0…0.95
    bool pingPong = false;
    float drive = 0.0f; // 0…1 is 0…24 dB into the feedback's tape ceiling; negative: no drive
    float wow = 0.0f; // wow and flutter, 0…1
    ColourEqParams colour;
};

struct DelayDivision {
    float beats;
    const char* label;
};

struct DelayFeel {
    float factor;
    const char* labelSuffix;
};

inline constexpr DelayDivision kDelayDivisions[7] = {
    {0.125f, "1/32"},
    {0.25f, "1/16"},
    {0.5f, "1/8"},
    {1.0f, "1/4"},
    {2.0f, "1/2"},
    {4.0f, "1 bar"},
    {8.0f, "2 bars"},
};

inline constexpr DelayFeel kDelayFeels[3] = {
    {1.0f, ""}, // straight
    {0.6666667f, "T"}, // triplet
    {1.5f, "."}, // dotted
};

// No read head comes closer than this to the write position.
inline constexpr double kMinDelaySamples = 4.0;

// The master chain's time rules. Division index of a time control: the nearest whole number
// to 6·norm, with norm held to 0…1.
int delayDivisionIndex(float norm);
// A division (0–6) with a feel (0–2) at a tempo, in ms: beats × factor × 60000 / max(1, bpm),
// at most 8000. Out-of-range indices are clamped to the tables.
float syncedDelayMs(int division, int feel, double bpm);
// A free-running time control: 4000^norm ms (1 ms below 0, 4 s above 1).
float freeDelayMs(float norm);

struct DelayLine {
    std::vector<float> bufferLeft, bufferRight;
    std::int32_t mask = 0;
    std::int32_t writePos = 0;
    float sampleRate = 48000.0f;
    double maxDelay = 8.0 * 48000.0;
    double current = kMinDelaySamples;
    double target = kMinDelaySamples;
    double previous = kMinDelaySamples;
    bool started = false;
    bool lastSync = false;
    bool syncChanged = false;
    bool gliding = true;
    std::int32_t fadeLength = 1;
    std::int32_t fadeRemaining = 0;
    double glideCoeff = 0.0;
    float feedbackNow = 0.0f, feedbackTarget = 0.0f, feedbackStep = 0.0f;
    std::int32_t feedbackRamp = 0;
    float driveNow = 1.0f, driveTarget = 1.0f, driveStep = 0.0f;
    std::int32_t driveRamp = 0;
    float pingPongTarget = 0.0f, pingPongNow = 0.0f;
    float wowAmount = 0.0f;
    float wowCos[3] = {1.0f, 1.0f, 1.0f};
    float wowSin[3] = {};
    float wowStepCos[3] = {1.0f, 1.0f, 1.0f};
    float wowStepSin[3] = {};
    float wowDepth[3] = {};
    std::uint64_t silentFrames = delay_detail::kAsleep;
    std::int64_t reach = 0;
    ColourEq colour;
    TapeCeiling ceilingLeft, ceilingRight;

    // Sizes the lines for 8 s at the rate and clears everything; the next update snaps time,
    // feedback, drive and ping-pong. Allocates: never on the audio thread.
    void prepare(double sampleRate);

    // Clears the lines and every state without reallocating; settings stay, a running glide,
    // crossfade or ramp lands on its goal, and the line starts asleep.
    void reset();

    // Once per block before processing.
    void update(const DelayParams& params);

    // One frame: the summed delay sends in, the wet return after the colour EQ out.
    void process(float inL, float inR, float& outL, float& outR);

    // `n` frames, exactly as process() on each in turn: the sends from inL/inR, the returns
    // to outL/outR.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int n);

    // Nothing written for longer than a read head reaches: with a silent send the block can
    // be skipped.
    bool isSilent() const { return silentFrames > static_cast<std::uint64_t>(std::max<std::int64_t>(0, reach)); }

private:
    // process()'s frame, inlined into processBlock's loop.
    void frame(float inL, float inR, float& outL, float& outR);
};

} // namespace jorv::dsp
