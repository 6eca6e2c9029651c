// The 78 built-in chord progressions, written relative to a tonic, and the three ways of
// reading them: ranked candidates for a genre, moods and key; one row by id spelled in a
// key; and the list of every mood word.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/ChordTrack.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::harmony {

// The tones a part may use over one chord, as pitch classes above the tonic, ascending.
struct ToneFit {
    std::vector<std::int32_t> chordTones;
    std::vector<std::int32_t> colourTones; // scale tones that may be added
    std::vector<std::int32_t> avoidTones; // scale tones that clash with the chord

    friend bool operator==(const ToneFit&, const ToneFit&) = default;
};

struct CandidateQuery {
    std::int32_t genre = -1; // an index into jorv::library::kGenres; anything outside 0-18 is none
    std::vector<std::string> moods; // exact, case-sensitive words
    std::int32_t tier = -1; // 0 triads, 1 sevenths, 2 ninths; anything else: chords as written
    std::int32_t count = 6; // the most candidates to return
    std::uint64_t seed = 0; // varies the tie-break jitter
    std::vector<std::string> exclude; // row ids to leave out
};

// One progression proposed to a caller. Steps, track and tones stay empty without a key.
struct Candidate {
    std::string id;
    std::string name;
    std::string numerals;
    std::string mode; // "major", "minor", "mixolydian", "dorian" or "phrygian"
    std::vector<std::string> genres; // in kGenres order
    std::vector<std::string> moods; // in the row's order
    std::int32_t common = 1; // 1-3
    std::int32_t tier = -1; // the tier the steps were spelled at
    std::vector<library::ChordStep> steps;
    ChordTrack track;
    std::vector<ToneFit> tones; // one per chord
    double score = 0.0; // the rank score to two decimals; 0 for a row spelled by id
    std::string reason; // the reasons of the rank; empty for a row spelled by id

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

namespace detail {

inline constexpr int kProgressionCount = 78;

struct ProgressionChord {
    std::int32_t root; // semitones above the tonic, 0-11
    const char* quality; // as written
    std::int32_t beats;
    std::array<const char*, 3> ladder; // the chord at tier 0 (triad), 1 (seventh), 2 (ninth)
    std::uint16_t tones; // 12-bit sets above the tonic: bit n = n semitones
    std::uint16_t colours;
    std::uint16_t avoid;
    std::int32_t bass; // a slash bass above the tonic, or -1
};

struct Progression {
    const char* id;
    const char* name;
    const char* numerals;
    std::int32_t mode; // 0 major, 1 minor, 2 mixolydian, 3 dorian, 4 phrygian
    std::array<ProgressionChord, 8> chords;
    std::int32_t chordCount; // 1-8
    std::int32_t common; // 1-3, how common the progression is
    std::array<const char*, 3> moods;
    std::int32_t moodCount; // 2 or 3
    std::uint32_t genres; // bit i = jorv::library::kGenres[i]
};

// The first of the kProgressionCount rows, in table order (the order of every walk and of ties).
const Progression* progressionTable();

// "major", "minor", "mixolydian", "dorian" or "phrygian"; "major" for any other value.
const char* progressionModeWord(int mode);
// Minor, dorian and phrygian rows.
bool progressionIsMinor(int mode);

} // namespace detail

// The best rows for the query, best first, at most `count`: mode (with a key), genre, moods
// and how common a row is, with a small seeded jitter deciding ties. With a key, only rows of
// its family qualify and each candidate is spelled in it.
std::vector<Candidate> progressionCandidates(const CandidateQuery& query, const std::optional<calculator::Key>& key);

// The row with exactly this id, spelled in the key at the tier; nothing when no row has it.
std::optional<Candidate> progressionById(std::string_view id, const calculator::Key& key, int tier);

// Every mood word of the table once, in ascending byte order.
const std::vector<std::string>& progressionMoods();

} // namespace jorv::harmony
