// The SAMPLES tab.
#include "ui/library/SamplesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"

namespace jorv::ui {

SamplesTab::SamplesTab() = default;
SamplesTab::~SamplesTab() = default;

void SamplesTab::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (active)
        g.fillAll(theme::blue.withAlpha(static_cast<juce::uint8>(0x4C)));
    else
        g.fillAll(isMouseOver(false) ? theme::panel2 : theme::panel);
    g.setColour(theme::borderStrong);
    g.fillRect(w - 1, 0, 1, h);
    const int cx = w / 2;
    const int cy = h / 2;
    // The edge line is already drawn, so only the label turns; the rotation is undone when paint
    // returns.
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(
        -juce::MathConstants<float>::halfPi, static_cast<float>(cx), static_cast<float>(cy)));
    g.setColour(active ? theme::blue : theme::dim);
    g.setFont(theme::mono(8.0f, true));
    // The box is centred on the pivot, so the quarter turn anticlockwise swaps its sides: with w
    // 20 and h 200 the label covers x 3 to 17 and y 60 to 140, reading upwards.
    g.drawText("SAMPLES", juce::Rectangle<int>(cx - 40, cy - 7, 80, 14), juce::Justification::centred, false);
}

void SamplesTab::mouseUp(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

} // namespace jorv::ui
