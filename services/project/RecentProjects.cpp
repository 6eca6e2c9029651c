#include "services/project/RecentProjects.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"
#include "jorv/library/TextLines.h"

#include <string_view>

namespace jorv::ui {

juce::File recentProjectsFile()
{
    return supportFolder().getChildFile("recent-projects.txt");
}

juce::StringArray readRecentProjects()
{
    const juce::File file = recentProjectsFile();
    juce::StringArray lines;
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
        return lines;
    // Line by line, so that one damaged line changes no other. A line that is not UTF-8 is left
    // out: the framework's text cannot hold it safely (it reads past the end of a character cut
    // short), and read in another encoding it would name another file.
    std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    for (const std::string_view line : library::detail::linesOfAnyEnd(text)) {
        const auto path = pathFromUtf8(line);
        if (path && path->trim().isNotEmpty())
            lines.add(*path);
    }
    return lines;
}

bool isListablePath(const juce::String& path)
{
    // What readRecentProjects gives back: one line of path text, not blank.
    const auto text = checkedPath(path);
    return text && !text->containsAnyOf("\r\n") && text->trim().isNotEmpty();
}

void noteRecentProject(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    // A path the readers would drop or split is not written: the list stays as it was.
    if (!isListablePath(path))
        return;
    juce::StringArray lines = readRecentProjects();
    for (int i = lines.size(); --i >= 0;)
        if (lines[i] == path)
            lines.remove(i);
    lines.insert(0, path);
    while (lines.size() > kRecentProjects)
        lines.remove(lines.size() - 1);
    const juce::File list = recentProjectsFile();
    if (!list.getParentDirectory().createDirectory().wasOk())
        return;
    settings::replaceWithText(list, lines.joinIntoString("\n"));
}

} // namespace jorv::ui
