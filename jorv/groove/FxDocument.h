// The "jorv-fxshape" document an FX shape is kept as, and placing an FX sample on a seam
// between two song sections so that its point of impact lands on the new section's one.
#pragma once

#include "jorv/groove/FxShape.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::fx {

// "rise", "fall", "hit", "atmosphere"; "unknown" for any other kind.
const char* kindWord(Kind kind);

std::string encodeFx(const FxShape& shape);
// The shape a "jorv-fxshape" document of version 1 holds; nothing for any other text.
std::optional<FxShape> decodeFx(std::string_view text);

// The largest FX-shape file that is read; a longer one counts as damaged.
inline constexpr std::uintmax_t kMaxFxFileBytes = 64u << 10;

// The shape a cache file holds; none when the file is missing or is no FX-shape document
// (it is then measured again).
std::optional<FxShape> readFxFile(const std::filesystem::path& file);
// Replaces the file whole (through a sibling moved over it).
bool writeFxFile(const std::filesystem::path& file, const FxShape& shape, std::string& error);

// The seam an FX is placed on.
enum class Seam : std::uint8_t { Drop = 0, Section = 1, Breakdown = 2, WayOut = 3 };

struct Placement {
    double startBeat = 0.0; // from the seam, or from the lead's start when inLead
    double lengthBeats = 0.0;
    bool inLead = false; // starts in the section before the seam
    bool fits = true;
    std::string reason;
};

// The sample's length in 4/4 bars at a tempo and playback rate; 0 unless both are above 0.
double barsAt(const FxShape& shape, double bpm, double rate);

// Where the sample goes on the seam, with its reason in a short English text.
Placement placeFx(const FxShape& shape, double bpm, double leadBeats, double sectionBeats, Seam seam, double rate);

} // namespace jorv::fx
