// The text grids the AI writers answer sequenced parts in, one step a sixteenth: the pitched
// grid (semitones from the key's root or chord tokens, "-" holds, "!" and "~" accents), the
// drum lane ("x", "X", "g", "."), and the named kit lanes of a drum-kit strip. Readers give
// raw notes and say whether the text was well-formed; writers show players' parts the same way.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/RawNote.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::library {

struct RawPart {
    std::vector<RawNote> notes; // by step, and within a step as written
    int bars = 0; // steps rounded up to whole bars
    bool ok = true; // whole 1, 2, 4 or 8 bars and nothing unreadable
};

struct KitLanes {
    std::array<std::vector<RawNote>, 8> pads; // by kit pad
    std::vector<std::string> unknownLanes; // names that name no pad, in order
    int bars = 0; // the most bars of any lane read
    bool ok = true; // every lane read is well-formed
};

// Writers show at most this many bars.
inline constexpr int kMaxGridWriteBars = 32;

// Chord tokens ("0:m7") give their whole chord when `chords` is set, else their root.
RawPart parsePitchedGrid(std::string_view text, bool chords);
RawPart parseDrumLane(std::string_view text);
KitLanes readKitLanes(const std::vector<std::pair<std::string, std::string>>& lanes);

// Pitches are written from the key's root placed nearest C (none without a tonic 0-11).
std::string formatPitchedGrid(const std::vector<Note>& notes, int bars, int tonic);
std::string formatDrumLane(const std::vector<Note>& notes, int bars);
// One "lane: steps" line per pad that has notes (the pitch holds the pad).
std::string formatKitLanes(const std::vector<Note>& notes, int bars);

} // namespace jorv::library
