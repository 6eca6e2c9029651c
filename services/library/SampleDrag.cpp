/*
 * Packs sample paths or a favourite's name into one text behind a first line that tells the kind,
 * and unpacks it at the drop. A reader given the other kind returns an empty result, so a target
 * can try both.
 */
#include "services/library/SampleDrag.h"

namespace jorv::ui::samplesdrag {

namespace {

// The line break belongs to the prefix, so a longer word that merely begins the same way does not
// match.
const juce::String kSamplesKind = "jorv-samples\n";
const juce::String kFavoriteKind = "jorv-favorite\n";

} // namespace

juce::String dragDescription(const juce::StringArray& paths)
{
    return "jorv-samples\n" + paths.joinIntoString("\n");
}

juce::String favoriteDescription(const juce::String& name)
{
    return kFavoriteKind + name;
}

juce::StringArray pathsIn(const juce::var& description)
{
    const juce::String text = description.toString();
    if (!text.startsWith(kSamplesKind))
        return {};
    juce::StringArray lines;
    const juce::String payload = text.substring(kSamplesKind.length());
    // LF, CR LF and a lone CR all end a line.
    juce::String line;
    for (auto p = payload.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\r' || c == '\n') {
            if (c == '\r' && *p == '\n')
                ++p;
            lines.add(line);
            line.clear();
        } else {
            line += juce::String::charToString(c);
        }
    }
    // The last line has no line end to close it. An empty payload yields one blank line here,
    // which the filter below drops; kept paths stay untrimmed.
    lines.add(line);
    juce::StringArray paths;
    for (const auto& l : lines)
        if (l.trim().isNotEmpty())
            paths.add(l);
    return paths;
}

juce::String favoriteIn(const juce::var& description)
{
    const juce::String text = description.toString();
    if (!text.startsWith(kFavoriteKind))
        return {};
    return text.substring(kFavoriteKind.length()).trim();
}

} // namespace jorv::ui::samplesdrag
