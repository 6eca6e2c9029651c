// Sorting library rows by one column, with rows that show nothing in it kept at the bottom.
#pragma once

#include "jorv/library/SampleTags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jorv::library {

// Values 1-7 are the library table's column ids.
enum class SortKey : std::int32_t {
    None = 0,
    Name = 1,
    Instrument = 2,
    Kind = 3,
    Bpm = 4,
    Key = 5,
    Genre = 6,
    Style = 7,
};

// The text after the last "/" or "\\"; the whole path when it has neither.
std::string fileName(const std::string& path);
// Stable: equal rows keep their order; empty values go last in both directions.
void sortRows(std::vector<SampleTags>& rows, SortKey key, bool forwards);

} // namespace jorv::library
