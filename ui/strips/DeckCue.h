// One hot cue of a song played as a deck, as the deck views, the cue pads and the track face
// show it. A song has eight; a cue has a position when its bar or its seconds is 0 or more,
// and its seconds win when both are set.
#pragma once

#include <array>

namespace jorv::ui::deck {

struct Cue {
    int bar = -1; // -1: unset
    int sameAs = -1; // the slot 0-7 of the cue holding the same material, -1 for none
    bool user = false; // set by the user rather than by the analysis
    double seconds = -1.0; // below 0: unset
    double loopBars = 0.0; // the length of the cue's loop in bars, 0 for none
    bool start = false; // the cue marks the song's start

    bool isSet() const { return bar >= 0 || seconds >= 0.0; }
    // Field by field; a value that is not a number never compares equal.
    bool operator==(const Cue&) const = default;
};

inline constexpr int kCueCount = 8;
using Cues = std::array<Cue, kCueCount>;

} // namespace jorv::ui::deck
