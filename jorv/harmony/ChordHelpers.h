// The helpers with which the harmony code hears keys and chords in a hearing: chord tones,
// metrical weights, pitch-class histograms, note-list clean-up, polyphony and coverage on a
// pitch-class roll, per-beat chroma and the chord template score with the chord types the
// chord hearer tries.
#pragma once

#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/Region.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace jorv::harmony::detail {

// A note clipped to a window and timed from the window's start.
struct BeatNote {
    double start = 0.0; // beats when the view is timed, else seconds
    double end = 0.0; // an end time, not a length
    std::int32_t pitch = 0; // MIDI, after the region's transposition
    float velocity = 0.0f;

    friend bool operator==(const BeatNote&, const BeatNote&) = default;
};

// The notes of a window of a hearing.
struct BeatView {
    std::vector<BeatNote> notes; // in the hearing's note order
    double length = 0.0; // in beats when timed
    bool timed = false; // the notes lie on a beat grid
};

// Per-beat features of a view.
struct BeatFeatures {
    std::vector<std::array<double, 12>> chroma; // velocity-weighted sounding time per pitch class
    std::vector<std::int32_t> bass; // lowest MIDI pitch sounding at least a quarter beat; -1 none
};

// One chord type the chord hearer tries.
struct DetectType {
    const char* quality;
    float penalty; // subtracted from the template score
};

// In the order the hearer tries them; a reading's state is root × 10 + the type's index.
inline constexpr std::array<DetectType, 10> kDetectTypes {{
    {"M", 0.0f},
    {"m", 0.0f},
    {"5", 0.06f},
    {"7", 0.04f},
    {"M7", 0.04f},
    {"m7", 0.03f},
    {"sus2", 0.06f},
    {"sus4", 0.06f},
    {"dim", 0.06f},
    {"add9", 0.05f},
}};

// The distinct pitch classes of the chord in interval order; the root alone for an empty or
// unknown quality word; nothing for a negative root.
std::vector<int> chordTones(int root, std::string_view quality);
// The same set as twelve flags (all clear for a negative root).
std::array<bool, 12> chordPcs(int root, std::string_view quality);

// The weight of a sixteenth within a 4/4 bar: 1 on the downbeat, 0.75 on the half bar, 0.5 on
// the other beats, 0.25 on eighths, 0.12 on the other sixteenths (negative steps alike).
float metricalWeight(int sixteenth);

// The notes of a window of a hearing, clipped to it and timed from its start: on beats when
// the hearing is in beats, or when the region gives a length in beats or a tempo (whole 4/4
// bars, at least one); otherwise in seconds.
BeatView view(const Hearing& hearing, const Region& region);

// Sounding time per pitch class (velocity plays no part).
std::array<double, 12> pcHistogram(const std::vector<BeatNote>& notes);

// The notes at least `least` long, in order.
std::vector<NoteEvent> dropShort(const std::vector<NoteEvent>& notes, double least);
// The notes, leaving out each one that strictly louder notes 12, 19, 24 or 28 semitones
// below it explain as an overtone for 0.6 of its length or more.
std::vector<NoteEvent> dropPartials(const std::vector<NoteEvent>& notes);
// The share of sounding steps (of `step`) in which two or more pitch classes sound.
float polyShare(const std::vector<NoteEvent>& notes, double length, double step);
// The share of the ⌈length / step⌉ steps in which anything sounds; 0 without a length.
float noteCoverage(const std::vector<NoteEvent>& notes, double length, double step);

// Chroma and bass of beats 0 … beats − 1.
BeatFeatures beatFeatures(const std::vector<BeatNote>& notes, int beats);

// How well the histogram (with 0.35 added to the bass bin when a bass is given) matches the
// chord's template, a cosine less the type's penalty; -1 for a silent histogram, a negative
// root or a chord without tones.
double chordScore(const std::array<double, 12>& histogram, int bass, int root, const DetectType& type);

} // namespace jorv::harmony::detail
