// The readers of the sample-analysis cache files (sample maps and their reasons, grooves, FX
// shapes), on any bytes: they return (no hang, no over-read, no undefined behaviour); a map
// they accept fits its own sample, and every document they accept is written again as a
// text that reads back to the same text.
#include "jorv/groove/FxDocument.h"
#include "jorv/groove/GrooveDocument.h"
#include "jorv/harmony/MapDocument.h"
#include "jorv/harmony/TempoReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace jorv;

    if (const auto map = harmony::decodeMap(text)) {
        std::size_t beats = 0;
        for (const harmony::MapBar& bar : map->bars)
            beats += bar.beats.size();
        require(beats <= static_cast<std::size_t>(harmony::kMaxMapBeats), "no more beats than a grid holds");
        for (const harmony::CalcNote& n : map->notes)
            require(n.start + n.length <= map->seconds + 0.01, "every note ends inside the sample");
        const std::string written = harmony::encodeMap(*map);
        const auto again = harmony::decodeMap(written);
        require(again.has_value(), "a written map reads back");
        require(harmony::encodeMap(*again) == written, "a written map reads back to the same text");
    }
    if (const auto why = harmony::noMapWhy(text))
        require(harmony::noMapWhy(harmony::noMapText(*why)) == why, "a reason reads back");
    if (const auto groove = groove::decodeGroove(text)) {
        const std::string written = groove::encodeGroove(*groove);
        const auto again = groove::decodeGroove(written);
        require(again.has_value(), "a written groove reads back");
        require(groove::encodeGroove(*again) == written, "a written groove reads back to the same text");
    }
    if (const auto shape = fx::decodeFx(text)) {
        const std::string written = fx::encodeFx(*shape);
        const auto again = fx::decodeFx(written);
        require(again.has_value() && fx::encodeFx(*again) == written, "a written shape reads back to the same text");
    }
    return 0;
}
