/*
 * Names the engines, compares two sets of stretch settings, and gives the rate at which source
 * frames are consumed, which bounce lengths are computed from.
 */
#include "jorv/state/stretch/StretchParams.h"

#include <cmath>

namespace jorv {

const char* toString(StretchEngine engine)
{
    switch (engine) {
    case StretchEngine::Signalsmith:
        return "Signalsmith";
    case StretchEngine::Pitch:
        return "Pitch";
    case StretchEngine::Bungee:
        return "Bungee";
    case StretchEngine::RubberBand:
        return "RubberBand";
    }
    // Reached when a stored number outside the enum was cast to StretchEngine.
    return "?";
}

bool operator==(const StretchParams& a, const StretchParams& b)
{
    return a.engine == b.engine && a.tempoRatio == b.tempoRatio && a.pitchRatio == b.pitchRatio
        && a.rateRatio == b.rateRatio && a.sigBlock == b.sigBlock && a.sigInterval == b.sigInterval
        && a.sigTonality == b.sigTonality && a.sigFormant == b.sigFormant && a.sigFormantComp == b.sigFormantComp
        && a.sigFormantBase == b.sigFormantBase && a.bungeeHop == b.bungeeHop && a.rbEngine == b.rbEngine
        && a.rbWindow == b.rbWindow && a.rbSmoothing == b.rbSmoothing && a.rbStereoTog == b.rbStereoTog
        && a.rbTransients == b.rbTransients && a.rbDetector == b.rbDetector && a.rbPhase == b.rbPhase
        && a.rbPitchQuality == b.rbPitchQuality && a.rbFormantOn == b.rbFormantOn
        && a.rbFormantScale == b.rbFormantScale;
}

double sourcePerOutputFrame(const StretchParams& params)
{
    double t = params.tempoRatio;
    // Keeps the division below finite. A NaN ratio is not caught here and carries through to the
    // result.
    if (std::abs(t) < 1e-9)
        t = 1.0;
    // With pitch 2 and tempo 1 the resampler eats 2 source frames per output frame, while the
    // other engines still eat 1.
    return params.engine == StretchEngine::Pitch ? params.pitchRatio / t : 1.0 / t;
}

} // namespace jorv
