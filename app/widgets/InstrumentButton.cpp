/*
 * Draws a button with a label, an optional dot and a chevron, and swaps to a shorter label when
 * the full one would not fit. The setters go through one helper that stores and repaints only on a
 * change. Measuring and painting rely on the same pixel allowances, so the two must be changed
 * together. A click fires on release, after a press on the button.
 */
#include "app/widgets/InstrumentButton.h"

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

void InstrumentButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void InstrumentButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void InstrumentButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
}

void InstrumentButton::mouseUp(const juce::MouseEvent& e)
{
    const bool was = pressed;
    pressed = false;
    const auto at = e.getPosition();
    if (was && at.x >= 0 && at.y >= 0 && at.x < getWidth() && at.y < getHeight() && onClick)
        onClick();
}

int InstrumentButton::neededWidth(const juce::String& text) const
{
    const auto& font = theme::font(small ? 12.0f : 15.0f, true);
    // The allowances mirror what paintAs takes from the width: 22 pixels when small, 28 otherwise,
    // 8 more for a preset. A 60-pixel text needs 88, or 96 as a preset; a 20-pixel one comes to 48
    // and is raised to 56.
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
    // Without a short label the full one is returned however narrow the button is. When framed,
    // paintAs gives up one pixel per side, hence the 2 below.
    if (shortLabel.isEmpty())
        return label;
    const int available = framed ? std::max(getWidth() - 2, 0) : getWidth();
    return neededWidth() > available ? shortLabel : label;
}

namespace {

template <class T> bool store(juce::Component& c, T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    c.repaint();
    return true;
}

} // namespace

bool InstrumentButton::setLabel(const juce::String& text)
{
    return store(*this, label, text);
}
bool InstrumentButton::setShortLabel(const juce::String& text)
{
    return store(*this, shortLabel, text);
}
bool InstrumentButton::setTexts(const juce::String& full, const juce::String& shortText)
{
    // Both setters run before the results are joined; with || between the calls a changed label
    // would skip the short one.
    const bool a = setLabel(full);
    const bool b = setShortLabel(shortText);
    return a || b;
}
bool InstrumentButton::setMenuOpen(bool open)
{
    return store(*this, menuOpen, open);
}
bool InstrumentButton::setPreset(bool isPreset)
{
    return store(*this, preset, isPreset);
}
bool InstrumentButton::setEdited(bool isEdited)
{
    return store(*this, edited, isEdited);
}
bool InstrumentButton::setColour(juce::Colour c)
{
    return store(*this, colour, c);
}

void InstrumentButton::paint(juce::Graphics& g)
{
    paintAs(g, isMouseOver(true));
}

void InstrumentButton::paintAs(juce::Graphics& g, bool hovered)
{
    const juce::Colour c = theme::reshade(colour);
    juce::Colour textColour = c;
    const auto bounds = getLocalBounds();
    // Open or hovered: filled in the colour with the text on it. Otherwise outlined, over the
    // panel colour unless framed (a mixer strip's button shows the strip through).
    const bool filled = menuOpen || hovered;
    if (filled || !framed) {
        g.setColour(filled ? c : theme::panel);
        g.fillRect(bounds);
    }
    if (filled) {
        textColour = theme::onAccent;
    } else {
        g.setColour(c);
        g.drawRect(bounds, 1);
    }

    const juce::Rectangle<int> area
        = framed ? juce::Rectangle<int>(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0)) : bounds;
    const int p = small ? 0 : 2;
    // At width 100, unframed and not small: avail = 86, cw = 9 and tw = 72, which is the width
    // less neededWidth's 28.
    const int avail = std::max(area.getWidth() - (2 * p + 10), 0);
    const int cw = std::min(avail, 9);
    const auto& font = theme::font(small ? 12.0f : 15.0f, true);
    const int textX = area.getX() + p + 5;
    int tw = std::max(avail - cw + (small ? 2 : 0) - 5, 0);
    g.setColour(textColour);
    if (!preset) {
        theme::drawTextLine(
            g, font, fits(), {textX, area.getY(), tw, area.getHeight()}, juce::Justification::centredLeft);
    } else {
        tw = std::max(tw - 8, 0);
        const juce::Rectangle<int> textArea(textX, area.getY(), tw, area.getHeight());
        // Laid out as glyphs because the dot needs the text's real right edge.
        juce::GlyphArrangement line;
        line.addLineOfText(font, fits(), 0.0f, 0.0f);
        const auto box = line.getBoundingBox(0, -1, true);
        const float y = static_cast<float>(area.getY())
            + (static_cast<float>(area.getHeight()) - font.getHeight()) * 0.5f + font.getAscent();
        line.moveRangeOfGlyphs(0, -1, static_cast<float>(textX) - box.getX(), y);
        {
            // The clip ends with this block because the dot lies outside textArea.
            juce::Graphics::ScopedSaveState clip(g);
            g.reduceClipRegion(textArea);
            line.draw(g);
        }
        if (edited) {
            const float right = line.getNumGlyphs() > 0
                ? std::min(line.getBoundingBox(0, -1, true).getRight(), static_cast<float>(textArea.getRight()))
                : static_cast<float>(textX);
            const float cy = static_cast<float>(area.getY()) + static_cast<float>(area.getHeight()) * 0.5f;
            // The dot spans right + 4 to right + 8, and right is capped at the text area's edge,
            // so it stays within the 8 pixels held back above.
            g.fillEllipse(right + 6.0f - 2.0f, cy - 2.0f, 4.0f, 4.0f);
        }
    }
    // With cw = 9 this is textX + avail - 9: the chevron's box ends where avail does, leaving the
    // margin on the right that the text has on the left.
    const int chevronX = textX + avail - cw + cw / 2 - 4;
    const int chevronY = area.getY() + area.getHeight() / 2 - 2;
    theme::chevronIcon(g, {chevronX, chevronY, 9, 5}, textColour, true);
}

} // namespace jorv::ui
