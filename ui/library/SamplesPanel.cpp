#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui {

juce::String SamplesPanel::favoriteIn(const juce::var&)
{
    return {};
}

juce::StringArray SamplesPanel::pathsIn(const juce::var&)
{
    return {};
}

void paintDropCue(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const juce::String& title,
    const juce::String& hint)
{
    const juce::Colour c = theme::reshade(colour);
    g.setColour(theme::inkInv.withAlpha(0.72f));
    g.fillRect(area);
    g.setColour(c);
    g.drawRect(area.reduced(2), 2);
    const auto box = area.reduced(10);
    const int mid = box.getCentreY();
    theme::drawTextLine(g, theme::font(15.0f, true), title, {box.getX(), mid - 20, box.getWidth(), 20},
        juce::Justification::centred);
    g.setColour(theme::text);
    theme::drawTextLine(
        g, theme::mono(9.0f, false), hint, {box.getX(), mid + 2, box.getWidth(), 14}, juce::Justification::centred);
}

} // namespace jorv::ui
