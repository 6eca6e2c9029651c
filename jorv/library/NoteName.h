// Note names as briefs, file names and the AI write them.
#pragma once

#include <string_view>

namespace jorv::library {

// The pitch class 0-11 of a note name, or -1: a letter A-G in either case, optionally
// followed by "b" (a semitone down) or "#" (a semitone up); characters after the second are
// not looked at, and any other second character makes it no note name.
int semitoneOf(std::string_view name);

} // namespace jorv::library
