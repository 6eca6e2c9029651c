// Arpeggios the program writes itself over the song's chords: a shape chosen from the
// genre and the instrument, written as a degree part that the degree renderer voices over
// any chord track. The same shape, seed and centre always give the same part.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ArpShape.h"
#include "jorv/harmony/DegreePart.h"

#include <optional>

namespace jorv::harmony::arp {

// Instrument codes beside the eighteen library instruments.
inline constexpr int kAskBroken = -2; // the caller asks for a broken chord
inline constexpr int kAskSynth = -3; // the caller asks for a synth arp

// The shape for a genre (index into the canonical genres, -1 unknown) and an instrument
// (library index, or one of the two codes above). Its seed is 0 and it lasts 2 bars.
Shape shapeFor(int genre, int instrument);

// The shape as a degree part: chord-tone steps ("#n"), bass steps of a broken chord,
// passing and colour steps drawn from the seed, over 4 × legalBars(bars) beats. With a
// centre (the main melody's middle pitch, measured from the key's root placed nearest C) the
// hand sits so the arpeggio's middle lies an octave from it; without one the hand is -5.
DegreePart write(const Shape& shape, std::optional<int> centre);

// The lower median of the pattern's pitches; 0 without notes.
int centreOf(const Pattern& pattern);

} // namespace jorv::harmony::arp
