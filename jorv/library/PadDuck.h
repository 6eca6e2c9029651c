// How the sidechain ducker treats each of a kit's eight pads.
#pragma once

#include <array>
#include <cstdint>

namespace jorv::library {

// Duck class per pad: 0 never ducked (pad 0, the kick), 1 ducked only when the user's duck
// flag for the pad is set (pads 1 and 2, snare and clap), 2 always ducked (pads 3 to 7).
inline constexpr std::array<std::uint8_t, 8> kPadDuck {0, 1, 1, 2, 2, 2, 2, 2};

} // namespace jorv::library
