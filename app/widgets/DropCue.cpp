/*
 * Paints the cue in layers and leaves out what has no room: without a title or below 40 pixels of
 * height there is only tint and outline, below 64 no hint.
 */
#include "app/widgets/DropCue.h"

#include "app/Fonts.h"
#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

void paintDropCue(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const juce::String& title,
    const juce::String& hint)
{
    const juce::Colour accent = theme::reshade(colour);
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRect(area);
    g.setColour(accent);
    g.drawRect(area.toFloat(), 2.0f);
    if (title.isEmpty() || area.getHeight() < 40)
        return;
    const auto& titleFont = theme::font(11.0f, true);
    // A quarter of the height, so 10 at 40 and the full 22 from 88 up.
    const int ph = std::min(area.getHeight() / 4, 22);
    const int titleWidth = static_cast<int>(std::ceil(theme::textWidthF(titleFont, title)));
    // Keeps 12 pixels free at each side, but the minimum of 40 wins in an area narrower than 64.
    const int pw = std::max(40, std::min(titleWidth + 28, area.getWidth() - 24));
    const bool withHint = hint.isNotEmpty() && area.getHeight() >= 64;
    const int px = area.getX() + (area.getWidth() - pw) / 2;
    // The 18 is the hint's 16 plus a gap of 2, so both plates are centred together: at height 100
    // the title starts at 30, the hint at 54 and ends at 70.
    const int py = area.getY()
        + static_cast<int>(std::floor(static_cast<double>(area.getHeight() - ph - (withHint ? 18 : 0)) / 2.0));
    g.setColour(accent);
    g.fillRect(px, py, pw, ph);
    g.setColour(theme::onAccent);
    g.setFont(titleFont);
    g.drawText(title, juce::Rectangle<int>(px + 6, py, pw - 12, ph), juce::Justification::centred, true);
    if (!withHint)
        return;
    const auto& hintFont = theme::mono(9.0f, false);
    const int hintWidth = static_cast<int>(std::ceil(theme::textWidthF(hintFont, hint)));
    const int hw = std::max(40, std::min(hintWidth + 16, area.getWidth() - 24));
    const int hx = px + (pw - hw) / 2;
    const int hy = py + ph + 2;
    g.setColour(theme::panel.withAlpha(static_cast<juce::uint8>(0xEB)));
    g.fillRect(hx, hy, hw, 16);
    g.setColour(theme::text);
    g.setFont(hintFont);
    g.drawText(hint, juce::Rectangle<int>(hx + 6, hy, hw - 12, 16), juce::Justification::centred, true);
}

} // namespace jorv::ui
