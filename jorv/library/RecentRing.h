// The samples most recently served into strips, so that the pickers can avoid handing the
// same ones out build after build.
#pragma once

#include "jorv/library/SampleTags.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

namespace jorv::library {

inline constexpr std::size_t kRecentCapacity = 240;

struct RecentRing {
    std::deque<std::string> paths; // oldest at the front

    // Remembers the path as the newest; empty paths are ignored.
    void record(std::string_view path);
    // The text of "samples-served.txt": one path a line, oldest first.
    std::string toText() const;
    static RecentRing fromText(std::string_view text);
    bool operator==(const RecentRing&) const = default;
};

// 1 for a remembered row, 0 otherwise or without a ring.
float recencyPenalty(const SampleTags& row, const RecentRing* ring);

// "samples-served.txt": an empty ring deletes the file; a missing file reads as empty.
bool saveRecentRing(const RecentRing& ring, const std::filesystem::path& file, std::string& error);
RecentRing loadRecentRing(const std::filesystem::path& file);

} // namespace jorv::library
