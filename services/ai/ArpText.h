// The shape of a player's arpeggio as one line of text, so it can be written again over new
// chords: the project file keeps it as the player's "arp" value. The line is
//   v1 rate=1 order=0 steps=0,2,4 octaves=2 gate=500 colour=100 passing=250 feel=0 bars=2 seed=7
// with gate, colour and passing in thousandths and "steps=-" for no listed steps. Reading is
// lenient past the version word: a token it cannot read leaves the default (or an earlier
// value of its key) in place, numbers too large are held at the ends of their ranges, and
// nothing throws. Pure functions, JUCE-free.
#pragma once

#include "jorv/harmony/ArpShape.h"

#include <optional>
#include <string>
#include <string_view>

namespace jorv::ui::arptext {

// The line of a shape; at most the first 16 steps are written.
std::string toText(const harmony::arp::Shape& shape);

// The shape of a line; none when its first word is not "v1".
std::optional<harmony::arp::Shape> fromText(std::string_view text);

} // namespace jorv::ui::arptext
