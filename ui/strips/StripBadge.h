// The player badge: a square with the player's number, filled for the focused strip, with an
// optional caption band; the strip's header and the image of a dragged player use it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace theme {

// Paints the badge into `area` and returns the colour its text took.
juce::Colour playerBadge(
    juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, int number, bool filled, const juce::String& caption);

} // namespace theme
