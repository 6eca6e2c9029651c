// The eight pads of a drum kit: what each is called, the lane word the kit grids use for it,
// the library instrument it holds and its General MIDI drum note; and the name test that
// tells a ride cymbal from the other cymbals.
#pragma once

#include <array>
#include <string_view>

namespace jorv::library {

struct KitPad {
    const char* name;
    const char* lane;
    int instrument; // index into kInstruments
    int note; // General MIDI drum note
};

inline constexpr std::array<KitPad, 8> kKitPadTable {{
    {"kick", "kick", 0, 36},
    {"snare", "snare", 2, 38},
    {"clap", "clap", 3, 39},
    {"closed hat", "chat", 5, 42},
    {"open hat", "ohat", 5, 46},
    {"perc", "perc", 4, 75},
    {"tom", "tom", 1, 45},
    {"cymbal", "crash", 7, 49},
}};

// The General MIDI note of a ride cymbal, which a cymbal pad holding a ride exports as.
inline constexpr int kRideNote = 51;

// Whether a path or name means a ride: some word of its file name (the text after the last
// slash or backslash, extension included) begins with "ride". Words are the library's path
// words, so "BigRide" holds "Ride" just as the tagger would read it.
bool isRide(std::string_view text);

} // namespace jorv::library
