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

namespace {

using jorv::test::ScopedHome;

class RecentProjectsList : public ::testing::Test {
protected:
    ScopedHome home;
    juce::File project(const juce::String& name) { return home.home().getChildFile(name); }
};

TEST_F(RecentProjectsList, NewestFirstDistinctAtMostEight)
{
    for (int i = 0; i < 9; ++i)
        jorv::ui::noteRecentProject(project("song" + juce::String(i) + ".jorv"));
    juce::StringArray lines = jorv::ui::readRecentProjects();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], project("song8.jorv").getFullPathName());
    EXPECT_EQ(lines[7], project("song1.jorv").getFullPathName()) << "the oldest of nine went";

    jorv::ui::noteRecentProject(project("song3.jorv"));
    lines = jorv::ui::readRecentProjects();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], project("song3.jorv").getFullPathName());
    EXPECT_EQ(lines.indexOf(project("song3.jorv").getFullPathName(), false, 1), -1) << "once only";
}

TEST_F(RecentProjectsList, AHandWrittenListIsCleanedAndWrittenWithCrLf)
{
    const juce::File list = jorv::ui::recentProjectsFile();
    ASSERT_TRUE(list.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(list.replaceWithText("/a/One.jorv\n\n   \n/a/one.jorv\n/a/Two.jorv\n", false, false, "\n"));
    jorv::ui::noteRecentProject(juce::File("/a/Two.jorv"));
    EXPECT_EQ(list.loadFileAsString(), "/a/Two.jorv\r\n/a/One.jorv\r\n/a/one.jorv") << "case tells paths apart";
}

TEST_F(RecentProjectsList, ALineThatIsNotUtf8SpoilsNoOtherLine)
{
    // A Latin-1 line (a project saved elsewhere) is left out, and so is one with an overlong
    // NUL, which the framework's text would cut to another project's path; the UTF-8 lines
    // round them read as they were written, not as text of another encoding.
    const juce::File list = jorv::ui::recentProjectsFile();
    ASSERT_TRUE(list.getParentDirectory().createDirectory().wasOk());
    const std::string bytes
        = "/home/me/m\xc3\xbcller.jorv\r\n/home/me/Caf\xe9.jorv\r\n/home/me/x.jorv\xc0\x80.bak\r\n/home/me/x.jorv";
    ASSERT_TRUE(list.replaceWithData(bytes.data(), bytes.size()));
    const juce::StringArray lines = jorv::ui::readRecentProjects();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "/home/me/m\xc3\xbcller.jorv");
    EXPECT_EQ(lines[1], "/home/me/x.jorv");
}

} // namespace
