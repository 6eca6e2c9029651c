/*
 * Draws two arrow cells side by side and turns a click on either into one call of `onStep` with
 * that cell's step. The cells are child components that take the mouse and the cursor but paint
 * nothing; `Stepper::paint` draws both and asks each whether the mouse is over it. `cellAreas`
 * sets their bounds and `paint` puts the divider on the column between them, so the two must
 * change together.
 */
#include "app/widgets/Stepper.h"

#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>

namespace jorv::ui {

Stepper::Cell::Cell(Stepper* owner, int s)
    : stepper(owner)
    , step(s)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

Stepper::Cell::~Cell() = default;

void Stepper::Cell::mouseEnter(const juce::MouseEvent&)
{
    // The hover look is drawn by the stepper, so it is the stepper that has to repaint.
    if (stepper != nullptr)
        stepper->repaint();
}

void Stepper::Cell::mouseExit(const juce::MouseEvent&)
{
    if (stepper != nullptr)
        stepper->repaint();
}

void Stepper::Cell::mouseUp(const juce::MouseEvent& e)
{
    if (stepper == nullptr)
        return;
    // JUCE sends the release to the cell where the press began, even when the mouse has since left
    // it; this check lets a drag off the cell cancel the step.
    const auto at = e.getPosition();
    if (at.x < 0 || at.y < 0 || at.x >= getWidth() || at.y >= getHeight())
        return;
    if (stepper->onStep)
        stepper->onStep(step);
}

Stepper::Stepper(juce::Colour c, Size size)
    : colour(c)
    , cellWidth(size == Small ? 16 : 22)
    , inset(size == Small ? 3 : 5)
{
    addAndMakeVisible(back);
    addAndMakeVisible(forward);
    if (size == Small)
        setSize(33, 18);
    else
        setSize(45, 26);
}

Stepper::~Stepper() = default;

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> Stepper::cellAreas(int w, int h, bool halves, int cell)
{
    if (halves) {
        // The halves share one column, which the divider covers: for w = 45, f is 21, back takes
        // columns 0 to 22 and forward 22 to 44.
        const int f = (w - 3) / 2;
        return {{0, 0, std::max(f + 2, 0), h}, {f + 1, 0, std::max(w - f - 1, 0), h}};
    }
    // Here the divider has a column of its own: for w = 45 and cells of 22, back takes 0 to 21,
    // column 22 stays free and forward takes 23 to 44. A width no larger than `cell` leaves
    // forward empty.
    const int first = std::clamp(cell, 0, std::max(w, 0));
    const int gap = w > first ? 1 : 0;
    return {{0, 0, first, h}, {first + gap, 0, std::max(w - first - gap, 0), h}};
}

void Stepper::resized()
{
    const auto [b, f] = cellAreas(getWidth(), getHeight(), halves, cellWidth);
    back.setBounds(b);
    forward.setBounds(f);
}

void Stepper::paint(juce::Graphics& g)
{
    if (dimmed)
        g.beginTransparencyLayer(0.38f);
    const juce::Colour c = theme::reshade(colour);
    if (!halves && !neon) {
        g.setColour(theme::panel);
        g.fillRect(getLocalBounds());
    }
    for (const Cell* cell : {&back, &forward}) {
        const bool hover = cell->isMouseOver(true);
        const auto r = cell->getBounds();
        if (hover) {
            g.setColour(c);
            g.fillRect(r);
        }
        // Halves centre a chevron of chevronSize; cells inset theirs by `inset`.
        const auto box = halves ? juce::Rectangle<int>(r.getX() + r.getWidth() / 2 - chevronSize.x / 2,
                                      r.getY() + r.getHeight() / 2 - chevronSize.y / 2, chevronSize.x, chevronSize.y)
                                : juce::Rectangle<int>(r.getX() + inset, r.getY() + inset,
                                      std::max(0, r.getWidth() - 2 * inset), std::max(0, r.getHeight() - 2 * inset));
        theme::chevronSide(g, box.toFloat(), hover ? theme::onAccent : c, cell->step > 0);
    }
    // Drawn after the cells, so that a hover fill cannot cover the divider or the outline.
    g.setColour(c);
    g.fillRect(halves ? forward.getX() : cellWidth, 0, 1, getHeight());
    if (!neon || halves)
        g.drawRect(getLocalBounds(), 1);
    if (dimmed)
        g.endTransparencyLayer();
}

} // namespace jorv::ui
