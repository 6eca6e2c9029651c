// The stretch set-up of a player's whole-song deck: the player's own stretch settings on its
// chosen spectral engine, stretching the song by its playback speed alone.
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/stretch/StretchParams.h"

#include <algorithm>
#include <cmath>

namespace jorv::track {

// The player's parameters for 120 BPM (source rate `sourceRate`, or `outputRate` when that is
// not above 0; no extra semitones) on the player's chosen engine, with the resampler replaced
// by the spectral engine, pitch quality 2 and a tempo ratio of
// outputRate / source rate / max(speed, 0.001), clamped to 0.05-20. A speed or rate that is
// not a number plays at the song's own speed. The stretch pool primes deck stretchers with
// speed 1 and both rates at the device rate.
inline StretchParams deckStretchParams(const PlayerState& player, double speed, double sourceRate, double outputRate)
{
    const double source = sourceRate > 0.0 ? sourceRate : outputRate;
    StretchParams p = player.stretchParams(120.0, source, outputRate, 0.0f);
    const auto chosen = static_cast<StretchEngine>(player.engine.get());
    p.engine = chosen == StretchEngine::Pitch ? StretchEngine::Signalsmith : chosen;
    p.rbPitchQuality = 2;
    if (std::isnan(speed))
        speed = 1.0;
    const double ratio = outputRate / source / std::max(speed, 0.001);
    p.tempoRatio = std::isnan(ratio) ? 1.0 : std::clamp(ratio, 0.05, 20.0);
    return p;
}

} // namespace jorv::track
