// The private temporary folder and its files: the runtime folder is used only when it is
// ours and closed to others, the fallback under the home folder otherwise; the folder ends
// up 0700 even when it was made more open, a link in its place is refused; files are made
// 0600, exclusively, never through a planted link, numbered when the name is taken; and
// recordings are kept in the day's takes folder under their own names.
#include "app/TempFiles.h"
#include "app/Diagnostics.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using jorv::ui::privateTempFolder;

unsigned modeOf(const juce::File& f)
{
    struct stat st { };
    if (::lstat(f.getFullPathName().toRawUTF8(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 0777;
}

class TempFilesTest : public ::testing::Test {
protected:
    std::unique_ptr<jorv::test::TempDir> folder;
    juce::File scratch;
    std::optional<std::string> oldRuntime;

    void SetUp() override
    {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime = v;
        // Tests run in parallel processes: the folder's name is one no other can be given.
        folder = std::make_unique<jorv::test::TempDir>();
        scratch = juce::File(juce::String(folder->path().string()));
        ::chmod(scratch.getFullPathName().toRawUTF8(), 0700);
    }
    void TearDown() override
    {
        if (oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        folder.reset();
    }
    static juce::File fallback()
    {
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache/Jorv Studio/tmp");
    }
};

TEST_F(TempFilesTest, RuntimeFolderOnlyWhenItIsOursAndClosed)
{
    struct Case {
        const char* name;
        unsigned runtimeMode; // 0: XDG_RUNTIME_DIR unset
        bool relative;
        bool usesRuntime;
    };
    for (const Case& c : {Case {"closed", 0700, false, true}, Case {"open to others", 0755, false, false},
             Case {"unset", 0, false, false}, Case {"relative", 0700, true, false}}) {
        SCOPED_TRACE(c.name);
        const juce::File runtime = scratch.getChildFile(c.name);
        ASSERT_TRUE(runtime.createDirectory().wasOk());
        ::chmod(runtime.getFullPathName().toRawUTF8(), c.runtimeMode == 0 ? 0700 : c.runtimeMode);
        if (c.runtimeMode == 0)
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", c.relative ? c.name : runtime.getFullPathName().toRawUTF8(), 1);
        juce::String error;
        const juce::File folder = privateTempFolder(&error);
        ASSERT_TRUE(folder.isDirectory()) << error;
        EXPECT_EQ(folder, c.usesRuntime ? runtime.getChildFile("Jorv Studio") : fallback());
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST_F(TempFilesTest, AnOpenFolderIsClosedAndALinkIsRefused)
{
    ::setenv("XDG_RUNTIME_DIR", scratch.getFullPathName().toRawUTF8(), 1);
    const juce::File mine = scratch.getChildFile("Jorv Studio");
    ASSERT_TRUE(mine.createDirectory().wasOk());
    ::chmod(mine.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ(privateTempFolder(), mine);
    EXPECT_EQ(modeOf(mine), 0700u);

    // A link where the folder should be is not followed: the fallback serves instead.
    ASSERT_TRUE(mine.deleteRecursively());
    const juce::File elsewhere = scratch.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory().wasOk());
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), mine.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(privateTempFolder(), fallback());
}

TEST_F(TempFilesTest, FilesArePrivateExclusiveAndNumbered)
{
    juce::File first, second, third;
    {
        auto a = jorv::ui::createPrivateFile(scratch, "take", ".wav", first);
        ASSERT_NE(a, nullptr);
        a->writeText("one", false, false, nullptr);
    }
    EXPECT_EQ(first, scratch.getChildFile("take.wav"));
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_EQ(first.loadFileAsString(), "one");

    // Taken names are never opened again; a link planted at the next name is not followed.
    const juce::File target = scratch.getChildFile("target.txt");
    ASSERT_TRUE(target.replaceWithText("untouched"));
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(),
                  scratch.getChildFile("take (2).wav").getFullPathName().toRawUTF8()),
        0);
    {
        auto b = jorv::ui::createPrivateFile(scratch, "take", ".wav", second);
        ASSERT_NE(b, nullptr);
        b->writeText("two", false, false, nullptr);
        // Seeking back and overwriting, as the WAV writer does with its header.
        EXPECT_TRUE(b->setPosition(0));
        b->writeText("T", false, false, nullptr);
        EXPECT_EQ(b->getPosition(), 1);
    }
    EXPECT_EQ(second, scratch.getChildFile("take (3).wav"));
    EXPECT_EQ(second.loadFileAsString(), "Two");
    EXPECT_EQ(first.loadFileAsString(), "one");
    EXPECT_EQ(target.loadFileAsString(), "untouched");

    EXPECT_EQ(jorv::ui::createPrivateFile(scratch.getChildFile("missing"), "take", ".wav", third), nullptr);
    EXPECT_EQ(third, juce::File());
}

TEST_F(TempFilesTest, TakesAreKeptInTheDaysFolderUnderTheirNames)
{
    const juce::File day = jorv::ui::takesFolderToday();
    EXPECT_EQ(day.getParentDirectory(), jorv::ui::supportFolder().getChildFile("Takes"));
    EXPECT_EQ(day.getFileName(), juce::Time::getCurrentTime().formatted("%Y-%m-%d"));

    const juce::File a = scratch.getChildFile("Jorv Studio master 1.wav");
    ASSERT_TRUE(a.replaceWithText("first"));
    const juce::File kept = jorv::ui::keepInTakes(a);
    EXPECT_EQ(kept, day.getChildFile("Jorv Studio master 1.wav"));
    EXPECT_FALSE(a.exists());
    EXPECT_EQ(kept.loadFileAsString(), "first");

    ASSERT_TRUE(a.replaceWithText("second"));
    const juce::File again = jorv::ui::keepInTakes(a);
    EXPECT_NE(again, kept);
    EXPECT_EQ(again.getParentDirectory(), day);
    EXPECT_EQ(again.loadFileAsString(), "second");
    EXPECT_EQ(kept.loadFileAsString(), "first");

    EXPECT_EQ(jorv::ui::keepInTakes(scratch.getChildFile("gone.wav")), juce::File());
    kept.deleteFile();
    again.deleteFile();
}

} // namespace
