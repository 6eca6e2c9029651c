/*
 * Draws a button with a label, a drop-down chevron and, for an edited preset, a dot after the
 * text, and calls onClick on a completed click. The setters repaint only when something changes.
 * fits() picks the full or the short label by asking neededWidth(), whose sums mirror the space
 * that paint() takes away from the text, so the two must be changed together.
 */
#include "ui/mixer/InstrumentButton.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

InstrumentButton::InstrumentButton(juce::Colour c)
    : colour(c)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

InstrumentButton::~InstrumentButton() = default;

void InstrumentButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
}

void InstrumentButton::mouseUp(const juce::MouseEvent& e)
{
    const bool was = pressed;
    // The flag is cleared before onClick runs, so the handler finds the button released. A release
    // outside the bounds cancels the click.
    pressed = false;
    if (was && getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

// Adds to the rounded-up text width what paint() reserves: 22 px when small, 28 otherwise, and 8
// more for the dot. Text 30.2 px wide needs 31 + 28 = 59 on a large button, or 67 with a preset.
// The floor of 56 applies to the large form alone.
int InstrumentButton::neededWidth(const juce::String& text) const
{
    const juce::Font& font = theme::font(small ? 12.0f : 15.0f, true);
    int need = static_cast<int>(std::ceil(theme::textWidthF(font, text))) + 22;
    if (!small)
        need += 6;
    if (preset)
        need += 8;
    if (!small)
        need = std::max(need, 56);
    return need;
}

const juce::String& InstrumentButton::fits() const
{
    if (shortLabel.isEmpty())
        return label;
    // A frame costs 1 px on each side, as in paint(). The short label is returned without a check
    // of its own width.
    const int avail = framed ? std::max(0, getWidth() - 2) : getWidth();
    return neededWidth(label) > avail ? shortLabel : label;
}

void InstrumentButton::setTexts(const juce::String& full, const juce::String& shortText)
{
    if (full == label && shortText == shortLabel)
        return;
    label = full;
    shortLabel = shortText;
    repaint();
}

void InstrumentButton::setMenuOpen(bool open)
{
    if (open == menuOpen)
        return;
    menuOpen = open;
    repaint();
}

void InstrumentButton::setPreset(bool on)
{
    if (on == preset)
        return;
    preset = on;
    repaint();
}

void InstrumentButton::setEdited(bool on)
{
    if (on == edited)
        return;
    edited = on;
    repaint();
}

void InstrumentButton::paint(juce::Graphics& g)
{
    const juce::Colour c = theme::reshade(colour);
    juce::Colour ink = c;
    const bool hovered = isMouseOverOrDragging();
    const auto bounds = getLocalBounds();
    if (menuOpen) {
        g.setColour(c);
        g.fillRect(bounds);
        ink = theme::onAccent;
    } else if (framed) {
        if (hovered) {
            g.setColour(c);
            g.fillRect(bounds);
            ink = theme::onAccent;
        } else {
            g.setColour(c);
            g.drawRect(bounds, 1);
        }
    } else {
        g.setColour(hovered ? c : theme::panel);
        g.fillRect(bounds);
        if (hovered) {
            ink = theme::onAccent;
        } else {
            g.setColour(c);
            g.drawRect(bounds, 1);
        }
    }
    const auto area = framed ? juce::Rectangle<int>(1, 1, std::max(0, getWidth() - 2), std::max(0, getHeight() - 2))
                             : bounds;
    const int p = small ? 0 : 2;
    const int avail = std::max(area.getWidth() - (2 * p + 10), 0);
    const int cw = std::min(avail, 9);
    const juce::Font& font = theme::font(small ? 12.0f : 15.0f, true);
    const int textX = area.getX() + p + 5;
    // On a large unframed button 100 px wide, avail is 86 and tw is 86 - 9 - 5 = 72, which is the
    // width less the 28 in neededWidth().
    int tw = std::max(avail - cw + (small ? 2 : 0) - 5, 0);
    g.setColour(ink);
    g.setFont(font);
    const juce::Rectangle<int> textArea(textX, area.getY(), tw, area.getHeight());
    if (!preset) {
        g.drawText(fits(), textArea, juce::Justification::centredLeft, true);
    } else {
        tw = std::max(tw - 8, 0);
        const auto& line
            = theme::textLine(font, fits(), textArea.withWidth(tw), juce::Justification::centredLeft);
        line.draw(g);
        if (edited) {
            const float right = line.getNumGlyphs() > 0 ? line.getBoundingBox(0, -1, true).getRight()
                                                         : static_cast<float>(textX);
            const float cy = static_cast<float>(area.getCentreY());
            // The dot's centre lies 6 px past the text, so it spans 4 to 8 px and fits the 8 px
            // taken from tw above.
            g.fillEllipse(right + 6.0f - 2.0f, cy - 2.0f, 4.0f, 4.0f);
        }
    }
    theme::chevronIcon(g, {textX + avail - cw + cw / 2 - 4, area.getY() + area.getHeight() / 2 - 2, 9, 5}, ink, true);
}

} // namespace jorv::ui
