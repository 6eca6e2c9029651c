// Test helpers for window placement: a screen in the window manager's terms, and whether a
// window's frame, put around its logical bounds, lies inside the work area in screen pixels.
#pragma once

#include "app/WindowFit.h"

#include <gtest/gtest.h>

namespace jorv::app::test {

// A display in screen pixels, with the window manager's frame (none without one) and a scale.
inline Screen onScreen(ScreenBox workArea, FrameExtents frame = {}, double scale = 1.0)
{
    Screen screen;
    screen.workArea = workArea;
    screen.frame = frame;
    screen.scale = scale;
    return screen;
}

// The frame around `bounds`, in screen pixels, lies inside the screen's work area.
inline ::testing::AssertionResult frameInsideWorkArea(juce::Rectangle<int> bounds, const Screen& screen)
{
    if (!screen.workArea)
        return ::testing::AssertionFailure() << "no work area";
    const double s = screen.scale;
    const auto& a = *screen.workArea;
    const double left = screen.physicalOrigin.x + (bounds.getX() - screen.logicalOrigin.x) * s - screen.frame.left;
    const double top = screen.physicalOrigin.y + (bounds.getY() - screen.logicalOrigin.y) * s - screen.frame.top;
    const double right = left + screen.frame.left + bounds.getWidth() * s + screen.frame.right;
    const double bottom = top + screen.frame.top + bounds.getHeight() * s + screen.frame.bottom;
    if (left >= a.x && top >= a.y && right <= a.x + a.width && bottom <= a.y + a.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << left << "," << top << " to " << right << "," << bottom
                                         << " outside the work area " << a.x << "," << a.y << " " << a.width << "x"
                                         << a.height;
}

} // namespace jorv::app::test
