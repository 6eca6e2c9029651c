// The documents a sample map is kept as, one file per sample beside the hearing cache: a
// "jorv-meta" document holding the map, or a "jorv-meta-none" document holding the reason a
// sample that was tried got none. Both are one line of JSON in a fixed member order,
// followed by a line feed, so that equal maps give byte-identical texts.
#pragma once

#include "jorv/harmony/SampleMap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::harmony {

// The "jorv-meta" text of a map.
std::string encodeMap(const SampleMap& map);

// The map a "jorv-meta" document of version 1 holds; nothing for any other text. Members
// are read leniently (a missing or mistyped member reads as its default), but a map that
// does not fit its own sample is refused: a note that ends after the sample's length, or
// more beats (in its tempo or its bars) than that length holds at its tempo, or a length or
// tempo that is not a finite number. Readers then never loop over more than the sample has.
std::optional<SampleMap> decodeMap(std::string_view text);

// The "jorv-meta-none" text of a reason.
std::string noMapText(std::string_view why);
// The reason a "jorv-meta-none" document of version 1 holds; nothing for any other text.
std::optional<std::string> noMapWhy(std::string_view text);

// The largest map file that is read; a longer one counts as damaged.
inline constexpr std::uintmax_t kMaxMapFileBytes = 16u << 20;

// What a sample's map file holds. `missing` also stands for a file that is neither kind of
// document (damaged, cut short, from another program): the sample is then mapped again.
struct MapFile {
    enum class State { missing, map, none };
    State state = State::missing;
    std::optional<SampleMap> map; // for `map`
    std::string why; // for `none`
};

MapFile readMapFile(const std::filesystem::path& file);

// Replace the file whole (through a sibling moved over it); false with a short reason when
// it cannot be written, the old file then left as it was.
bool writeMapFile(const std::filesystem::path& file, const SampleMap& map, std::string& error);
bool writeNoMapFile(const std::filesystem::path& file, std::string_view why, std::string& error);

} // namespace jorv::harmony
