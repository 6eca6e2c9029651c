// The one name rule of the synth-preset, kit and favourite stores: what a typed name becomes
// before it names a file and is shown in lists.
#pragma once

#include <string>
#include <string_view>

namespace jorv::ui {

// Reads the text byte by byte: a-z become A-Z; A-Z, 0-9 and "#", "&", "-", "_" are kept;
// a space only marks a gap, which becomes one space before the next kept character (never at
// the start); every other byte, each byte of a character outside ASCII included, is dropped
// and leaves no gap. The result is cut to `limit` bytes and loses its trailing spaces. Empty
// means there is no name. Limits: 12 for kits and synth presets, 24 for favourites.
std::string cleanPresetName(std::string_view text, int limit);

} // namespace jorv::ui
