// The "jorv-groove" document: one line of JSON in a fixed member order with no options, so
// that equal grooves give byte-identical texts (a project's band groove is matched to its
// loop by comparing them).
#pragma once

#include "jorv/groove/Groove.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::groove {

std::string encodeGroove(const Groove& groove);

// The groove a "jorv-groove" document of version 1 holds, with 16 offsets, accents and hits
// and 3 band densities; nothing for any other text. The offsets come back held in their
// beats.
std::optional<Groove> decodeGroove(std::string_view text);

// The largest groove file that is read; a longer one counts as damaged.
inline constexpr std::uintmax_t kMaxGrooveFileBytes = 1u << 20;

// The groove a cache file holds; none when the file is missing or is no groove document (it
// is then measured again).
std::optional<Groove> readGrooveFile(const std::filesystem::path& file);
// Replaces the file whole (through a sibling moved over it).
bool writeGrooveFile(const std::filesystem::path& file, const Groove& groove, std::string& error);

namespace detail {

// The parts joined by ","; empty for no parts.
std::string joined(const std::vector<std::string>& parts);

} // namespace detail

} // namespace jorv::groove
