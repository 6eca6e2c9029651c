/*
 * Spells a synth parameter's value by the parameter's kind, found first from whether it is stepped
 * and then from its key. Stepped parameters go through the word list; the others are matched by
 * whole key or key ending, and what matches nothing reads as a percentage. The order of tests
 * matters, since the first match returns.
 */
#include "services/strips/SynthSpell.h"

#include "services/strips/ControlRules.h"

#include <cmath>
#include <string_view>

namespace jorv::ui {

namespace {

juce::String signedText(double value, int decimals)
{
    const juce::String text = roundedText(value, decimals);
    // The sign is decided on the rounded text: 0.3 at no decimals reads "0", not "+0".
    return value > 0.0 && !text.startsWithChar('-') && text != roundedText(0.0, decimals) ? "+" + text : text;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

juce::StringArray wordsFor(jorv::synth::P p)
{
    using namespace jorv::synth;
    juce::StringArray words;
    if (!isValidParam(p))
        return words;
    for (const std::string_view name : valueNames(p))
        words.add(juce::String(std::string(name)));
    if (!words.isEmpty())
        return words;
    const ParamSpec& s = spec(p);
    const long long lo = std::llround(s.min), hi = std::llround(s.max);
    // With a range of -2 to 2 this gives "-2", "-1", "0", "+1", "+2", so the value 1 sits at index
    // 3.
    for (long long n = lo; n <= hi; ++n)
        words.add(s.min < 0.0f && n > 0 ? "+" + juce::String(n) : juce::String(n));
    return words;
}

juce::String spell(jorv::synth::P p, float v)
{
    using namespace jorv::synth;
    if (!isValidParam(p))
        return {};
    const ParamSpec& s = spec(p);
    const double value = std::isfinite(v) ? v : s.def;
    const std::string_view key = s.key;

    if (isStepped(p)) {
        const juce::StringArray words = wordsFor(p);
        // Counted from the minimum to match the list; an index outside it is printed as a bare
        // number.
        const long long index = std::llround(value - s.min);
        if (index >= 0 && index < words.size())
            return words[static_cast<int>(index)];
        return juce::String(index);
    }
    if (key == "flt.cutoff")
        return value < 1000.0 ? juce::String(std::llround(value)) : roundedText(value / 1000.0, 1) + "k";
    if (endsWith(key, ".att") || endsWith(key, ".dec") || endsWith(key, ".rel") || key == "v.glide"
        || key == "v.slide") {
        if (value >= 1000.0)
            return roundedText(value / 1000.0, 2) + "s";
        if (value < 10.0)
            return roundedText(value, 1) + "ms";
        return juce::String(std::llround(value)) + "ms";
    }
    if (endsWith(key, "rate"))
        return roundedText(value, value < 10.0 ? 2 : 1) + "Hz";
    if (endsWith(key, ".fine"))
        return signedText(value, 0) + "ct";
    if (key == "pe.amt" || endsWith(key, ".semi") || endsWith(key, ".pitch"))
        return signedText(value, 1) + "st";
    const juce::String percent = juce::String(std::llround(value * 100.0)) + "%";
    // The plus also waits for the rounded figure: 0.004 gives "0%".
    return s.min < 0.0f && std::llround(value * 100.0) > 0 ? "+" + percent : percent;
}

} // namespace jorv::ui
