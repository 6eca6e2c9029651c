/*
 * Draws and runs a two-way step control. The two child cells only take the mouse: a hover change
 * asks the owner to repaint, and the owner paints both cells itself from their bounds, which the
 * last layout set. A release inside a cell passes its -1 or +1 to the step callback.
 */
#include "ui/mixer/Stepper.h"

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

void Stepper::Cell::mouseEnter(const juce::MouseEvent&)
{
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
    // The release arrives at the cell that was pressed even when the pointer has left it, so the
    // position is checked. Dimming is not checked: a dimmed stepper still steps.
    if (stepper == nullptr)
        return;
    const auto p = e.getPosition();
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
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
    setSize(size == Small ? 33 : 45, size == Small ? 18 : 26);
}

Stepper::~Stepper() = default;

void Stepper::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The cells overlap in the divider column: at width 35, f is 16, so back covers 0-17 and
    // forward 17-34. A change of this flag shows in the bounds only after the next layout.
    if (halves) {
        const int f = (w - 3) / 2;
        back.setBounds(0, 0, std::max(f + 2, 0), h);
        forward.setBounds(f + 1, 0, std::max(w - f - 1, 0), h);
        return;
    }
    // Back takes its width first: 45 gives 22 + 1 + 22, while 20 leaves forward with no width.
    const int b = std::min(w, cellWidth);
    back.setBounds(0, 0, b, h);
    const int gap = w - b > 0 ? 1 : 0;
    forward.setBounds(b + gap, 0, std::max(0, w - b - gap), h);
}

void Stepper::paint(juce::Graphics& g)
{
    if (dimmed)
        g.beginTransparencyLayer(0.38f);
    const juce::Colour c = theme::reshade(colour);
    const auto drawCell = [&](const Cell& cell, bool right) {
        const bool hovered = cell.isMouseOverOrDragging();
        const auto r = cell.getBounds();
        if (hovered) {
            g.setColour(c);
            g.fillRect(r);
        }
        const juce::Colour ink = hovered ? theme::onAccent : c;
        if (halves) {
            const juce::Rectangle<float> box(static_cast<float>(r.getX() + r.getWidth() / 2 - chevronSize.x / 2),
                static_cast<float>(r.getY() + r.getHeight() / 2 - chevronSize.y / 2), static_cast<float>(chevronSize.x),
                static_cast<float>(chevronSize.y));
            theme::chevronSide(g, box, ink, right);
        } else {
            // At the regular size a 22 x 26 cell less 5 per side leaves 12 x 16.
            const auto box = r.reduced(inset);
            theme::chevronSide(g,
                juce::Rectangle<float>(static_cast<float>(box.getX()), static_cast<float>(box.getY()),
                    static_cast<float>(std::max(0, box.getWidth())), static_cast<float>(std::max(0, box.getHeight()))),
                ink, right);
        }
    };
    // Filled before the cells, or it would cover their hover fill.
    if (!halves) {
        g.setColour(neon ? juce::Colours::transparentBlack : theme::panel);
        g.fillRect(getLocalBounds());
    }
    drawCell(back, false);
    drawCell(forward, true);
    g.setColour(c);
    if (halves) {
        g.drawRect(getLocalBounds(), 1);
        g.fillRect(forward.getX(), 0, 1, getHeight());
    } else {
        g.fillRect(cellWidth, 0, 1, getHeight());
        if (!neon)
            g.drawRect(getLocalBounds(), 1);
    }
    if (dimmed)
        g.endTransparencyLayer();
}

} // namespace jorv::ui
