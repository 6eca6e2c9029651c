// The seed writer's parts: each writes the starting inputs of some targets with the
// program's own writers, one file per input in <folder>/<target>/.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

namespace jorv::fuzz {

// Writes <folder>/<target>/<name>, byte for byte.
void seed(const juce::File& folder, const char* target, const char* name, std::string_view bytes);
// The text as UTF-8.
inline void seedText(const juce::File& folder, const char* target, const char* name, const juce::String& text)
{
    seed(folder, target, name, std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// The library's files, the analysis texts, patches, plans, the grids, chord tokens, sheets
// and forms the AI writers answer in.
void writeTextSeeds(const juce::File& folder);
// Files of the support folder the program writes itself ("ai.json", the recent projects),
// the chat services' answers and sound files of every format the decoder reads.
void writeFileSeeds(const juce::File& folder);
// Files of the synth-preset, kit and favourite stores, each behind a line naming it.
void writeStoreSeeds(const juce::File& folder);

} // namespace jorv::fuzz
