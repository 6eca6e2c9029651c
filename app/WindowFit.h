// Where the program's windows go on the screen: every window, frame and title bar included,
// inside the work area of the display it opens on, at any desktop scale, and never made to
// need more room than that work area has. The geometry is plain functions of a `Screen`; the
// shell, which can ask the window manager, installs the measure that fills one in
// (`setScreenMeasure`), so windows opened anywhere in the interface are placed alike.
//
// Message thread only.
#pragma once

#include "app/ScreenBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace jorv::app {

// What a window is placed on: the work area the window manager leaves free of panels (the
// whole display without one), the frame it puts around windows, and the display's scale.
// The work area and the frame are in screen pixels; a window's bounds are logical (screen
// pixels divided by the scale), counted from the display's logical origin.
struct Screen {
    std::optional<ScreenBox> workArea; // none without a display
    FrameExtents frame; // all 0 without a window manager: the window's inside is its frame
    double scale = 1.0;
    juce::Point<int> physicalOrigin; // the display's top-left corner in screen pixels
    juce::Point<int> logicalOrigin; // the same corner in logical pixels
};

// The room a window's inside has on the screen: the work area in logical pixels (rounded
// inwards) less the frame (each edge rounded up). None without a work area.
std::optional<juce::Rectangle<int>> insideRoom(const Screen& screen);

// The bounds moved and, when they must, shrunk so that the window and its frame lie in the
// work area: the size is cut to the room, then the window is moved the least distance that
// brings it inside. Unchanged without a work area.
juce::Rectangle<int> fitInside(juce::Rectangle<int> bounds, const Screen& screen);

// A designed minimum size cut to the room, so that the window can always be made to fit.
// Unchanged without a work area.
juce::Point<int> minimumInside(juce::Point<int> minimum, const Screen& screen);

// Where a window of a designed size and minimum goes: centred in the room, its size cut to
// the room, its minimum cut as `minimumInside` does. Without a work area: the designed size
// at 0, 0.
struct WindowFit {
    juce::Rectangle<int> bounds;
    int minWidth = 0;
    int minHeight = 0;

    bool operator==(const WindowFit&) const = default;
};
WindowFit centredFit(juce::Point<int> size, juce::Point<int> minimum, const Screen& screen);

// The display as the framework sees it, with no frame and its whole area as the work area.
Screen frameworkScreen(const juce::Displays::Display& display);

// What measures the screen for a window about to be placed near `near` (logical bounds; an
// empty rectangle for the primary display). Without one installed, `frameworkScreen` of the
// display there.
using ScreenMeasure = std::function<Screen(juce::Rectangle<int> near)>;
void setScreenMeasure(ScreenMeasure measure);
// The screen near `near`, by the installed measure; an empty Screen without a display.
Screen screenNear(juce::Rectangle<int> near);

// Gives a top-level window its designed size and limits, brought inside the screen it opens
// on (`screenNear`), centred there. Without a work area only the size and limits are set.
void placeCentred(
    juce::ResizableWindow& window, juce::Point<int> size, juce::Point<int> minimum, juce::Point<int> maximum);

// Brings a shown window back inside `screen`: its minimum cut to the room and its bounds
// moved (and, when they must, shrunk) inside. True when anything changed.
bool refit(juce::ResizableWindow& window, const Screen& screen);

} // namespace jorv::app
