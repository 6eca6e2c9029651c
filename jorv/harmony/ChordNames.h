// Keys and chords spelled for display (the chord screen, the master bar, the producer's
// prompts, the sample rows): flats in the flat keys, sharps in every other key and without one.
#pragma once

#include "jorv/harmony/ChordSpan.h"
#include "jorv/harmony/KeyEstimate.h"

#include <string>

namespace jorv::harmony {

// Db, Eb, F, Gb, Ab and Bb major and C, D, Eb, F, G and Bb minor use flats.
bool keyUsesFlats(const KeyEstimate& key);

// The name of a pitch class (taken modulo 12) with flats or with sharps.
std::string pitchName(int pitchClass, bool flats);

// "F", "Gm7", "Bbmaj7", "C7/E", "N.C.": "M" shows as nothing, "M7" as "maj7", "M9" as "maj9";
// a bass that differs from the root follows a slash.
std::string chordName(const ChordSpan& span, const KeyEstimate& key);

// "Bb minor", "E major"; empty without a key.
std::string keyName(const KeyEstimate& key);

} // namespace jorv::harmony
