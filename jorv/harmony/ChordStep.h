// The chord vocabulary every harmony feature shares: the quality words and their
// intervals, one chord of a progression written relative to the key (`ChordStep`), and its
// text form, the chord token ("0:m7", "5:M7/9"), in which the AI reads and writes chords.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

struct ChordStep {
    std::int32_t root = 0; // semitones above the key's tonic; any whole number, read modulo 12
    std::string quality; // a quality word of the table, or empty: the key chooses
    std::int32_t beats = 0; // length in beats
    std::int32_t bass = -1; // bass in semitones above the tonic; -1 = the root is the bass

    friend bool operator==(const ChordStep&, const ChordStep&) = default;
};

// Pitch-class names with sharps, C = 0.
inline constexpr std::array<const char*, 12> kPitchClassNames {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The word's semitones above the root, ascending (ninths carry 14); empty for a word that
// is not in the table. Words are case-sensitive: "M" is major, "m" minor.
std::vector<int> chordIntervals(std::string_view quality);

// A signed root of 1 to 4 characters, optionally ":" and a quality word, optionally "/" and
// a signed bass; blanks around it are dropped. Nothing when the text is no token. An unknown
// quality word reads as an empty quality and a malformed bass as none; neither refuses it.
std::optional<ChordStep> readChordToken(std::string_view token, int beats);

// The token of a step: root, ":quality" when there is one, "/bass" when the bass is 0 or more.
std::string chordToken(const ChordStep& step);

// The step's display name in a key: the sharp name of (tonic + root) and the quality word
// as stored; the token itself when the tonic is outside 0-11.
std::string chordName(const ChordStep& step, int tonic);

} // namespace jorv::library
