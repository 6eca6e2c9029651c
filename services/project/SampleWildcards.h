// The file-chooser wildcards of every audio format the program reads ("*.wav;*.aiff;..."),
// built once.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv {

const juce::String& sampleWildcards();
// Whether the file's extension, ignoring case, is one of those formats'.
bool isSampleFile(const juce::File& file);

} // namespace jorv
