// Repaints of parts that move many times a second (playheads, meter columns), kept to the
// pixels that can be seen.
//
// Neighbouring panels may overlap by a pixel or so, the later one drawn over the earlier. A
// repaint of a moving part that reaches under an opaque later neighbour makes that neighbour
// (and every child of it there) paint those pixels again, unchanged, on every frame.
// `repaintUncovered` leaves out what opaque later siblings of the component or of any of its
// ancestors cover. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

// The part of `area` (in `c`'s coordinates, clipped to its bounds and to its ancestors')
// that no visible, opaque, untransformed later sibling of `c` or of an ancestor covers; all
// of it when `c` or an ancestor is transformed (the covered part is then not worked out).
juce::RectangleList<int> uncoveredArea(const juce::Component& c, juce::Rectangle<int> area);

// Repaints `uncoveredArea(c, area)`.
void repaintUncovered(juce::Component& c, juce::Rectangle<int> area);

} // namespace jorv::ui
