/*
 * Draws a filled or outlined badge, then the optional caption, then the number in whatever height
 * the caption left.
 */
#include "ui/strips/StripBadge.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>

namespace theme {

juce::Colour playerBadge(
    juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, int number, bool filled, const juce::String& caption)
{
    juce::Colour labelColour = colour;
    if (filled) {
        g.setColour(colour);
        g.fillRect(area);
        labelColour = theme::onAccent;
    } else {
        g.setColour(colour);
        g.drawRect(area, 1);
    }
    // The side is the area's height, so in a wider area the number stays at the left while the
    // caption spans the full width.
    juce::Rectangle<int> square(area.getX(), area.getY(), area.getHeight(), area.getHeight());
    if (caption.isNotEmpty()) {
        // At height 40 the band takes 10 pixels and leaves 30 for the number; at height 8 it takes
        // 6 and leaves 2.
        const int band = std::min(area.getHeight() - 2, 10);
        g.setColour(labelColour);
        g.setFont(theme::mono(8.0f, true));
        g.drawText(caption, area.getX(), area.getBottom() - band, area.getWidth(), band, juce::Justification::centred,
            true);
        square = square.withTrimmedBottom(band);
    }
    g.setColour(labelColour);
    g.setFont(theme::font(18.0f, true));
    g.drawText(juce::String(number), square, juce::Justification::centred, true);
    return labelColour;
}

} // namespace theme
