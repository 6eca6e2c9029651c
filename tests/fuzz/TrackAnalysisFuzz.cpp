// The song analysis cache's "jorv-track" text on any bytes (a cache file a crash or another
// program may have damaged): the reader returns; a record it accepts is written as a text
// that reads back and, written once more, gives that text again (numbers are kept to six
// decimals, so the first writing may round what was read).
#include "jorv/track/TrackAnalysis.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace track = jorv::track;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto analysis = track::decodeTrack(text);
    if (!analysis)
        return 0;
    const track::TrackAnalysis again = jorv::fuzz::requireWritesBack(
        *analysis, track::decodeTrack, track::encodeTrack, "a written record reads back");
    require(again.bars.size() == analysis->bars.size() && again.parts.size() == analysis->parts.size()
            && again.cues.size() == analysis->cues.size(),
        "a written record keeps its bars, parts and cues");
    return 0;
}
