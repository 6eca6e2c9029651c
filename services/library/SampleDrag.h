// The texts a drag out of the samples browser carries: "jorv-samples" with one path a line,
// "jorv-favorite" with a favourite's name. The texts never leave the program (every drag of
// the browser refuses other windows); the readers are what the drop targets use.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::samplesdrag {

juce::String dragDescription(const juce::StringArray& paths);
// The "jorv-favorite" text of a favourite's name.
juce::String favoriteDescription(const juce::String& name);
// The paths of a "jorv-samples" text; empty for anything else.
juce::StringArray pathsIn(const juce::var& description);
// The name of a "jorv-favorite" text, trimmed; empty for anything else.
juce::String favoriteIn(const juce::var& description);

} // namespace jorv::ui::samplesdrag
