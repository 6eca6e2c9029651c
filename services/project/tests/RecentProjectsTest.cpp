// The recent-projects list round trip: whatever path a project has, what the writer puts in
// "recent-projects.txt" is what the readers give back. A path the readers would drop (not
// UTF-8 by the standard's rules, such as an overlong '<' the framework itself takes for text)
// or split (a line break) is not written, and the list stays as it was; every other path is
// listed first, byte for byte.
#include "services/project/RecentProjects.h"
#include "app/tests/TestHome.h"
#include "jorv/library/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Every line of the list file that is not blank, as bytes.
std::vector<std::string> fileLines()
{
    juce::MemoryBlock bytes;
    if (!jorv::ui::recentProjectsFile().loadFileAsData(bytes))
        return {};
    std::vector<std::string> lines;
    const std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    for (const std::string_view line : jorv::library::detail::linesOfAnyEnd(text))
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            lines.emplace_back(line);
    return lines;
}

TEST(RecentProjectsRoundTrip, WhatIsWrittenIsWhatIsReadBack)
{
    struct Case {
        const char* what;
        std::string path; // the bytes of the project's full path, as the framework may hold them
        bool listed;
    };
    const Case cases[] = {
        {"plain", "/home/me/Song.jorv", true},
        {"UTF-8", "/home/me/M\xc3\xbcller \xe2\x80\x94 \xf0\x9f\x8e\xb9.jorv", true},
        {"blanks around the name", "/home/me/ Song .jorv", true},
        {"overlong '<'",
            "/home/me/a\xc0\xbc"
            "b.jorv",
            false},
        {"overlong DEL",
            "/home/me/a\xc1\xbf"
            "b.jorv",
            false},
        {"overlong three bytes", "/home/me/\xe0\x80\x80.jorv", false},
        {"surrogate", "/home/me/\xed\xa0\x80.jorv", false},
        {"above U+10FFFF", "/home/me/\xf4\x90\x80\x80.jorv", false},
        {"line feed", "/home/me/a\nb.jorv", false},
        {"carriage return", "/home/me/a\rb.jorv", false},
    };
    for (const Case& c : cases) {
        jorv::test::ScopedHome home;
        jorv::ui::noteRecentProject(juce::File("/home/me/Before.jorv"));
        const juce::File project(juce::String::fromUTF8(c.path.data(), static_cast<int>(c.path.size())));
        ASSERT_EQ(project.getFullPathName().toStdString(), c.path) << c.what << ": the framework keeps the bytes";
        EXPECT_EQ(jorv::ui::isListablePath(project.getFullPathName()), c.listed) << c.what;

        jorv::ui::noteRecentProject(project);
        const juce::StringArray read = jorv::ui::readRecentProjects();
        std::vector<std::string> readBytes;
        for (const auto& line : read)
            readBytes.push_back(line.toStdString());
        EXPECT_EQ(readBytes, fileLines()) << c.what << ": every line written is read back";
        const std::vector<std::string> expected = c.listed ? std::vector<std::string> {c.path, "/home/me/Before.jorv"}
                                                           : std::vector<std::string> {"/home/me/Before.jorv"};
        EXPECT_EQ(readBytes, expected) << c.what;
    }
}

} // namespace
