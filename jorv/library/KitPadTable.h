// The eight pads of a drum kit: what each is called, the lane word the kit grids use for it,
// the library instrument it holds and its General MIDI drum note; the name test that tells a
// ride cymbal from the other cymbals; the pad a lane word of a kit grid means; and the word
// rules that decide which library rows may sit on a pad.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

// The rows that may sit on a pad (0-7), in store order: one-shots of the pad's instrument
// with a path. The open-hat pad keeps only rows whose file name says open hat, the closed-hat
// pad every other hat. Valid until the store changes; none for a pad outside 0-7.
std::vector<const SampleTags*> padCandidates(const TagStore& store, int pad);

// Whether a path's file name names an open hat: a word containing "open" or one of "oh",
// "ohh", "ohat", and no word containing "close" nor one of "ch", "chh", "chat" (a closed-hat
// word wins wherever it stands).
bool isOpenHat(std::string_view path);

// Whether a row is a fill: the style "fill" or "roll", or a fill word in its file name
// ("fill", "fills", "roll", "rolls", "riser", "risers").
bool isFillHit(const SampleTags& row);

// Whether any of a kit's style words, lower-cased, is a fill word.
bool asksForFills(const std::vector<std::string>& words);

// Whether a word of the row's file name is an instrument alias of a drum other than the
// pad's own (shakers aside): a snare candidate named "Kick_Snare_Layer" names the kick.
bool namesAnotherPad(const SampleTags& row, int pad);

} // namespace jorv::library
