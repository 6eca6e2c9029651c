// Genre sheets' fenced blocks (the head of settings, the example patterns and their fill
// blocks), as the writers' replies and the sheets are read, on any text: every reader
// returns; the head's program genre is one word; and the fills dealt to a band of strips
// (three drums, two kit strips, a bass, a lead and a strip outside the band) are at most as
// many as asked, each with a short upper-case button name and parts inside one bar.
#include "jorv/harmony/Fills.h"
#include "jorv/library/GenreSheet.h"
#include "tests/fuzz/FuzzCheck.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace lib = jorv::library;
    const std::string_view sheet(reinterpret_cast<const char*>(data), size);

    const lib::SheetHead head = lib::sheetHead(sheet);
    require(head.appGenre.find(' ') == std::string::npos, "the program's genre is one word");
    (void)lib::sheetPatterns(sheet);
    (void)lib::sheetForm(sheet);

    const std::array<int, 8> band {0, 2, 5, lib::kBandKit, 11, 14, lib::kOutOfBand, lib::kBandKit};
    const std::array<std::uint8_t, 8> pads {0, 0, 0, 0xFF, 0, 0, 0, 0x0F};
    const auto fills = lib::sheetFills(sheet, band, 3, pads);
    require(fills.size() <= 3, "no more fills than asked");
    for (const lib::FillIdea& fill : fills) {
        require(!fill.name.empty() && fill.name.size() <= 12, "a short button name");
        for (const char c : fill.name)
            require(!(c >= 'a' && c <= 'z'), "an upper-case button name");
        require(fill.any(), "a fill plays");
        for (std::size_t s = 0; s < fill.parts.size(); ++s)
            for (const jorv::Note& n : fill.parts[s]) {
                require(n.start >= 0 && n.start < 4 && n.len > 0 && n.start + n.len <= 4 + 1e-9,
                    "a fill plays inside its bar");
                if (band[s] == lib::kBandKit)
                    require(
                        n.semi >= 0 && n.semi < 8 && (pads[s] & (1u << n.semi)) != 0, "a kit strip plays its own pads");
            }
        require(fill.parts[6].empty(), "a strip outside the band plays no fill");
    }
    return 0;
}
