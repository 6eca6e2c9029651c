// The band groove: every sequenced part of a build locks to one groove, the top loop's
// measured groove when it is sure enough, else a plain groove of the sheet's swing; and the
// one-line text a groove is quoted by in prompts and the log.
#pragma once

#include "jorv/groove/Groove.h"

#include <optional>
#include <string>

namespace jorv::ui::bandgroove {

// A measured groove counts from this confidence on.
inline constexpr double kSureEnough = 0.8;

struct Choice {
    groove::Groove groove;
    std::string reason;
};

Choice choose(const std::optional<groove::Groove>& topLoopGroove, const std::string& topLoopName, int sheetSwing);

// "122 bpm (stated) · swing 8ths 54 16ths 58 · kick · 9 hits a bar · sure 0.87".
std::string line(const groove::Groove& groove);

// The value with `places` (0-9) decimals, rounded half away from zero ("0.80", "122.0",
// "-0.5"); 0 for a value that is not finite.
std::string fixed(double value, int places);

} // namespace jorv::ui::bandgroove
