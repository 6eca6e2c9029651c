// Fills: one bar played once in place of a section's last bar by the strips of the fill
// band, offered on buttons by a short name. The readers shared by the AI writers' fills and
// the fill blocks of the genre sheets.
#pragma once

#include "jorv/state/engine/Pattern.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::library {

struct FillIdea {
    std::string name; // the button name: upper case, at most 12 bytes
    std::array<std::vector<Note>, 8> parts; // per strip slot: its one-bar part, empty when it sits out

    bool any() const;
};

// The instrument a fill lane's word plays (kick, tom, snare, clap, perc, hats, shaker,
// cymbals), -1 for any other word.
int fillLaneInstrument(std::string_view word);

// The button name of a fill: the words after an em dash when there is one, upper-cased, cut
// to 12 bytes at a space (or at a character boundary), without trailing commas and small words.
std::string fillCellName(std::string_view name);

// One bar of a fill lane for a strip's instrument: read as a pitched grid or a drum lane,
// whichever reads well, cleaned as one bar of that instrument and cut to the bar.
std::vector<Note> readFillLane(std::string_view text, int instrument, int tonic);

// A kit strip's fill from named lanes; the pitch holds the pad.
std::vector<Note> readKitFill(const std::vector<std::pair<std::string, std::string>>& lanes);

// Instrument codes of the fill band beside the eighteen instruments.
inline constexpr int kBandKit = -2; // a drum-kit strip of the band
inline constexpr int kOutOfBand = -1;

// Up to `count` drum fills from the sheet's "fill" pattern blocks, their lanes dealt to the
// band's strips by instrument and to its kit strips by pad; blocks that play nothing on the
// band are passed over.
std::vector<FillIdea> sheetFills(std::string_view sheet, const std::array<int, 8>& instruments, int count,
    const std::array<std::uint8_t, 8>& padMasks);

} // namespace jorv::library
