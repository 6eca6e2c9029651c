// Helpers of the share package: which dry clips are the same, and one gain trim for all the
// clips of a player so the package stays below -1 dBFS.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/render/PlayerBounce.h"

#include <cstdint>
#include <vector>

namespace jorv::render {

// The share package's ceiling, -1 dBFS.
inline constexpr float kSharePeak = 0.891f;

// A 64-bit digest of everything that shapes player `index`'s dry clip: the session's tempo
// and key, the player's sound settings, its sample, kit, synth sound or slicing by mode, and
// its notes. Its channel and stem choice are left out: they do not change a dry clip.
// Equal digests mean identical dry renders; 0 for a player outside the session.
std::uint64_t dryClipDigest(const SessionData& session, int index);

// When the loudest peak of the bounces is above kSharePeak (and finite), scales every
// bounce by kSharePeak / that peak, measures each peak again and returns the gain; otherwise
// changes nothing and returns 1.
float trimToSharePeak(std::vector<Bounce>& bounces);

} // namespace jorv::render
