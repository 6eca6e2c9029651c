// The shape of an arpeggio the program writes itself over the song's chords.
#pragma once

#include <array>
#include <cstdint>

namespace jorv::harmony::arp {

// Defaults are those a shape line without keys reads as.
struct Shape {
    std::uint8_t rate = 1; // 0 eighths, 1 sixteenths, 2 sixteenth triplets
    std::uint8_t order = 0; // 0 up, 1 down, 2 up and down, 3 the custom `steps`
    std::array<std::int8_t, 16> steps {}; // custom order as chord-tone indices; negative = rest
    std::int32_t stepCount = 0; // how many of `steps` are used (at most 16)
    std::int32_t octaves = 1; // octave span, used as 1 to 3
    float gate = 0.5f; // note length as a share of the step, used as 0.05 to 1
    float colour = 0.0f; // twice the chance an off-beat chord tone becomes a colour note
    float passing = 0.25f; // chance an off-beat chord tone becomes a passing note
    bool broken = false; // a broken chord rather than a synth arp
    std::int32_t bars = 1; // length in bars (1, 2, 4 or 8 once made legal)
    std::uint64_t seed = 0; // seeds the shape's random numbers

    friend bool operator==(const Shape&, const Shape&) = default;
};

} // namespace jorv::harmony::arp
