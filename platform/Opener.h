// The one way the program hands something to the desktop: "xdg-open" started with an
// argument list (never through a shell, never by a fork: platform/Spawn.h), and only for a
// web link or an existing folder. The update check, share links, the about page and the
// folder buttons all go through it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace jorv::platform {

// An http or https address with a host, no user-info and no white space or quotes.
bool isWebLink(const juce::String& address);

// Opens the link in the user's browser. False when it is not a web link or nothing started.
bool openWebLink(const juce::String& link);

// Shows the folder in the file manager. False when it is not an existing folder or nothing
// started.
bool showFolder(const juce::File& folder);

// Tests capture what would be started: while set, the launcher receives the argument list in
// place of a child process and its answer is returned. Set it back to empty when done.
using Launcher = std::function<bool(const juce::StringArray& arguments)>;
void setLauncherForTests(Launcher launcher);

} // namespace jorv::platform
