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
    const auto hearing = harmony::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!hearing)
        return 0;
    require(hearing->voicing >= 0 && hearing->voicing <= 2, "a voicing of 0-2");
    require(hearing->notes.size() <= 1'000'000u, "at most a million notes");
    const harmony::Hearing again = jorv::fuzz::requireWritesBack(
        *hearing, [](std::string_view t) { return harmony::decode(t); },
        [](const harmony::Hearing& h) { return harmony::encode(h); }, "a written hearing reads back to the same text");
    require(again.notes.size() == hearing->notes.size(), "a written hearing keeps its notes");
    return 0;
}
