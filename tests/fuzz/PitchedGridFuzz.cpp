// The grids the AI writers answer sequenced parts in, on any reply text: the pitched grid
// (with and without chord tokens), the drum lane, a drum-kit strip's named lanes (one
// "name: steps" lane a line) and the fill lanes read for each instrument. Every reader
// returns; every note starts at a step and lasts at least one; a part read as well-formed
// lasts 1, 2, 4 or 8 whole bars (or none, for a text of no steps); and a fill lane gives one bar of notes.
#include "jorv/harmony/Fills.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/Instruments.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using jorv::fuzz::require;
using namespace jorv::library;

void fuzzCheckPart(const RawPart& part)
{
    for (const RawNote& n : part.notes) {
        require(n.start >= 0 && std::fmod(n.start, 0.25) == 0, "a note starts at a step");
        require(n.length >= 0.25, "a note lasts at least a step");
        require(n.velocity > 0 && n.velocity <= 1, "a velocity of the grid's accents");
    }
    if (part.ok && part.bars > 0) // a text of no steps reads as a well-formed part of none
        require(part.bars == 1 || part.bars == 2 || part.bars == 4 || part.bars == 8,
            "a good part lasts 1, 2, 4 or 8 bars");
}

void fuzzCheckBar(const std::vector<jorv::Note>& notes)
{
    for (const jorv::Note& n : notes)
        require(n.start >= 0 && n.start < 4 && n.len > 0 && n.start + n.len <= 4 + 1e-9, "a fill plays inside its bar");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzCheckPart(parsePitchedGrid(text, true));
    fuzzCheckPart(parsePitchedGrid(text, false));
    fuzzCheckPart(parseDrumLane(text));

    // The text as a kit strip's lanes: "name: steps" a line.
    std::vector<std::pair<std::string, std::string>> lanes;
    std::size_t start = 0;
    while (start < text.size() && lanes.size() < 64) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            lanes.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        start = end + 1;
    }
    const KitLanes kit = readKitLanes(lanes);
    for (const auto& pad : kit.pads)
        for (const RawNote& n : pad)
            require(n.start >= 0 && n.length >= 0.25, "a kit note starts at a step and lasts");
    const std::vector<jorv::Note> kitFill = readKitFill(lanes);
    fuzzCheckBar(kitFill);
    for (const jorv::Note& n : kitFill)
        require(n.semi >= 0 && n.semi < 8, "a kit fill's note names a pad");

    if (size <= 4096) // every instrument reads the lane; longer texts only cost time
        for (int instrument = 0; instrument < kInstrumentCount; ++instrument)
            fuzzCheckBar(readFillLane(text, instrument, instrument % 12));
    return 0;
}
