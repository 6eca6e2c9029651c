// What a drag onto the scene grid carries: a saved cell dragged within the grid, a player
// dragged from its strip's badge and a tempo dragged from the master bar. Each payload is a
// small JSON-like object written and read here, so the strips, the master bar, the samples
// browser and the grid all speak it without knowing each other.
//
// A payload is outside data (it may come from another window or another program): the
// readers take an object, or JSON text read through the program's guarded reader, check every
// field's kind and range, and read anything else as no payload.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace jorv::ui::scenedrag {

juce::var sceneDragDescription(int row, int col);
juce::var playerDragDescription(int player, juce::Colour colour);
juce::var bpmDragDescription(double bpm);
bool sceneFromDescription(const juce::var& description, int& row, int& col);
int playerFromDescription(const juce::var& description);
double bpmFromDescription(const juce::var& description);
// The payload's "colour" (a player's), or `fallback` when it has none that fits.
juce::Colour colourFromDescription(const juce::var& description, juce::Colour fallback);

// The payload object of a description: the description itself when it is an object, or the
// object that JSON text holds (read by the guarded reader). Void for anything else.
juce::var payloadObject(const juce::var& description);

} // namespace jorv::ui::scenedrag
