// The main window's arrival on the screen. Before it is shown, `measureScreen` says what it
// is placed on (the primary display's work area, its scale and the window manager's frame);
// once it is shown, `StartupWindows` waits (bounded) until the window manager has mapped it
// and framed it, moves it back inside the work area if its frame landed outside, and then
// brings every window opened while the program started (the settings window a start-up hook
// opened, a message box such as "Could not open") above it, the box that waits for an answer
// last so that it has the keyboard focus. Message boxes are marked as dialogs of the main
// window, so the window manager keeps them above it. For a few seconds more it keeps the
// frame inside: at a desktop scale of 2 the framework's frame size is rounded to whole
// logical pixels, and a resize request it sends again after the window's first paint can
// land the frame a pixel or two off, past the work area's edge.
#pragma once

#include "app/shell/Startup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace jorv::app {

// The X id of a component's window, 0 when it is not on the desktop.
unsigned long windowId(const juce::Component& component);

// The display a window near `near` (logical bounds; empty: the primary display) is placed on,
// with the given frame (none: no frame) and the window manager's work area there. Without a
// window manager the work area is the whole display.
Screen measureScreen(std::optional<FrameExtents> frame, juce::Rectangle<int> near = {});

class StartupWindows final : private juce::Timer {
public:
    // Starts watching `main`, which has just been shown; `placed` is where it was put.
    StartupWindows(juce::ResizableWindow& main, WindowPlacement placed);
    ~StartupWindows() override;

    StartupWindows(const StartupWindows&) = delete;
    StartupWindows& operator=(const StartupWindows&) = delete;

private:
    void timerCallback() override;
    // The main window's frame lies inside the work area, or has been moved there; false
    // while a move is on its way. `sayInside`: log where the frame is when it is inside.
    bool frameFits(bool sayInside = true);
    void bringUpTheOthers();

    juce::ResizableWindow& main;
    WindowPlacement placed;
    int ticksLeft;
    int settleTicksLeft = 0; // after the others came up: the frame is kept inside
};

} // namespace jorv::app
