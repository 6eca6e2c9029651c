// What kind of file a path names, for paths that come from outside the program (project
// files, sample paths inside a project): only a regular file is opened, so a FIFO or a device
// named "x.wav" can never make the interface wait.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace jorv::ui {

// True when the path (after following links) names a regular file.
bool isRegularFile(const juce::File& file);

// The file a path from outside the program names (a library row, a sample of a project, a
// scene or an option): only an absolute path whose bytes are path text (UTF-8 without NUL,
// jorv/library/TextLines.h) names one. Any other byte the framework's text would read as
// another character, a blank or the end of the text among them, and another file would
// open; such a path names nothing, and the caller leaves it out.
std::optional<juce::File> outsideFile(std::string_view path);

// A path's bytes for a log line: the text itself when it is path text, otherwise each byte
// that is not as U+FFFD, so that the line is whole and shows where the bad bytes are.
juce::String pathForLog(std::string_view path);

} // namespace jorv::ui
