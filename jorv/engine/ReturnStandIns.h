// STAND-INS for the send delay and the send reverb, until the real effects are in the tree.
// They keep the interface the master chain uses and pass silence: they never wake.
#pragma once

#include "jorv/dsp/ColourEq.h"

#include <cstdint>

namespace jorv::dsp {

struct DelayDivision {
    float beats;
    const char* label;
};
struct DelayFeel {
    float factor;
    const char* label;
};
inline constexpr DelayDivision kDelayDivisions[7] = {{0.125f, "1/32"}, {0.25f, "1/16"}, {0.5f, "1/8"}, {1.0f, "1/4"},
    {2.0f, "1/2"}, {4.0f, "1 bar"}, {8.0f, "2 bars"}};
inline constexpr DelayFeel kDelayFeels[3] = {{1.0f, ""}, {2.0f / 3.0f, "T"}, {1.5f, "."}};

struct DelayParams {
    float timeMs = 500.0f;
    bool sync = true;
    float feedback = 0.35f;
    bool pingPong = false;
    float drive = 0.0f;
    float wow = 0.0f;
    ColourEqParams colour;
};

struct DelayLine {
    std::uint64_t silentFrames = 1ull << 30;
    std::int64_t reach = 0;
    void prepare(double) { }
    void update(const DelayParams&) { }
    void process(float, float, float& outL, float& outR) { outL = outR = 0.0f; }
};

struct ReverbParams {
    float preDelayMs = 0.0f;
    float size = 0.5f;
    float decayMs = 1000.0f;
    float dampHz = 9000.0f;
    float width = 1.0f;
    ColourEqParams colour;
};

struct Reverb {
    std::uint64_t inputSilentFrames = 1ull << 30;
    std::uint64_t tankSilentFrames = 1ull << 30;
    std::int64_t inputReach = 0;
    std::int64_t tankReach = 0;
    void prepare(double) { }
    void update(const ReverbParams&) { }
    void process(float, float, float& outL, float& outR) { outL = outR = 0.0f; }
};

} // namespace jorv::dsp
