// The hearts file keeps one path a line with CR LF line ends in code-point order, reads any
// line end, trims and drops repeats, and reports a write that fails (leaving the old file).
#include "ui/library/SampleHearts.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

namespace {

namespace hearts = jorv::ui::hearts;

TEST(SampleHeartsTest, ReadsAnyLineEndAndWritesCrLfSorted)
{
    struct Case {
        const char* text;
        std::set<juce::String> paths;
    };
    const Case cases[] = {
        {"", {}},
        {"/b.wav\n\n  /a.wav  \n/b.wav\n", {"/a.wav", "/b.wav"}},
        {"/a.wav\r\n/c d.wav\r/b.wav", {"/a.wav", "/b.wav", "/c d.wav"}},
        {" \t\r\n\r\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hearts::parse(c.text), c.paths) << c.text;

    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("support/sample-hearts.txt");
    EXPECT_TRUE(hearts::read(file).empty()) << "a missing file";
    ASSERT_TRUE(hearts::write(file, {"/z.wav", "/B.wav", "/a.wav"}));
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    EXPECT_EQ(bytes.toString(), "/B.wav\r\n/a.wav\r\n/z.wav\r\n");
    EXPECT_EQ(hearts::read(file).size(), 3u);
    ASSERT_TRUE(hearts::write(file, {}));
    EXPECT_EQ(file.getSize(), 0);
}

TEST(SampleHeartsTest, AFailedWriteSaysSo)
{
    jorv::test::ScopedHome home;
    // The support folder's name is taken by a file: nothing can be written under it.
    const juce::File blocker = home.home().getChildFile("support");
    ASSERT_TRUE(blocker.replaceWithText("a file"));
    EXPECT_FALSE(hearts::write(blocker.getChildFile("sample-hearts.txt"), {"/a.wav"}));
    // The file's own name taken by a folder: the folder stays.
    const juce::File taken = home.home().getChildFile("sample-hearts.txt");
    ASSERT_TRUE(taken.createDirectory().wasOk());
    ASSERT_TRUE(taken.getChildFile("inside").replaceWithText("x"));
    EXPECT_FALSE(hearts::write(taken, {"/a.wav"}));
    EXPECT_TRUE(taken.isDirectory());
}

} // namespace
