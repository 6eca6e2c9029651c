// Rendering a degree part into a playable pattern over a chord track: each degree note
// becomes pitches over the chord sounding at its time, written notes held across a change
// are voiced again, free bass degrees and colour and passing tones are placed where the line
// moves least, and every pitch is seated in the role's register. The part loops over a
// longer track.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreeFrame.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/RenderOptions.h"

#include <cstdint>
#include <vector>

namespace jorv::harmony {

// The most notes a rendering keeps, and the longest stretch it renders (beats).
inline constexpr std::size_t kMaxRenderedNotes = 256;
inline constexpr double kMaxRenderBeats = 1024.0;

Pattern renderDegrees(const DegreePart& part, const ChordTrack& track, Role role, const RenderOptions& options);

namespace detail {

// One rendered note before placement and seating.
struct Rendered {
    double start = 0.0;
    double length = 0.0;
    std::int32_t pitch = 0;
    float velocity = 0.0f;
    std::int32_t source = 0; // the occurrence it came from
    bool lineFree = false; // a bass degree whose octave the line placement chooses
    bool played = false; // read from a played note: keeps its register
    std::uint8_t contextTag = 0; // 1 passing, 2 colour tone, placed against the top voice
    std::int32_t octave = 0;
};

// renderDegrees that also tells, for every note of the result, the number of the occurrence
// it came from, and lists the occurrences (each degree note at its absolute start).
Pattern renderWith(const DegreePart& part, const ChordTrack& track, Role role, const RenderOptions& options,
    std::vector<int>* sources, std::vector<DegreeNote>* occurrences);

// The pitches one degree note sounds over one chord.
std::vector<int> pitchesOf(
    const Frame& frame, const DegreeNote& note, const ChordSpan& chord, Role role, bool stackNotes);

// Octaves of free bass degrees chosen so the line moves least between its anchors.
void placeLine(std::vector<Rendered>& notes);
// Colour and passing tones placed against the top voice of the other notes.
void placeContext(std::vector<Rendered>& notes, const Frame& frame);

} // namespace detail
} // namespace jorv::harmony
