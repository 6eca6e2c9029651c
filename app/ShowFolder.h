// Shows a folder in the desktop's file manager: "xdg-open" started with an argument list,
// never through a shell, and only for a path that is an existing folder.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

// False when the path is not an existing folder or nothing could be started.
bool showFolder(const juce::File& folder);

} // namespace jorv::ui
