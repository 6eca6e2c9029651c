// The degree grid, in which the AI writers answer pitched parts as roles over the song's
// chords, on any reply text. The first byte picks the chord track (one bar of C major, four
// bars of A minor with a slash chord, a track of no chords), the role and whether stacks are
// read; the rest is the reply. The reader returns; every note starts inside the grid's
// longest length and lasts; a clean part of any length lasts 1, 2, 4 or 8 whole bars; and the part, written
// as a grid, reads back to a part that writes the same grid again.
#include "jorv/harmony/DegreeGrid.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace jorv::harmony;

ChordTrack fuzzTrack(int which)
{
    ChordTrack t;
    if (which == 0) {
        t.length = 4;
        t.spans = {{0, 4, 0, "M", -1}};
        t.key = {0, 0, 1.0f, 1};
    } else if (which == 1) {
        t.length = 16;
        t.spans
            = {{0, 4, 9, "m", -1}, {4, 4, 5, "M7", -1}, {8, 4, 0, "M", 7}, {12, 2, 7, "7", -1}, {14, 2, 4, "sus4", -1}};
        t.key = {9, 1, 0.8f, 3};
    } else if (which == 2) {
        t.length = 8;
        t.spans = {{0, 8, -1, "", -1}};
        t.key = {-1, 1, 0.0f, 0};
    }
    return t; // 3: no track at all
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    if (size == 0)
        return 0;
    const ChordTrack track = fuzzTrack(data[0] & 3);
    const auto role = static_cast<Role>((data[0] >> 2) % 3);
    const bool stack = (data[0] & 0x10) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const DegreePart part = parseDegreeGrid(text, track, role, stack);
    for (const DegreeNote& n : part.notes) {
        require(n.start >= 0 && n.start < 4.0 * kMaxGridBars, "a note starts inside the grid");
        require(n.length > 0 && n.start + n.length <= part.length + 1e-9, "a note lasts, inside the part");
        require(n.velocity > 0 && n.velocity <= 1, "a velocity of the grid's accents");
    }
    if (part.clean && part.length > 0) // an empty text is a clean part of no length
        require(part.length == 4 || part.length == 8 || part.length == 16 || part.length == 32,
            "a clean part lasts 1, 2, 4 or 8 bars");
    if (part.notes.empty())
        return 0;

    const std::string written = formatDegreeGrid(part);
    const DegreePart back = parseDegreeGrid(written, track, role, true);
    require(formatDegreeGrid(back) == written, "a written grid reads back to the same grid");
    return 0;
}
