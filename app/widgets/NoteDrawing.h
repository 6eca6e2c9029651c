// Drawing shared by the note editors: a note's velocity line.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace jorv::ui {

// A bar across the middle of the note `note`, as long as its velocity takes of the note's
// width less two pixels, with a shadow under it; nothing for a note under 3 pixels tall or
// 5 wide.
void drawVelocityLine(juce::Graphics& g, juce::Rectangle<int> note, float velocity, float alpha);

} // namespace jorv::ui
