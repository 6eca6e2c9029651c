// The clean-up of heard notes into the notes of a sample map. What the ears heard (the note
// model's notes, or one pitch line from the pitch model or pYIN) is noisy in known ways: a
// line splits at a slide, a held note is struck again, a loud note leaves ghosts an octave
// away, partials sit above a bass, onsets land late. A fixed sequence of repairs, each
// switched and tuned by CalcSettings, fixes them and records every note it removes with a
// one-letter reason; notes outside the key the file name states are counted, and each
// note's loudness is measured in the audio.
#pragma once

#include "jorv/harmony/CalcSettings.h"
#include "jorv/harmony/Ears.h"
#include "jorv/harmony/MapText.h"
#include "jorv/harmony/SampleMap.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {

// What the file name tells the clean-up.
struct CalcText {
    int bpm = 0; // the name's tempo, 0 when none
    std::optional<std::array<int, 7>> scale; // the scale set of the name's key
    std::optional<NameKey> nameKey;
};

// An onset kept as a note's possible attack.
struct Transient {
    double time = 0.0; // seconds
    double strength = 0.0;

    friend bool operator==(const Transient&, const Transient&) = default;
};

// Fates of removed notes.
inline constexpr char kFateRehit = 'a';
inline constexpr char kFateGhost = 'b';
inline constexpr char kFateSlide = 'c';
inline constexpr char kFateGlide = 'g';
inline constexpr char kFateOutside = 'd';

struct CalcResult {
    std::vector<CalcNote> notes; // by start, then pitch
    std::vector<CalcNote> dropped; // every removed note with its fate, in the order of removal
    std::vector<Transient> transients;
    Ear ear = Ear::none;
    int verdict = 0;
    bool disagree = false; // the notes alone give the name's key under disagreeBelow
    std::optional<double> notesGiveIt; // the share the notes alone give the name's key
    int outOfKey = 0; // notes outside the name's key after passing notes were absorbed
    int examined = 0;
    int outOfKeyBeforeSlides = 0;
    int examinedBeforeSlides = 0;
};

// `sample` may be null (then no loudness is measured).
CalcResult calcNotes(const Ears& ears, const SampleData* sample, const CalcText& text, const CalcSettings& settings);

namespace detail {

// The notes of a pitch line: voiced frames joined while they stay near the note's running
// pitch, short unvoiced stretches bridged.
std::vector<CalcNote> lineNotes(const PitchTrack& track, const CalcSettings& settings);

// The positions of the notes outside the scale set, less the accented ones on the beat that
// are long enough; empty without a scale set.
std::vector<std::size_t> outsideKey(const std::vector<CalcNote>& notes, const std::vector<Transient>& transients,
    const std::optional<std::array<int, 7>>& scale, double bpm, const CalcSettings& settings);

} // namespace detail

} // namespace jorv::harmony
