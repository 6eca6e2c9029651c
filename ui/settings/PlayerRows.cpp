/*
 * Places and paints the player rows, keeping nothing between calls. layout works out the boxes,
 * filling the captions and handing each row to placeRow, and the caller stores them and passes
 * them back to paintCaptions and paintBadge when it paints.
 */
#include "ui/settings/PlayerRows.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui::playerrows {

namespace {

const char* const kBankNames[kBanks] = {"BANK A \xc2\xb7 1-8", "BANK B \xc2\xb7 9-16", "BANK C \xc2\xb7 17-24"};

} // namespace

void layout(juce::Rectangle<int> area, Captions& captions,
    const std::function<void(int player, juce::Rectangle<int> badge, juce::Rectangle<int> rest)>& placeRow)
{
    // The 32 is the two gaps of 16 between the columns: an area 632 wide gives columns of 200,
    // starting at 0, 216 and 432.
    const int k = std::max(0, (area.getWidth() - 32) / 3);
    for (int bank = 0; bank < kBanks; ++bank) {
        auto column = juce::Rectangle<int>(area.getX() + bank * (k + 16), area.getY(), k, area.getHeight());
        // In an area that is too low the remaining rows get height 0, but placeRow still runs for
        // all 24 players.
        const auto takeCol = [&column](int h) { return column.removeFromTop(std::min(h, column.getHeight())); };
        captions[static_cast<std::size_t>(bank)] = takeCol(kCaptionHeight);
        takeCol(kCaptionGap);
        for (int s = 0; s < kPerBank; ++s) {
            if (s > 0)
                takeCol(kRowGap);
            auto line = takeCol(kRowHeight);
            const int cy = line.getCentreY();
            const auto badge
                = line.removeFromLeft(std::min(22, line.getWidth())).withSizeKeepingCentre(22, 18).withY(cy - 9);
            line.removeFromLeft(std::min(6, line.getWidth()));
            placeRow(bank * kPerBank + s, badge, line);
        }
    }
}

void paintCaptions(juce::Graphics& g, const juce::Font& font, const Captions& captions)
{
    for (int bank = 0; bank < kBanks; ++bank)
        theme::drawTextLine(g, font, juce::String(juce::CharPointer_UTF8(kBankNames[bank])),
            captions[static_cast<std::size_t>(bank)], juce::Justification::centredLeft);
}

void paintBadge(juce::Graphics& g, juce::Rectangle<int> badge, int player, bool routed)
{
    // The colours repeat in each bank, so players 0, 8 and 16 share one.
    const auto colour = theme::channel[player % 8];
    g.setColour(routed ? colour : colour.withAlpha(static_cast<juce::uint8>(0x4C)));
    g.fillRect(badge);
    g.setColour(routed ? theme::onAccent : theme::dim2);
    g.drawText(juce::String(player + 1), badge, juce::Justification::centred, false);
}

} // namespace jorv::ui::playerrows
