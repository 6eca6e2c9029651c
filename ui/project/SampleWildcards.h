// The file-chooser wildcards of every audio format the program reads ("*.wav;*.aiff;..."),
// built once.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv {

const juce::String& sampleWildcards();

} // namespace jorv
