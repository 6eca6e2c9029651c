// The cue that marks a drop target while something is dragged over it (the samples browser,
// a player strip).
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace jorv::ui {

// Marks an area as a drop target: a tinted box with an outline, a title plate and, when the
// area is tall enough, a hint plate.
void paintDropCue(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const juce::String& title,
    const juce::String& hint);

} // namespace jorv::ui
