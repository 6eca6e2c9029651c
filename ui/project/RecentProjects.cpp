/*
 * Keeps the recent-projects list in a text file that is read and rewritten whole. Noting a project
 * reads the list, drops the path's earlier entries, puts it first, cuts the tail and writes the
 * result back, so nothing is held in memory between calls.
 */
#include "ui/project/RecentProjects.h"

#include "app/Diagnostics.h"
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
    // Each line is kept byte for byte: a path's bytes need not be UTF-8, and read as text of
    // another encoding they would name another file.
    std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    // Left in, the byte order mark would become part of the first path.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    for (const std::string_view line : library::detail::linesOfAnyEnd(text)) {
        const juce::String path = juce::String::fromUTF8(line.data(), static_cast<int>(line.size()));
        if (path.trim().isNotEmpty())
            lines.add(path);
    }
    return lines;
}

void noteRecentProject(const juce::File& file)
{
    juce::StringArray lines = readRecentProjects();
    const juce::String path = file.getFullPathName();
    // From the end, so a removal does not shift the entries still to be checked: with A, B, C
    // listed, noting C gives C, A, B.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i] == path)
            lines.remove(i);
    lines.insert(0, path);
    while (lines.size() > kRecentProjects)
        lines.remove(lines.size() - 1);
    const juce::File list = recentProjectsFile();
    if (!list.getParentDirectory().createDirectory().wasOk())
        return;
    list.replaceWithText(lines.joinIntoString("\n"), false, false, "\r\n");
}

} // namespace jorv::ui
