// Finding, reading and replacing the files of the synth-preset, kit and favourite stores.
//
// A store file is named by its cleaned stem, so several files can stand for one name (a
// hand-made "deep kit" beside a saved "DEEP KIT" on a case-sensitive file system). Every
// operation of a store takes them in the same order, the one `named` gives: the canonical
// file (the clean name and the extension) first, then the others by file name. So a save,
// which writes the canonical file, is what the next load reads, and a folder lists the same
// way on every file system.
//
// Names are handled as the bytes the file system holds: a file name that is not UTF-8 is
// listed and read like any other (the name rule keeps only ASCII), and never becomes a
// juce::String.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::storefiles {

// One file of a store folder.
struct Entry {
    std::filesystem::path path;
    std::string name; // the stem, cleaned (empty: the file names nothing)
};

// The path of a folder or file the program named.
std::filesystem::path pathOf(const juce::File& file);

// The regular files (links followed) directly inside `folder` whose names end in
// `extension`, sorted by file name, each with its stem cleaned with `limit`. Empty when the
// folder is missing, is not a folder or cannot be read.
std::vector<Entry> list(const std::filesystem::path& folder, std::string_view extension, int limit);

// The files of `entries` (a listing of `folder`) whose cleaned stem is `name`: the one named
// exactly `name` + `extension` first, then the others in listing order. Empty for an empty
// name.
std::vector<std::filesystem::path> named(const std::vector<Entry>& entries, const std::filesystem::path& folder,
    std::string_view name, std::string_view extension);

// The whole file; none when it is not a regular file, cannot be read or holds more than
// `maxBytes`.
std::optional<std::string> read(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Writes `bytes` as they are to the sibling `target` + ".tmp", then moves it over `target`.
// False when either step failed; the ".tmp" file is then gone and `target` as it was.
bool replace(const std::filesystem::path& target, std::string_view bytes);

// Creates `folder` (and its parents) when it is not a folder yet; false when it still is not.
bool makeFolder(const std::filesystem::path& folder);

// Last modification time in ms since the epoch; 0 when it cannot be read.
std::int64_t modifiedMs(const std::filesystem::path& file);

// The path as a juce::File; an empty one when its bytes are not path text (see
// `outsideFile`) or it is not absolute.
juce::File fileOf(const std::filesystem::path& path);

} // namespace jorv::ui::storefiles
