// The recent-projects list, "recent-projects.txt" in the support folder: one absolute
// project path a line, newest first (written by the project code, read by the command menu
// and the settings window's Projects page).
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

juce::File recentProjectsFile();

inline constexpr int kRecentProjects = 8;

// The list's lines in order, without lines that hold only white space; empty when the file
// is missing, not a file or unreadable.
juce::StringArray readRecentProjects();

// Whether `path` can stand in the list and be read back as it is: path text (strict UTF-8,
// no NUL) on one line, not blank.
bool isListablePath(const juce::String& path);

// Puts `file`'s full path first in the list: blank lines and earlier copies of the same path
// (compared case-sensitively) go, at most eight lines stay, and the file is replaced whole
// with CR LF line ends and no line end after the last. A failed write is silent and leaves
// the old list; so does a path that is not listable, which the readers could not give back.
void noteRecentProject(const juce::File& file);

} // namespace jorv::ui
