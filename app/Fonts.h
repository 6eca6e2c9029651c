// The two typefaces of the interface, and caches of measured widths and laid-out lines.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace theme {

// The monospaced face most widgets use; one font per quarter-point size and weight, kept
// for the life of the program.
const juce::Font& mono(float size, bool bold);
// The same for the default sans-serif face.
const juce::Font& font(float size, bool bold);

// Width of `text` in `font`, measured once per (text, font).
float textWidthF(const juce::Font& font, const juce::String& text);
// `text` as one line fitted into `area` (cut with an ellipsis when too wide); valid until the
// next call.
const juce::GlyphArrangement& textLine(
    const juce::Font& font, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification);

// Draws `text` with textLine in the graphics' current colour; nothing when the clip does not
// reach the line.
void drawTextLine(juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
    juce::Justification justification);

namespace detail {
// The monospaced typeface's name on this system.
extern const char* const kMonoFace;
// How many texts the width cache and how many keys the line cache hold (for tests).
int widthCacheTexts();
int lineCacheKeys();
// How many measured widths are stored for one text.
int widthCacheEntries(const juce::String& text);
} // namespace detail

} // namespace theme
