// One candidate master chord progression offered to the user.
#pragma once

#include "jorv/harmony/ChordTrack.h"

#include <string>

namespace jorv::harmony {

struct McpChoice {
    std::string id; // the built-in progression's id
    std::string name; // its display name
    ChordTrack track; // the chords to play
    float fit = 0.0f; // 0 to 1
    std::string why; // the reason shown with the choice

    friend bool operator==(const McpChoice&, const McpChoice&) = default;
};

} // namespace jorv::harmony
