// Turning the raw notes a text grid gave into the bounded, sorted notes a player plays, and
// the small rules that go with it: legal part lengths, strumming, the register of a part,
// stacks, and chord names spelled the way the progression reader takes them.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/RawNote.h"

#include <array>
#include <string>
#include <vector>

namespace jorv::library {

// Onsets closer than this (beats) count as one.
inline constexpr double kSameOnset = 1.0 / 64.0;
// The shortest note a part keeps (beats).
inline constexpr double kShortestNote = 1.0 / 32.0;
inline constexpr std::size_t kMaxPartNotes = 256;
inline constexpr std::size_t kMaxKitNotes = 512;
inline constexpr std::size_t kMaxProgressionNames = 8;

// 8 for 8 and more, 4 for 4-7, 2 for 2-3, else 1: a part loops over 1, 2, 4 or 8 bars.
int legalBars(int bars);

// Unfolds each stack (onsets within kSameOnset of its first note) lowest note first, the
// k-th note starting k × step later and shortened by as much (never below kShortestNote).
// Sorts by start first; does nothing at all for a step of 0 or less or fewer than two notes.
void strumChords(std::vector<RawNote>& notes, double step);
// The same on a player's notes, which are then sorted by start (also when nothing strummed).
void strumNotes(std::vector<Note>& notes, double step);

// Semitones (a multiple of 12) that move the lower median pitch into 0-11.
int partOctaveShift(const std::vector<RawNote>& notes);

// The pitch moved by whole octaves into base - 12 .. base + 23: a lower one into
// base - 12 .. base - 1, a higher one into base + 12 .. base + 23.
int seatInWindow(int pitch, int base);

// The playable notes of a pitched or drum part: inside 4 × legalBars(bars) beats, at most
// 256, sorted by start; pitched instruments (10-17) are shifted so their lower median sits
// in the octave of the key's root (placed nearest C) and seated around it, a chords strip
// (instrument 13) keeps one note per onset, every other instrument plays pitch 0.
std::vector<Note> sanitisePart(const std::vector<RawNote>& notes, int instrument, int bars, int tonic);

// The notes of an eight-pad kit part, each pad cleaned as its instrument, pitch = pad index,
// doubles on one pad merged into the louder, sorted by start then pad, at most 512.
std::vector<Note> sanitiseKitPart(const std::array<std::vector<RawNote>, 8>& pads, int bars);

// Kit notes (pitch = pad) sorted by pad then start, doubles on a pad within kSameOnset merged
// into the louder, then sorted by start then pad.
std::vector<Note> mergeKitDoubles(std::vector<Note> notes);

// True when any two notes start within kSameOnset of each other.
bool hasSimultaneousNotes(const std::vector<Note>& notes);

// Chord names as the AI wrote them, spelled as a note name and a lower-case suffix of at most
// six letters and digits (major words kept as "M", "M7", "M9" …); names that cannot be
// spelled are left out, and at most eight come back.
std::vector<std::string> canonicalProgression(const std::vector<std::string>& names);

} // namespace jorv::library
