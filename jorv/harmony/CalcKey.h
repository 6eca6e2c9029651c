// The calculator's project key, a sample map's own key, and the key move that brings a
// loop onto the project key, told in words for the user and the AI writers.
#pragma once

#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/harmony/SampleMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::harmony::calculator {

// The project key. Made by projectKey, so its fields always agree.
struct Key {
    std::int32_t root = 0; // pitch class 0-11
    std::int32_t mode = 0; // calculator mode 0-5
    std::array<std::int32_t, 7> scale {}; // the mode's pitch classes from the root, in degree order
    std::string name; // "A minor", "D harmonic minor"

    friend bool operator==(const Key&, const Key&) = default;
};

// A sample map's own key, from the mode part of its key answer.
struct MapKey {
    std::int32_t tonic = 0;
    std::int32_t mode = 0;
    double p = 0.0; // carried
    std::string name; // carried
};

// A pitch class with its degree word in the project key.
struct PcWord {
    std::int32_t pc = 0;
    std::string word; // "3", "#4", "b6"

    friend bool operator==(const PcWord&, const PcWord&) = default;
};

// A loop moved onto the project key.
struct Move {
    std::int32_t semitones = 0; // -6 to +5
    std::int32_t shared = 0; // how many of the loop's seven notes, moved, lie in the project's scale
    bool homeOnHome = false; // the loop's tonic, moved, is the project's root
    std::vector<PcWord> colour; // moved loop notes outside the project's scale, loop degree order
    std::vector<PcWord> plays; // project notes the moved loop lacks, project degree order
    std::string text;
};

// The key of a root (wrapped into 0-11) in the mode a word names exactly ("major", "minor",
// "dorian", "phrygian", "mixolydian", "harmonic"); none for any other word.
std::optional<Key> projectKey(int root, std::string_view modeWord);

// The degree renderer's scale mode for the key's mode.
int scaleModeOf(const Key& key);

// The key as a stated key estimate: full confidence, taken as fixed by the key finder.
KeyEstimate estimateOf(const Key& key);

// Rendering options for a part that follows the key: stacking and register kept, no
// anticipation, held notes kept through changes except for chords, the key's scale, strict.
RenderOptions followOptions(const Key& key, Role role, RenderOptions options);

// The map's own key; none without a key answer, a tonic, or a known mode word.
std::optional<MapKey> keyOfMap(const SampleMap& map);

// The pitch class's degree word in the key: "1"-"7", else "#n" or "bn" by its neighbours.
std::string degreeWord(int pc, const Key& key);

// The move that brings the map's key onto the key: the same family moves straight onto the
// root; otherwise the move sharing the most notes wins, then the one landing the loop's
// relative key on the root, then the smaller, then the downward one.
Move moveKey(const std::optional<MapKey>& mapKey, const Key& key);

// The strings with the separator between them.
std::string joined(const std::vector<std::string>& parts, const char* separator);

} // namespace jorv::harmony::calculator
