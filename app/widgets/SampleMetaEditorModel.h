// The sample metadata editor without a window: what its controls show for a library row, and
// the row an OK makes of them. A field is written only when the user moved its control away
// from what it showed when the editor opened; then the new value (or unknown) is stored as
// the user's when it differs from the row's. Every other field stays exactly as the row had
// it, including values no control can show (modes, genres outside the list, other root
// spellings, a sixth style word).
#pragma once

#include "jorv/library/SampleTags.h"

#include <array>
#include <string>
#include <vector>

namespace jorv::ui::metaedit {

// The select fields' items after the leading "—" (index 0 is always none).
inline constexpr std::array<const char*, 2> kKinds {"LOOP", "ONE-SHOT"};
inline constexpr std::array<const char*, 12> kRoots {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
inline constexpr std::array<const char*, 2> kScales {"minor", "major"};

// What the editor's controls show.
struct Controls {
    std::string bpm; // the BPM field's text
    int kind = 0; // 0 none, 1 loop, 2 one-shot
    int root = 0; // 0 none, i: kRoots[i - 1]
    int scale = 0; // 0 none, 1 minor, 2 major
    int genre = 0; // 0 none, i: kGenres[i - 1]
    int genre2 = 0;
    int instrument = -1; // 0-17, -1 none
    std::string userInstrument; // empty unless an instrument is chosen
    std::vector<std::string> styles; // in the order chosen
    bool operator==(const Controls&) const = default;
};

// The controls filled from a row, as the editor opens.
Controls shown(const jorv::library::SampleTags& row);

// The sharp spelling of a root ("Bb" → "A#"); other texts unchanged.
std::string sharpSpelling(const std::string& root);
// The GENRE item (1-19) equal to a word, case counting; 0 for any other word.
int genreItem(const std::string& word);

// The edited row: `initial` with the fields whose control moved from `opened` to `now`
// replaced. False with "BPM is 40 to 300" when the BPM text is set and reads as a number
// outside 40-300 (a text without leading digits reads as 0).
bool build(const jorv::library::SampleTags& initial, const Controls& opened, const Controls& now,
    jorv::library::SampleTags& out, std::string& error);

// The names of the fields `edited` changes against `initial`, in row order ("bpm", "kind",
// "root", "scale", "instrument", "user instrument", "genre", "genre2", "style").
std::vector<std::string> changedFields(
    const jorv::library::SampleTags& initial, const jorv::library::SampleTags& edited);

// The user's edit laid onto the row as it is stored now (which may have moved on while the
// editor was open): `current` with every field `edited` changes against `initial` replaced.
jorv::library::SampleTags applyEdit(const jorv::library::SampleTags& current, const jorv::library::SampleTags& initial,
    const jorv::library::SampleTags& edited);

} // namespace jorv::ui::metaedit
