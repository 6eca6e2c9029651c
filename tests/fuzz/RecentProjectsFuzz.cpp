// The recent-projects list, "recent-projects.txt", on any bytes, and a project noted in it
// whose file name is the input's first bytes, made text: reading the list returns lines that
// are not blank; and noting the project keeps at most eight lines, with the project's own path
// first and once, and no blank line.
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"
#include "ui/project/RecentProjects.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    jorv::fuzz::privateHome();
    jorv::fuzz::putFile(recentProjectsFile(), data, size);

    for (const juce::String& line : readRecentProjects())
        require(line.trim().isNotEmpty(), "no blank line");

    // A file name: any bytes but a slash, a line end or NUL.
    std::string name;
    for (std::size_t i = 0; i < size && name.size() < 24; ++i)
        if (data[i] != '/' && data[i] != '\n' && data[i] != '\r' && data[i] != 0)
            name += static_cast<char>(data[i]);
    const juce::File project("/home/someone/Music/"
        + juce::String::createStringFromData(name.data(), static_cast<int>(name.size())) + "x.jorv");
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
