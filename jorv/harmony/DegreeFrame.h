// The harmonic frame that every degree reader and renderer builds from a chord track: the
// key's tonic placed nearest C, its scale, the tonic chord that stands in where no chord is
// known, the chord after a time and where chord roots and basses sit; with the part length
// rule and the reading of one played note as the degree note it is over its chord.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/RenderOptions.h"

#include <array>
#include <vector>

namespace jorv::harmony {

struct Frame {
    // Built for one call; `track` must outlive the frame. Readers pass no part (no hand);
    // readers without options pass none (no anticipation rule off, scale from the key, not strict).
    Frame(const ChordTrack& track, Role role, const RenderOptions* options, const DegreePart* part);

    const ChordTrack& track;
    bool hasChords = false; // the track is not empty
    int tonicPc = 0; // the key's tonic, 0 without one
    int tonicShift = 0; // the tonic nearest 0: 0-6 as it is, 7-11 less 12; 0 without a key
    ChordSpan tonicChord; // stands in where no chord is known
    bool bassRole = false;
    bool noAnticipation = false;
    int scaleMode = -1;
    bool keyStrict = false;
    std::array<bool, 12> keyMask {}; // the key's scale in the scale mode
    int hand = -5; // the part's hand, semitones from the tonic
    bool handSet = false;

    // The semitone at which a pitch class sits: in the octave from the tonic, or for the bass
    // role within six semitones below or five above it.
    int placed(int pitchClass) const;
    // The placed bass of a chord (its root when it has none).
    int bassSemi(const ChordSpan& chord) const;
    // The chord after the one sounding at a time, read in the key; the tonic chord when there
    // is none.
    ChordSpan next(double time) const;
    // The semitone snapped onto the key and moved by scale steps.
    int walkKey(int semitone, int steps) const;
};

// The chord's tones in the hand's octave, ascending.
std::vector<int> handTones(const Frame& frame, const ChordSpan& chord);

// The part's length, or for a part without one the first of 4, 8, 16, 32, 64 beats that
// holds its notes (128 beyond).
double partLength(const DegreePart& part);

// A played note as the degree note it is over the chord at its time: a degree (raised or
// lowered when it must be), the bass, an approach to the next chord's bass, or a fixed pitch
// when no chord explains it or it outlives its chord.
DegreeNote roleOf(const Frame& frame, const Note& note, Role role);

} // namespace jorv::harmony
