// The facts of one library sample that mapping needs, and the tempo its library row
// states: built by the hearing pass from the row (mapInfoOf, filedOf in MapSample.h).
#pragma once

#include <cstdint>
#include <string>

namespace jorv::harmony {

struct MapInfo {
    std::string id; // the sample's key in the hearing cache (the caller's)
    std::string name; // the path's text behind its last "/" or "\"
    std::string path; // as the library row holds it
    std::string instrument; // one of the library's eighteen words, or empty
    std::string sampleKind; // "Loop", "OneShot" or empty
    std::int64_t size = 0; // bytes (the caller's)
    std::int64_t mtimeMs = 0; // ms since 1970 (the caller's)
    std::string made; // ISO 8601 (the caller's)

    friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

// The tempo the library row states.
struct FiledBpm {
    double bpm = 0.0; // 0 when the row has none
    std::string source; // the word of the row's bpm source, empty when none

    friend bool operator==(const FiledBpm&, const FiledBpm&) = default;
};

} // namespace jorv::harmony
