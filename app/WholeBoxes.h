// Message boxes keep the size they were laid out at.
//
// The framework takes a window's size from the X server at every configure event. A box
// whose own resize requests are still on their way through the window manager when such an
// event is read takes the server's stale size, and its first paint then asks the server for
// that size again, so it keeps it: under a window manager at desktop scale 2 a box has been
// seen left as a 1x1 dot at the screen's corner, or 50 pixels short in each direction with its
// buttons cut off, taking no clicks. A laid-out box holds every child it shows; one that
// no longer does is laid out again and, when that leaves any of it off its display, centred
// on the display. A box that the window manager keeps refusing is given up on after a few
// tries rather than fought over.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::app {

// Whether a box of `size` (its own coordinates start at 0, 0) leaves part of a shown child
// outside: it was made smaller after its layout. Plain geometry.
bool cutsAChild(juce::Rectangle<int> size, const juce::Array<juce::Rectangle<int>>& shownChildren);

// Lays `box` out again when it cuts a child (see above); whether it did.
bool mendShrunkBox(juce::AlertWindow& box);

// Every message box on the desktop, as `mendShrunkBox`, each at most `kBoxMendTries` times;
// the first mend of a box is logged.
void mendShrunkBoxes();
inline constexpr int kBoxMendTries = 20;

} // namespace jorv::app
