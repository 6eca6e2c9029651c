// What leads a build: the kind of part the master strip is, as the producer's sheet and its
// options name it, and the reading of that kind from a reply's word.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace jorv::library {

enum class Anchor : std::int32_t {
    automatic = 0, // AUTO: nothing chosen yet
    polyLoop = 1, // POLY LOOP: a recording that already is chords
    monoLoop = 2, // MONO LOOP: a recording of one line
    bassMelody = 3, // BASS MELODY: a written bass line
    mainMelody = 4, // MAIN MELODY: a written top line
    chordProgression = 5, // CHORD PROGRESSION: written chords
};

// "AUTO", "POLY LOOP", "MONO LOOP", "BASS MELODY", "MAIN MELODY", "CHORD PROGRESSION"; "AUTO"
// for a value outside the table.
const char* anchorName(Anchor anchor);

// Whether the master plays a loop of its own (POLY LOOP or MONO LOOP).
constexpr bool isLoopAnchor(Anchor anchor)
{
    return anchor == Anchor::polyLoop || anchor == Anchor::monoLoop;
}

// The kind a word names. Only the word's ASCII letters and digits count, upper-cased:
// "poly loop", "Poly_Loop" and "POLY-LOOP" are all POLYLOOP. Besides the five names, BASS and
// BASSLINE read as BASS MELODY, MELODY as MAIN MELODY and CHORDS as CHORD PROGRESSION; AUTO is
// AUTO; any other word, the empty one included, names nothing.
std::optional<Anchor> parseAnchor(std::string_view word);

} // namespace jorv::library
