// The hearted samples' file, "sample-hearts.txt" in the support folder: one full path a line,
// UTF-8 without a byte-order mark, every line ended by CR LF (the last one too), in code-point
// order; an empty file when nothing is hearted. Reading takes LF, CR LF or lone CR, trims each
// line and keeps each path once.
#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace jorv::ui::hearts {

inline constexpr const char* kFileName = "sample-hearts.txt";

// The paths of a hearts text.
std::set<juce::String> parse(const juce::String& text);
// The file's paths; none when it is missing or unreadable.
std::set<juce::String> read(const juce::File& file);
// Replaces the file whole (creating its folder); false when it could not be written, in which
// case the previous file is left as it was.
bool write(const juce::File& file, const std::set<juce::String>& paths);

} // namespace jorv::ui::hearts
