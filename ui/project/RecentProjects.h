// The recent-projects list, "recent-projects.txt" in the support folder: one absolute
// project path a line, newest first (written by the project code, read by the command menu
// and the settings window's Projects page).
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

juce::File recentProjectsFile();

// The list's lines in order, without lines that hold only white space; empty when the file
// is missing, not a file or unreadable.
juce::StringArray readRecentProjects();

} // namespace jorv::ui
