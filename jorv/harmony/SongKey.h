// A song's key as the song analysis reads it. It lives with the harmony code, below the
// deck and the analysis, because harmony answers questions about it (where a deck moved by
// some semitones lands the project key) without knowing anything else of a song.
#pragma once

#include <cstdint>

namespace jorv::track {

struct SongKey {
    std::int32_t tonic = -1; // pitch class 0 = C ... 11 = B; -1 = no key
    bool minor = false;
    float confidence = 0.0f;

    friend bool operator==(const SongKey&, const SongKey&) = default;
};

} // namespace jorv::track
