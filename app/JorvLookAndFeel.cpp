/*
 * Feeds the theme's colours to JUCE's menus and tooltips. The constructor fills the colours, then
 * enters the object in the shared list of looks; the destructor takes it out, so no dead pointer
 * stays there. setColour stores values, so refresh() must run again after the theme changes.
 */
#include "app/JorvLookAndFeel.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>

namespace theme {

Look::Look()
{
    refresh();
    detail::looks().push_back(this);
}

Look::~Look()
{
    auto& registry = detail::looks();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void Look::refresh()
{
    setColour(juce::PopupMenu::backgroundColourId, panel2);
    setColour(juce::PopupMenu::textColourId, dim);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, focus.withAlpha(static_cast<juce::uint8>(0x59)));
    setColour(juce::PopupMenu::highlightedTextColourId, text);
    setColour(juce::PopupMenu::headerTextColourId, dim2);
    setColour(juce::TooltipWindow::backgroundColourId, panel2);
    setColour(juce::TooltipWindow::textColourId, dim);
    setColour(juce::TooltipWindow::outlineColourId, borderStrong);
}

void Look::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(panel2);
    g.fillRect(0, 0, width, height);
    g.setColour(borderStrong);
    // Each max keeps a zero size at one pixel: max(0 - 1, 0) + 1 = 1.
    g.drawRect(0, 0, std::max(width - 1, 0) + 1, std::max(height - 1, 0) + 1, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return mono(11, false);
}

} // namespace theme
