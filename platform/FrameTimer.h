// The pace of a window's frames.
//
// The framework ticks each window's frames (its repaints and frame listeners) on a timer of
// its own at the display's refresh rate, and offers no way to change it. The framework's
// interface module is compiled here through platform/juce/GuiBasicsModule.cpp, which adds
// these functions.
#pragma once

namespace juce {
class Component;
}

namespace jorv::platform {

// Ticks the frames of `window`'s native window `hz` times a second (nothing changes when
// they already run so), for 0 restarts them at the display's own rate, as the framework sets
// them up, and for less than 0 stops them until the next call (or until the framework sets
// them up anew). False for a window with no native window of the kind the framework makes on
// this system. Message thread.
bool setFrameRate(juce::Component& window, int hz);

// How many listeners `window`'s frames have (0 for a window with no native window). Message
// thread.
int frameListenerCount(juce::Component& window);

} // namespace jorv::platform
