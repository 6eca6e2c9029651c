// The calculator's small vocabulary, shared by the sample maps, their key answers and the
// FIT texts: pitch-class names (always sharps), six modes, scale-set names, Roman numerals of
// chords in a key and plain chord words. Pure functions over constant tables.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace jorv::harmony::calc {

inline constexpr int kModeCount = 6;

// The name of a pitch class, the value taken modulo 12 (negatives wrap): C, C#, … B.
const char* pcName(int pitchClass);

// 0 "major", 1 "minor", 2 "dorian", 3 "phrygian", 4 "mixolydian", 5 "harmonic"; -1 for any
// other text (exact and case-sensitive).
int modeIndex(std::string_view word);
// For a mode index 0-5: its word, its display name ("harmonic minor" for 5) and its seven
// semitone steps above the tonic.
const char* modeKey(int mode);
const char* modeName(int mode);
const std::array<int, 7>& modeSteps(int mode);
// Minor, dorian, phrygian and harmonic minor.
bool modeIsMinor(int mode);

// "C major / A minor" for the diatonic set "D0", "A harmonic minor" for "H9".
std::string setNameOf(std::string_view id);

// The chord's Roman numeral in the key ("ii7", "bVII", "#vii°"), or empty when the root, the
// tonic or the mode is negative or the root lies outside the mode and a semitone from it.
std::string numeralOf(int root, std::string_view quality, int tonic, int mode);

// "N.C." for a negative root; otherwise the pitch name and the quality word, "M" adding nothing.
std::string chordWordOf(int root, std::string_view quality);

} // namespace jorv::harmony::calc
