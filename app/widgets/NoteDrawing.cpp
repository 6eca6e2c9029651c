/*
 * Paints a note's velocity as a horizontal bar with a one-pixel shadow.
 */
#include "app/widgets/NoteDrawing.h"

#include "app/Theme.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

void drawVelocityLine(juce::Graphics& g, juce::Rectangle<int> note, float velocity, float alpha)
{
    const int h = note.getHeight();
    const int w = note.getWidth();
    if (h < 3 || w < 5)
        return;
    const float v = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    // At least one pixel shows, even for velocity 0 or a non-finite one; a 22-pixel note at 0.5
    // gets 10.
    const int n = std::max(1, static_cast<int>(std::round(v * static_cast<float>(w - 2))));
    const int x = note.getX() + 1;
    const int y = note.getY() + h / 2;
    // From 8 pixels up the bar gains a second row above the middle.
    const bool tall = h >= 8;
    g.setColour(juce::Colours::black.withAlpha(0.35f * alpha));
    g.fillRect(x, y + 1, n, 1);
    g.setColour(theme::ink.withAlpha(0.95f * alpha));
    g.fillRect(x, tall ? y - 1 : y, n, tall ? 2 : 1);
}

} // namespace jorv::ui
