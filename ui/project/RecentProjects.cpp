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

} // namespace jorv::ui
