// The readers of the sample-analysis cache files (sample maps and their reasons, grooves, FX
// shapes), on any bytes: they return (no hang, no over-read, no undefined behaviour); a map
// they accept fits its own sample, and every document they accept is written again as a
// text that reads back and, written once more, gives that text again (a number too large to
// be finite is written as null and then reads as its default, so the first writing may
// differ from the second).
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/harmony/MapDocument.h"
#include "jorv/harmony/TempoReading.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace jorv;
    using fuzz::require;

    if (const auto map = harmony::decodeMap(text)) {
        std::size_t beats = 0;
        for (const harmony::MapBar& bar : map->bars)
            beats += bar.beats.size();
        require(beats <= static_cast<std::size_t>(harmony::kMaxMapBeats), "no more beats than a grid holds");
        for (const harmony::CalcNote& n : map->notes)
            require(n.start + n.length <= map->seconds + 0.01, "every note ends inside the sample");
        fuzz::requireWritesBack(
            *map, harmony::decodeMap, harmony::encodeMap, "a written map reads back to the same text");
    }
    if (const auto why = harmony::noMapWhy(text))
        require(harmony::noMapWhy(harmony::noMapText(*why)) == why, "a reason reads back");
    if (const auto groove = groove::decodeGroove(text))
        fuzz::requireWritesBack(
            *groove, groove::decodeGroove, groove::encodeGroove, "a written groove reads back to the same text");
    if (const auto shape = fx::decodeFx(text))
        fuzz::requireWritesBack(*shape, fx::decodeFx, fx::encodeFx, "a written shape reads back to the same text");
    return 0;
}
