// Keys and chords as every harmony feature reads them: the seven-note scale a chord lives
// in, the semitone of a degree above a chord root, key membership and key pitch sets, the
// colour tier of a quality word, the chord sounding at a time, the band's reading of a power
// chord, chord tracks from written progressions and how complex a chord track is.
// Pitch classes are 0-11 with C = 0; every reduction modulo 12 wraps negatives into 0-11.
#pragma once

#include "jorv/harmony/ChordSpan.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/KeyEstimate.h"

#include <array>
#include <string_view>
#include <vector>

namespace jorv::harmony {

namespace detail {

// Nine scale modes as semitones above the tonic; an index into this table is a scale mode:
// 0 major, 1 Dorian, 2 Phrygian, 3 Lydian, 4 Mixolydian, 5 natural minor, 6 Locrian,
// 7 harmonic minor, 8 Phrygian dominant.
inline constexpr std::array<std::array<int, 7>, 9> kModes {{
    {0, 2, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 7, 9, 10},
    {0, 1, 3, 5, 7, 8, 10},
    {0, 2, 4, 6, 7, 9, 11},
    {0, 2, 4, 5, 7, 9, 10},
    {0, 2, 3, 5, 7, 8, 10},
    {0, 1, 3, 5, 6, 8, 10},
    {0, 2, 3, 5, 7, 8, 11},
    {0, 1, 4, 5, 7, 8, 10},
}};
// The orders in which chord scales try the modes in a major and in a minor key.
inline constexpr std::array<int, 9> kMajorOrder {0, 4, 3, 5, 1, 2, 7, 8, 6};
inline constexpr std::array<int, 9> kMinorOrder {5, 1, 2, 7, 0, 4, 3, 8, 6};

// The distinct intervals of a quality word modulo 12, first seen first; {0} for a word
// without intervals.
std::vector<int> intervalsMod12(std::string_view quality);

// The seven-note scale (semitones above the chord root, ascending) that the chord lives in:
// the hinted mode (0-8; any other value is no hint), then the key's modes in order, then a
// slot-by-slot fill; without a key, modes built on the chord root itself.
std::array<int, 7> chordScale(int root, std::string_view quality, const KeyEstimate& key, int modeHint);

// Semitones above the chord root of a degree (1-7): the chord's own third, fifth and seventh
// first, the chord scale otherwise; 0 for degree 1 and any other value.
int degreeInterval(int degree, std::string_view quality, const std::array<int, 7>& scale);

// 1 for sixths and sevenths ("7", "6", "M7", "m7", "m6", "m7b5"), 2 for ninths ("9", "M9",
// "m9", "add9", "madd9"), 0 for every other word.
int tierOf(std::string_view quality);

struct SpanHit {
    const ChordSpan* span = nullptr; // the span sounding, or none
    double start = 0.0; // its start on the repeating timeline
    double end = 1e18; // its end; in a gap, the next span's start (at most the loop's end)
};

// The span sounding at a time in beats, with its start and end in that cycle of the loop.
SpanHit spanAt(const ChordTrack& track, double time);

// Whether every tone of the chord lies in the key's scale (major, or natural minor); true
// without a key.
bool inKey(int root, std::string_view quality, const KeyEstimate& key);

// The seven pitch classes of the hinted mode (0-8) on the key's tonic, or of the key's own
// scale without a usable hint; a key without tonic counts as C.
std::array<bool, 12> keyPcs(const KeyEstimate& key, int modeHint);

} // namespace detail

// A power chord ("5") on a degree of the key whose diatonic fifth is perfect reads as the
// key's triad on it ("M" or "m"); every other span comes back unchanged.
ChordSpan bandChord(const ChordSpan& span, const KeyEstimate& key);

// The chord track of a written progression in a key (C without one): steps of no length are
// skipped, empty qualities are chosen by key membership, the track's length is the sum.
ChordTrack trackOf(const std::vector<library::ChordStep>& steps, const KeyEstimate& key);

// How complex a chord track sounds: time out of key, distinct chords, chords per bar beyond
// one and colour; 0 for a track without chords.
float complexityOf(const ChordTrack& track);

} // namespace jorv::harmony
