// The eight pads of a drum kit: what each is called, the lane word the kit grids use for it,
// the library instrument it holds and its General MIDI drum note; the name test that tells a
// ride cymbal from the other cymbals; and the pad a lane word of a kit grid means.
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

// The pad (0-7) that a kit grid's lane word names, or -1: spaces, tabs and carriage returns
// anywhere in the word are dropped and it is lower-cased; beside the eight lane words of the
// table, "rim" is the snare, "htom" the tom and "ride" the cymbal.
int kitPadForLane(std::string_view lane);

} // namespace jorv::library
