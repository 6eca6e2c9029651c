// Chord progressions under a heard melody: every built-in progression is laid under the
// melody at four chord tiers and scored by how its notes sit on the chords, and a few of them
// are arranged as a walk from simpler to more complex around one lead option.
#pragma once

#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Region.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorv::harmony {

struct ProgressionOption {
    std::string id; // the built-in progression's id, or "seed" for the written chords
    std::string name;
    float complexity = 0.0f; // complexityOf the track
    float fit = 0.0f; // how well the melody sits on the chords, -1 to 1
    ChordTrack track;
    std::int32_t tier = 0; // the chord tier 0-2

    friend bool operator==(const ProgressionOption&, const ProgressionOption&) = default;
};

struct HarmonizeResult {
    std::vector<ProgressionOption> options; // from the simplest to the most complex
    std::int32_t chosen = -1; // index of the lead option; -1 without options
};

// At most `count` options for the melody heard in the window, in the key, favouring rows of
// the library genre (-1 for none). `written`, when given and not empty, is the lead ("as
// written"); otherwise the best-ranked candidate leads.
HarmonizeResult harmonize(const Hearing& hearing, const Region& region, const KeyEstimate& key, int genre, int count,
    const ChordTrack* written);

namespace detail {

// One sixteenth of a melody.
struct Step {
    std::int32_t index = 0; // sixteenths from the window's start
    std::int32_t pitch = 0; // MIDI
    double weight = 0.0;
};

struct Melody {
    std::vector<Step> steps; // ascending index, at most one per sixteenth
    bool low = false; // the median pitch is below 52
    double beats = 0.0; // the window's length in beats
};

// A scored candidate.
struct Cand {
    ProgressionOption option;
    double rank = 0.0; // the sort key
    std::string signature; // the exact chords with their lengths
    std::string motion; // the root changes with their positions
    std::string roots; // the root changes alone
    std::int32_t rootCount = 0; // distinct roots
    double baseComplexity = 0.0; // complexity less the length-weighted average tier
};

// How well the melody's steps sit on the spans, over the weight it was taken from: chord
// tones earn their weight (a low melody's notes on the bass half again, over 1.5 × the total),
// a note on a beat a semitone above a chord tone costs its weight.
struct Fit {
    double fit = 0.0;
    double weight = 0.0;
};
Fit scoreUnder(const std::vector<Step>& steps, const std::vector<ChordSpan>& spans, bool low);

// The exact chords with their lengths in sixteenths: "root quality/bass:length " per span.
std::string signatureOf(const std::vector<ChordSpan>& spans);

// The melody of the window: the highest note sounding in the middle of each sixteenth, weighed
// by its place in the bar and its loudness. None when the hearing is not tonal, the key has no
// tonic, the window cannot be laid on beats or holds no note.
std::optional<Melody> melodyOf(const Hearing& hearing, const Region& region, const KeyEstimate& key);

// Every row laid under the melody at tiers 0, 1, 2 and as written, each chord layout once
// (`seen` holds the signatures already scored and is extended), sorted by rank.
std::vector<Cand> scoreLibrary(const Melody& melody, const KeyEstimate& key, int genre, std::vector<std::string>& seen);

} // namespace detail

} // namespace jorv::harmony
