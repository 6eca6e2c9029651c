// The recent-projects list, "recent-projects.txt", on any bytes, and a project noted in it
// whose file name is the input's first bytes: reading the list returns lines of path text
// that are not blank; and noting the project keeps at most eight lines, with the project's
// own path first and once, no blank line, and every line of the file read back, when the
// list can give that path back (path text), and else leaves the file as it was.
#include "jorv/library/TextLines.h"
#include "services/project/RecentProjects.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using jorv::library::detail::isPathText;
    using namespace jorv::ui;
    jorv::fuzz::privateHome();
    jorv::fuzz::putFile(recentProjectsFile(), data, size);

    const juce::StringArray before = readRecentProjects();
    for (const juce::String& line : before) {
        require(line.trim().isNotEmpty(), "no blank line");
        require(isPathText(line.toStdString()), "every line is path text");
    }

    // A file name: any bytes but a slash, a line end or NUL. The project's path holds them as
    // the framework holds a path it hands over (a chosen or dropped file), which its own
    // check lets through even where they are no UTF-8 by the standard's rules (an overlong
    // form).
    std::string name;
    for (std::size_t i = 0; i < size && name.size() < 24; ++i)
        if (data[i] != '/' && data[i] != '\n' && data[i] != '\r' && data[i] != 0)
            name += static_cast<char>(data[i]);
    const std::string path = "/home/someone/Music/" + name + "x.jorv";
    if (!juce::CharPointer_UTF8::isValidString(path.c_str(), static_cast<int>(path.size())))
        return 0;
    const juce::File project(juce::String::fromUTF8(path.c_str(), static_cast<int>(path.size())));
    noteRecentProject(project);
    const juce::StringArray lines = readRecentProjects();
    juce::MemoryBlock file;
    recentProjectsFile().loadFileAsData(file);
    const std::string_view bytes(static_cast<const char*>(file.getData()), file.getSize());
    if (!isPathText(project.getFullPathName().toStdString())) {
        require(bytes == std::string_view(reinterpret_cast<const char*>(data), size) && lines == before,
            "a path the list cannot give back leaves the list as it was");
        return 0;
    }
    int at = 0;
    for (const std::string_view line : jorv::library::detail::linesOfAnyEnd(bytes)) {
        const auto text = pathFromUtf8(line);
        require(text && at < lines.size() && *text == lines[at++], "every line written is read back");
    }
    require(at == lines.size(), "nothing is read that was not written");
    require(lines.size() >= 1 && lines.size() <= kRecentProjects, "at most eight projects");
    require(lines[0] == project.getFullPathName(), "the project noted comes first");
    for (int i = 0; i < lines.size(); ++i) {
        require(lines[i].trim().isNotEmpty(), "no blank line");
        require(i == 0 || lines[i] != lines[0], "the project noted stands once");
    }
    return 0;
}
