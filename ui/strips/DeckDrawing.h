// Drawing shared by the deck and track views: the numbered cue flag, and the waveform's
// bars gathered by colour group (stem ghosts, columns whose stems are not ready yet, plain
// bars, each before and after the playhead) so that a paint fills each group with one call.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace jorv::ui::deck {

// Fills `r` grown by one pixel in theme::panelHi, then `r` in `c`, and writes `number`
// centred in theme::onAccent.
void paintFlag(juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int number);

// `c` with the alpha byte `a`.
inline juce::Colour withAlphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

// A triangle pointing up from `bottom`, `base` wide and `height` high, centred on column x
// (at x + 0.5): the cue point's mark.
juce::Path cuePointTriangle(int x, int bottom, float base, float height);

struct WaveBars {
    juce::RectangleList<float> ghostPast, ghostFuture; // the stems left out
    juce::RectangleList<float> notReadyPast, notReadyFuture; // plain peaks where stems are not ready
    juce::RectangleList<float> barsPast, barsFuture;
    int playColumn = -1; // columns left of it are past

    // A bar of half-height `half` centred at `centre` in column `x`; nothing when not positive.
    static void add(juce::RectangleList<float>& list, int x, float centre, float half)
    {
        if (half > 0.0f)
            list.addWithoutMerging({static_cast<float>(x), centre - half, 1.0f, 2.0f * half});
    }
};

} // namespace jorv::ui::deck
