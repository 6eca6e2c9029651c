// The law between a volume fader's position (0 to 1) and the volume it sets: the volume is
// the position times kFaderTopVolume, so unity gain sits at two thirds of the travel and the
// top adds about 3.5 dB. Player, master and kit pad faders all follow it, and the volume
// ranges a session is held to end at its top, so a fader can reach every volume the engine
// takes.
//
// JUCE-free and allocation-free; usable from any thread.
#pragma once

#include <algorithm>

namespace jorv {

inline constexpr float kFaderTopVolume = 1.5f; // the volume at the top of a fader

// The volume a fader at `position` sets. Not clamped: a fader keeps its position in 0 to 1.
constexpr float volumeOfFader(float position)
{
    return position * kFaderTopVolume;
}

// The fader position that shows `volume`, clamped to 0 to 1 (a volume above the top shows at
// the top). A NaN passes through as a NaN.
constexpr float faderOfVolume(float volume)
{
    return std::clamp(volume / kFaderTopVolume, 0.0f, 1.0f);
}

} // namespace jorv
