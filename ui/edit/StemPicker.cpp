/*
 * Draws one cell per stem bit and turns a click into a new mask for `onPick`. `status` is not
 * changed here, so the cells look the same until the owner updates it and repaints.
 */
#include "ui/edit/StemPicker.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui {

namespace {
const char* const kStemWords[4] {"DR", "BA", "VO", "MU"};
}

StemPicker::StemPicker(juce::Colour c, int f)
    : colour(c)
    , form(f)
{
}

StemPicker::~StemPicker() = default;

void StemPicker::paint(juce::Graphics& g)
{
    const int w = getWidth() / 4;
    for (int i = 0; i < 4; ++i) {
        const bool on = (status.mask & kStemBits[i]) != 0;
        const juce::Rectangle<int> r(i * w, 0, w, getHeight());
        g.setColour(on ? theme::reshade(colour) : theme::dim2);
        g.drawRect(r, 1);
        theme::drawTextLine(g, theme::mono(8.0f, true), kStemWords[i], r, juce::Justification::centred);
    }
}

void StemPicker::mouseUp(const juce::MouseEvent& e)
{
    if (!getLocalBounds().contains(e.getPosition()) || getWidth() < 4)
        return;
    const int i = std::clamp(e.x / (getWidth() / 4), 0, 3);
    int mask = status.mask ^ kStemBits[i];
    // All four stems equal the full mix: mask 7 with the last cell clicked gives 15, reported as
    // 0.
    if (mask == 15)
        mask = 0;
    if (onPick)
        onPick(mask);
}

} // namespace jorv::ui
