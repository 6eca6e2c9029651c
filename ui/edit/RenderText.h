// Numbers in the render page's and worker's texts, printed the same in every locale.
#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>

namespace jorv::ui::rendertext {

// `value` with exactly `decimals` decimals ("4.00"); "0" and its decimals for a value that is
// not finite.
inline juce::String fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? juce::String(buffer, static_cast<size_t>(r.ptr - buffer)) : juce::String("0");
}

// Two decimals with trailing zeros and a trailing point removed ("1.5", "4", "0.25").
inline juce::String trimmed(double value)
{
    juce::String text = fixed(value, 2);
    if (text.containsChar('.')) {
        text = text.trimCharactersAtEnd("0");
        text = text.trimCharactersAtEnd(".");
    }
    return text == "-0" ? juce::String("0") : text;
}

} // namespace jorv::ui::rendertext
