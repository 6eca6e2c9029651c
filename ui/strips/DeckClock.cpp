/*
 * Splits the component into two cells with a one-pixel divider and draws a small label over a
 * larger value in each, from texts the owner stores before repainting.
 */
#include "ui/strips/DeckClock.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>

namespace jorv::ui {

DeckClock::DeckClock() = default;
DeckClock::~DeckClock() = default;

DeckClock::Cells DeckClock::cellsFor(int width, int height)
{
    // A one-pixel margin stays free all round. At 100 by 28 the left cell covers x 1 to 49, the
    // divider is at 50 and the right cell covers 51 to 98.
    const int w = std::max(width - 2, 0), h = std::max(height - 2, 0);
    const int half = w / 2;
    return {{1, 1, half, h}, {half + 2, 1, std::max(w - half - 1, 0), h}, half + 1};
}

void DeckClock::cell(
    juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, const juce::String& value, juce::Colour c)
{
    // Rows are placed from the component's top, not the area's y. A cell 26 high has pad 1: label
    // at 2, value at 12 with 13 pixels.
    const int pad = area.getHeight() >= 30 ? 3 : 1;
    g.setColour(theme::dim2);
    theme::drawTextLine(g, theme::mono(8, true), label, {area.getX(), pad + 1, area.getWidth(), 10},
        juce::Justification::centred);
    g.setColour(c);
    theme::drawTextLine(g, theme::mono(13, false), value,
        {area.getX(), pad + 11, area.getWidth(), std::max(area.getHeight() - 2 * pad, 11) - 11},
        juce::Justification::centred);
}

void DeckClock::paint(juce::Graphics& g)
{
    const Cells c = cellsFor(getWidth(), getHeight());
    g.setColour(theme::borderStrong);
    g.fillRect(c.dividerX, 1, 1, c.left.getHeight());
    cell(g, c.left, "BAR", barText, theme::text);
    cell(g, c.right, "LEFT", leftText, warn ? theme::red : theme::text);
}

} // namespace jorv::ui
