// The recent-projects list, "recent-projects.txt", on any bytes: reading it returns lines
// that are not blank; and noting a project keeps at most eight lines, the project first and
// once, with no blank line.
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"
#include "ui/project/RecentProjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    jorv::fuzz::privateHome();
    jorv::fuzz::putFile(recentProjectsFile(), data, size);

    for (const juce::String& line : readRecentProjects())
        require(line.trim().isNotEmpty(), "no blank line");

    const juce::File project("/home/someone/Music/Set list.jorv");
    noteRecentProject(project);
    const juce::StringArray lines = readRecentProjects();
    require(lines.size() >= 1 && lines.size() <= kRecentProjects, "at most eight projects");
    require(lines[0] == project.getFullPathName(), "the project noted comes first");
    for (int i = 0; i < lines.size(); ++i) {
        require(lines[i].trim().isNotEmpty(), "no blank line");
        require(i == 0 || lines[i] != lines[0], "the project noted stands once");
    }
    return 0;
}
