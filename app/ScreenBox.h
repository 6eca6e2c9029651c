// Rectangles in the screen's own pixels as the window manager reports them: the frame it
// puts around a window and a box on the screen. Free of JUCE and Xlib headers, so that both
// the X layer and the window placement can use them.
#pragma once

namespace jorv::app {

// The window manager's frame around a window: its title bar and edges, in screen pixels.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const FrameExtents&) const = default;
};

// A rectangle on the screen, in screen pixels.
struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenBox&) const = default;
};

} // namespace jorv::app
