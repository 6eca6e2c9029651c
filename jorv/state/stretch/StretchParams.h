// What a player wants of its time-stretcher, and the part of it a built stretcher is fixed to.
#pragma once

#include <cstdint>

namespace jorv {

// Engine numbers as stored in players and projects. Values 2 and 3 are kept and shown but
// play through the spectral engine, exactly as 0 does.
enum class StretchEngine : std::int32_t {
    Signalsmith = 0,
    Pitch = 1,
    Bungee = 2,
    RubberBand = 3,
};

// Display name of an engine value; "?" for values outside the table.
const char* toString(StretchEngine engine);

struct StretchParams {
    StretchEngine engine = StretchEngine::RubberBand;
    double tempoRatio = 1.0; // output frames per source frame, sample-rate change included
    double pitchRatio = 1.0; // frequency factor
    double rateRatio = 1.0; // source rate / output rate
    std::int32_t sigBlock = 4096;
    std::int32_t sigInterval = 1024;
    float sigTonality = 0.0f;
    float sigFormant = 0.0f;
    bool sigFormantComp = false;
    float sigFormantBase = 0.0f;
    std::int32_t player = -1; // only staggers the spectral engine's work; not part of equality
    std::int32_t bungeeHop = 0;
    std::int32_t rbEngine = 1;
    std::int32_t rbWindow = 1;
    bool rbSmoothing = false;
    bool rbStereoTog = true;
    std::int32_t rbTransients = 0;
    std::int32_t rbDetector = 0;
    std::int32_t rbPhase = 0;
    std::int32_t rbPitchQuality = 1;
    bool rbFormantOn = false;
    float rbFormantScale = 0.0f;
};

// Every field but `player`, compared with ==: a NaN makes a record unequal even to itself,
// so a broken setting never passes for a rendered bounce's settings.
bool operator==(const StretchParams& a, const StretchParams& b);

// Two stretchers with equal keys can each be brought to the other's settings by
// applyRuntime alone.
struct StretchKey {
    std::uint32_t rate = 0; // output rate
    std::int32_t engine = 0; // 1 resampler, 0 every other engine
    std::int64_t shape = -1; // engine 0: sigBlock in the low 32 bits, sigInterval in the high 32

    bool operator==(const StretchKey&) const = default;
};

// Source frames consumed per output frame: pitch / tempo for the resampler, 1 / tempo
// otherwise; a tempo ratio of magnitude below 1e-9 counts as 1.
double sourcePerOutputFrame(const StretchParams& params);

} // namespace jorv
