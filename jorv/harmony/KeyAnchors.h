// Where the sample library meets the key calculator: the project key from a root and a scale
// word or from a brief, the key a deck lands the project in, the key a pitched sample is moved
// from and by how much, how well a loop fits a chord track, and a row's FIT against the maps
// it must sit with.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/harmony/SampleMap.h"
#include "jorv/library/SampleTags.h"
#include "jorv/library/Target.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jorv::track {
struct SongKey;
} // namespace jorv::track

namespace jorv::library {

struct RowFit {
    bool calculable = false; // the row has a sample map the calculator can use
    std::optional<double> fit; // weighted mean FIT in percent over the maps compared
    int move = 0; // semitones that move the row into the project key
    std::string line; // one entry per comparison ("82 vs master (x2)"), joined by " · "
};

// The key of a root 0-11 and a scale word (empty reads as "minor"; case does not matter;
// "harmonic minor" is the harmonic mode; a word that names no calculator mode reads as minor).
std::optional<harmony::calculator::Key> projectKeyOf(int root, std::string_view scale);
// The key a brief names, minor unless it says otherwise; none without a root note.
std::optional<harmony::calculator::Key> projectKeyOf(const Target& target);

// The key a song played as a deck, moved by `shift` semitones, lands the project in, when that
// differs from the given root and scale family; none when the song has no key or nothing changes.
std::optional<std::pair<int, std::string>> landingKey(
    int root, std::string_view scale, const track::SongKey& song, float shift);

// The key a pitched row is moved from: its stated root (not one heard from audio) in its scale
// family, or its map's own key when that has the same home; none for other rows.
std::optional<harmony::calculator::MapKey> keyForMove(const SampleTags& row, const harmony::SampleMap* map);
// Semitones that move the row into the key; 0 when it has no key of its own.
int moveFor(const SampleTags& row, const harmony::SampleMap* map, const harmony::calculator::Key& key);

// How well the loop's notes, moved into the key, sit on the track's chords, 0-100; none when the
// calculator cannot use the map, the track has no chords or less than one beat, or the loop has
// no timed notes.
std::optional<double> fitToTrack(
    const harmony::SampleMap& map, const harmony::ChordTrack& track, const harmony::calculator::Key& key);

// Pitched slots that are no kit pad and are not fixed to a key root rank their candidates by
// harmonic fit.
bool fitRanks(const Slot& slot);

// A row's move and its FIT against the context's maps (its own map left out); a one-shot gets
// only its move.
RowFit rowFit(const SampleTags& row, const FitContext& context);

} // namespace jorv::library
