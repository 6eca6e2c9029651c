// The six kinds of song section, numbered as every song plan and song text stores them.
#pragma once

#include <cstdint>

namespace jorv::library {

// Stored as a plain int wherever a section travels (song steps keep -1 for "no section").
enum class SectionType : std::int32_t {
    none = -1,
    intro = 0,
    verse = 1,
    buildUp = 2,
    chorus = 3,
    postChorus = 4,
    bridge = 5,
};

// Number of real section types (intro … bridge), for tables indexed by type.
inline constexpr int kSectionTypeCount = 6;

} // namespace jorv::library
