// The widgets whose outermost pixel ring is not theirs to take: a press on it falls through
// to whatever lies below (a neighbour's edge, the strip behind).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

inline bool insideInset(const juce::Component& c, int x, int y)
{
    return x >= 1 && x <= c.getWidth() - 2 && y >= 1 && y <= c.getHeight() - 2;
}

} // namespace jorv::ui
