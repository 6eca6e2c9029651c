// Small texts the samples panel's files share: the " · " separator and key names.
#pragma once

#include "app/Theme.h"

#include <juce_core/juce_core.h>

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
        + (scale.empty() ? juce::String("minor") : juce::String::fromUTF8(scale.c_str()));
}

// A standard text as the interface shows it.
inline juce::String text(const std::string& s) { return juce::String::fromUTF8(s.c_str(), static_cast<int>(s.size())); }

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

} // namespace jorv::ui::detail
