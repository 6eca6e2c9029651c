// Text in UTF-8 bytes (names, paths, messages, words from files and replies) as the
// framework's strings. Strict UTF-8 comes through as it is; a byte that is not part of
// well-formed UTF-8 shows as U+FFFD, so a broken name is still shown whole and never cut
// short or misread.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace jorv::ui {

juce::String fromUtf8(std::string_view text);

} // namespace jorv::ui
