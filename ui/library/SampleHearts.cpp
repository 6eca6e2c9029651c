/*
 * Turns the hearts text into a set of paths and back. Reading goes through parse, where the set
 * drops repeats, and writing joins the whole text in memory before it hands it over to replace the
 * file.
 */
#include "ui/library/SampleHearts.h"

#include "app/SettingsIo.h"
#include "app/Utf8Text.h"

namespace jorv::ui::hearts {

std::set<juce::String> parse(const juce::String& text)
{
    std::set<juce::String> out;
    juce::StringArray lines;
    lines.addLines(text); // "\r\n", "\n" or a lone "\r"
    for (const auto& line : lines) {
        const juce::String path = line.trim();
        if (path.isNotEmpty())
            out.insert(path);
    }
    return out;
}

std::set<juce::String> read(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    return parse(loadUtf8File(file));
}

bool write(const juce::File& file, const std::set<juce::String>& paths)
{
    const juce::File folder = file.getParentDirectory();
    // A folder that cannot be made ends the call here, before the file itself is touched.
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    juce::String text;
    for (const auto& p : paths)
        text << p << "\n";
    return settings::replaceWithText(file, text);
}

} // namespace jorv::ui::hearts
