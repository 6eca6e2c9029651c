/*
 * Paints one saved player and turns mouse events into two callbacks, remove and drag. The
 * rightmost 18 px take the remove click, and the rest of the row starts a drag. A press clears
 * `dragging`, a drag sets it and the release reads it, so one gesture cannot both drag and remove.
 * `mode` picks the tag and colour; a number outside 0 to 4 is painted with neither.
 */
#include "ui/library/FavoriteRow.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace favoriterow {

constexpr int kCrossZone = 18;

const char* modeTag(int mode)
{
    static const char* const kTags[] = {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};
    return mode >= 0 && mode <= 4 ? kTags[mode] : "";
}

juce::Colour modeColour(int mode)
{
    switch (mode) {
    case 0: return theme::synthOsc;
    case 1: return theme::synthAmp;
    case 2: return theme::engineSlice;
    case 3: return theme::amber;
    default: return theme::synthFilter;
    }
}

} // namespace favoriterow

using namespace favoriterow;

FavoriteRow::FavoriteRow() = default;
FavoriteRow::~FavoriteRow() = default;

void FavoriteRow::mouseMove(const juce::MouseEvent& e)
{
    const bool over = e.x >= getWidth() - kCrossZone;
    if (over != overCross) {
        overCross = over;
        repaint();
    }
}

void FavoriteRow::mouseExit(const juce::MouseEvent&)
{
    if (overCross) {
        overCross = false;
        repaint();
    }
}

void FavoriteRow::mouseDown(const juce::MouseEvent&) { dragging = false; }

void FavoriteRow::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging || e.x >= getWidth() - kCrossZone)
        return;
    // The distance is rounded first, so 4.5 px counts as 5 and starts the drag, while 4.4 does
    // not.
    if (std::lround(e.position.getDistanceFrom(e.mouseDownPosition)) < 5)
        return;
    dragging = true;
    if (onDragStart)
        onDragStart(e);
}

void FavoriteRow::mouseUp(const juce::MouseEvent& e)
{
    // Only a click that did not move at all removes: a shaky press never deletes a favourite.
    if (dragging || e.x < getWidth() - kCrossZone || e.position != e.mouseDownPosition)
        return;
    if (onRemove)
        onRemove();
}

void FavoriteRow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(theme::panel);
    const bool known = mode >= 0 && mode <= 4;
    if (known) {
        g.setColour(modeColour(mode));
        g.fillRect(0, 0, 3, h);
    }
    if (isMouseOver(true)) {
        theme::crossIcon(g, {static_cast<float>(w - kCrossZone) + 5.5f, static_cast<float>(h - 7) / 2.0f, 7.0f, 7.0f},
            overCross ? theme::text : theme::dim2);
        g.setColour(theme::dim2);
        // At w = 200 and h = 30 the dots start at x 173 and 176 and end at 178, short of the cross
        // zone at 182; their rows start at y 11, 14 and 17.
        const int x0 = static_cast<int>(std::floor(w - 30 + 6 - 2.5));
        const int y0 = static_cast<int>(std::floor(h / 2.0 - 4.0));
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 3; ++r)
                g.fillRect(x0 + 3 * c, y0 + 3 * r, 2, 2);
    }
    // At h = 30, half is 15: the name takes y 2 to 15 and the detail 15 to 28. The max calls keep
    // a very low row from giving negative heights.
    const int half = h / 2;
    const int top = std::max(half - 2, 0);
    if (known) {
        g.setColour(modeColour(mode));
        g.setFont(theme::mono(8.0f, true));
        g.drawText(modeTag(mode), juce::Rectangle<int>(8, 2, 42, top), juce::Justification::centredLeft, false);
    }
    // At w = 200 the text runs from 50 to 166, which leaves the grip clear.
    const int textWidth = std::max(w - 84, 0);
    g.setColour(theme::text);
    g.setFont(theme::font(11.0f, true));
    g.drawText(name, juce::Rectangle<int>(50, 2, textWidth, top), juce::Justification::centredLeft, true);
    g.setColour(theme::dim);
    g.setFont(theme::mono(9.0f, false));
    g.drawText(detail, juce::Rectangle<int>(50, half, textWidth, std::max(h - half - 2, 0)),
        juce::Justification::centredLeft, true);
}

} // namespace jorv::ui
