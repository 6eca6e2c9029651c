/*
 * Fills the numbered flag box over a slightly larger backing, and builds the cue point triangle as
 * a path that the caller fills or strokes.
 */
#include "ui/strips/DeckDrawing.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui::deck {

void paintFlag(juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int number)
{
    // Painted first, so only its one-pixel rim stays visible around the flag.
    g.setColour(theme::panelHi);
    g.fillRect(r.expanded(1));
    g.setColour(c);
    g.fillRect(r);
    g.setColour(theme::onAccent);
    g.setFont(theme::mono(8.0f, true));
    g.drawText(juce::String(number), r, juce::Justification::centred, false);
}

juce::Path cuePointTriangle(int x, int bottom, float base, float height)
{
    juce::Path p;
    const float cx = x + 0.5f, y = static_cast<float>(bottom);
    p.addTriangle(cx - base / 2.0f, y, cx + base / 2.0f, y, cx, y - height);
    return p;
}

} // namespace jorv::ui::deck
