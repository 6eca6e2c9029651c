// Drawing shared by the deck and track views: the numbered cue flag, and the waveform's
// bars gathered by colour group (stem ghosts, columns whose stems are not ready yet, plain
// bars, each before and after the playhead) so that a paint fills each group with one call.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace jorv::ui::deck {

// Fills `r` grown by one pixel in theme::panelHi, then `r` in `c`, and writes `number`
// centred in theme::onAccent.
void paintFlag(juce::Graphics& g, juce::Rectangle<int> r, juce::Colour c, int number);

// Whole pixels, bars and counts from values that may lie far outside the view or not be a
// number at all (times and lengths read from stored records): clamped to +-1e9 first, a value
// that is not a number read as 0.
inline double clampWide(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -1.0e9, 1.0e9);
}
inline int floorInt(double v)
{
    return static_cast<int>(std::floor(clampWide(v)));
}
inline int ceilInt(double v)
{
    return static_cast<int>(std::ceil(clampWide(v)));
}
// Rounded half away from zero.
inline long roundLong(double v)
{
    return std::lround(clampWide(v));
}

// `c` with the alpha byte `a`.
inline juce::Colour withAlphaByte(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

// A triangle pointing up from `bottom`, `base` wide and `height` high, centred on column x
// (at x + 0.5): the cue point's mark.
juce::Path cuePointTriangle(int x, int bottom, float base, float height);

struct WaveBars {
    // Bars are whole pixels: a list of whole-pixel rectangles fills several times faster
    // than one of fractional ones, and a paint runs on every display refresh.
    juce::RectangleList<int> ghostPast, ghostFuture; // the stems left out
    juce::RectangleList<int> notReadyPast, notReadyFuture; // plain peaks where stems are not ready
    juce::RectangleList<int> barsPast, barsFuture;
    int playColumn = -1; // columns left of it are past

    // A bar of half-height `half` centred at `centre` in column `x`, its ends rounded to
    // whole pixels and at least one pixel high; nothing when `half` is not positive.
    static void add(juce::RectangleList<int>& list, int x, float centre, float half)
    {
        if (!(half > 0.0f))
            return;
        const auto top = static_cast<int>(std::lround(centre - half));
        const auto bottom = std::max(top + 1, static_cast<int>(std::lround(centre + half)));
        list.addWithoutMerging({x, top, 1, bottom - top});
    }
};

} // namespace jorv::ui::deck
