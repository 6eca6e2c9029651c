#include "ui/project/RecentProjects.h"

#include "app/Diagnostics.h"

namespace jorv::ui {

juce::File recentProjectsFile()
{
    return supportFolder().getChildFile("recent-projects.txt");
}

juce::StringArray readRecentProjects()
{
    const juce::File file = recentProjectsFile();
    juce::StringArray lines;
    if (!file.existsAsFile())
        return lines;
    lines.addLines(file.loadFileAsString());
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove(i);
    return lines;
}

void noteRecentProject(const juce::File& file)
{
    juce::StringArray lines = readRecentProjects();
    const juce::String path = file.getFullPathName();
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
