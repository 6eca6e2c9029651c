// What kind of file a path names, for paths that come from outside the program (project
// files, sample paths inside a project): only a regular file is opened, so a FIFO or a device
// named "x.wav" can never make the interface wait.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

// True when the path (after following links) names a regular file.
bool isRegularFile(const juce::File& file);

} // namespace jorv::ui
