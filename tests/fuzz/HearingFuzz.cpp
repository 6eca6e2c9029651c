// The hearing cache's "jorv-hearing 1" text on any bytes (the master listener and the
// hearing pass read it back from files a crash or another program may have damaged): the
// reader returns; a hearing it accepts has a voicing of 0-2 and at most a million notes; and
// it is written as a text that reads back and, written once more, gives that text again (a
// number beyond what a double holds exactly may move by its last digit at the first writing).
#include "jorv/harmony/Hearing.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace harmony = jorv::harmony;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto hearing = harmony::decode(text);
    if (!hearing)
        return 0;
    require(hearing->voicing >= 0 && hearing->voicing <= 2, "a voicing of 0-2");
    require(hearing->notes.size() <= 1'000'000u, "at most a million notes");
    const auto again = harmony::decode(harmony::encode(*hearing));
    require(again.has_value(), "a written hearing reads back");
    require(again->notes.size() == hearing->notes.size(), "a written hearing keeps its notes");
    const std::string written = harmony::encode(*again);
    const auto third = harmony::decode(written);
    require(third.has_value() && harmony::encode(*third) == written, "a written hearing reads back to the same text");
    return 0;
}
