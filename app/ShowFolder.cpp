/*
 * Checks the folder, then launches the desktop's opener and returns without waiting for it.
 */
#include "app/ShowFolder.h"

namespace jorv::ui {

bool showFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    juce::ChildProcess process;
    return process.start(juce::StringArray {"xdg-open", folder.getFullPathName()}, 0);
}

} // namespace jorv::ui
