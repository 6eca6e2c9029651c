// Small texts the samples panel's files share: the " · " separator and key names.
#pragma once

#include "app/Theme.h"
#include "app/Utf8Text.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

#include <string>

namespace jorv::ui::detail {

// " · " (a blank, a middle dot and a blank), made once.
inline const juce::String& dot()
{
    static const juce::String text = juce::String::fromUTF8(" \xc2\xb7 ");
    return text;
}

// "A minor", "F# dorian": the root's note name, a blank and the scale word ("minor" when empty).
inline juce::String keyName(int root, const std::string& scale)
{
    static const char* const kNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return juce::String(kNames[((root % 12) + 12) % 12]) + " "
        + (scale.empty() ? juce::String("minor") : fromUtf8(scale));
}

// A standard text as the interface shows it.
inline juce::String text(const std::string& s)
{
    return fromUtf8(s);
}

// The colour of a match score, shared by rows and cards: none dim, under 50 red, under 80
// amber, else green.
inline juce::Colour scoreColour(int score)
{
    if (score < 0)
        return theme::dim2;
    if (score < 50)
        return theme::red;
    return score < 80 ? theme::amber : theme::green;
}

// A press becomes a drag once the distance from the press, rounded to whole pixels, reaches 5.
inline bool dragDistanceReached(const juce::MouseEvent& e)
{
    return std::lround(e.position.getDistanceFrom(e.mouseDownPosition)) >= 5;
}

// Reports a drag once per press, when the press has moved far enough.
inline void reportDragOnce(
    bool& started, const std::function<void(const juce::MouseEvent&)>& onDragStart, const juce::MouseEvent& e)
{
    if (started || !dragDistanceReached(e))
        return;
    started = true;
    if (onDragStart)
        onDragStart(e);
}

// The six-dot grip of rows: 2 x 2 squares in two columns and three rows, 3 px apart.
inline void paintGrip(juce::Graphics& g, int x0, int y0)
{
    g.setColour(theme::dim2);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            g.fillRect(x0 + 3 * c, y0 + 3 * r, 2, 2);
}

} // namespace jorv::ui::detail
