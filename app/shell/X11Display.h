// The X display as the program needs it before JUCE starts. Kept apart from every JUCE
// header: Xlib's macros (None, Bool, Status ...) clash with JUCE's names.
#pragma once

#include <string>

namespace jorv::app {

// Opens the display named by DISPLAY and makes sure the window-manager atoms exist (a bare
// X server has none until a window manager makes them, and a window made then cannot
// advertise that it takes close requests). The connection stays open for the life of the
// process, so the server keeps the atoms. False, with the reason, when there is no display.
bool prepareDisplay(std::string& why);

} // namespace jorv::app
