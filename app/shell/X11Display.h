// The X display as the program needs it before JUCE starts, and what the program asks the
// window manager about its windows: the work area it leaves free of panels, the frame it puts
// around a window, and which window a dialog belongs to. Kept apart from every JUCE header:
// Xlib's macros (None, Bool, Status ...) clash with JUCE's names. Windows are named by their
// X ids (a JUCE peer's native handle); every size is in the screen's own pixels.
#pragma once

#include "app/ScreenBox.h"
#include "app/shell/WindowSight.h"

#include <optional>
#include <string>

namespace jorv::app {

// Opens the display named by DISPLAY and makes sure the window-manager atoms exist (a bare
// X server has none until a window manager makes them, and a window made then cannot
// advertise that it takes close requests). The connection stays open for the life of the
// process, so the server keeps the atoms. False, with the reason, when there is no display.
bool prepareDisplay(std::string& why);

// The functions below use the connection prepareDisplay opened; without it they report
// nothing (no window manager, no work area, no frame) and change nothing.

// A window manager runs: one names itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRuns();
// The work area of the current desktop (_NET_WORKAREA): the screen without the panels and
// docks the window manager keeps clear; none when no window manager publishes one.
std::optional<ScreenBox> workArea();
// Asks the window manager to say, before the window is mapped, what frame it will give it
// (_NET_REQUEST_FRAME_EXTENTS); awaitFrameExtents collects the answer.
void requestFrameExtents(unsigned long window);
// Waits up to `waitMs` for the window's frame extents to be known: the frame, or none when
// no window manager runs or it did not answer in time.
std::optional<FrameExtents> awaitFrameExtents(unsigned long window, int waitMs);
// The frame the window manager has put, or will put, around the window (_NET_FRAME_EXTENTS);
// none while it has said nothing.
std::optional<FrameExtents> frameExtents(unsigned long window);
// The window's inside (its client area) on the screen: position on the root window and size.
std::optional<ScreenBox> clientBox(unsigned long window);
// The window is mapped and viewable.
bool isViewable(unsigned long window);
// Marks `window` as a dialog of `owner` (WM_TRANSIENT_FOR): the window manager keeps it above
// its owner.
void setTransientFor(unsigned long window, unsigned long owner);
// Raises the window above its siblings (a window manager may stack it as its rules say).
void raiseWindow(unsigned long window);

// Starts watching the window's sight on the kept connection (its map, visibility, property
// changes and exposures) and returns the sight as it is now; none without a connection or
// window.
std::optional<WindowSight> watchSight(unsigned long window);
// The kept connection's socket, readable when the server has sent something; -1 without one.
int keptConnectionSocket();
// Applies the sight events of the watched window that have come in (reading the socket
// without waiting). True when `sight` changed. `exposed` is set when the server asked for a
// part of the window to be drawn again (its framework's connection hears the same).
bool takeSightEvents(unsigned long window, WindowSight& sight, bool& exposed);

} // namespace jorv::app
