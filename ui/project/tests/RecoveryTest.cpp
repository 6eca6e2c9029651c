// Recent projects, autosave and crash recovery as files: the recent list keeps eight distinct
// paths newest first in CR LF lines; a start offers a backup only after a run that left both
// its marker and its backup, moves that backup out of the new run's way first, sets an older
// run's backup aside when nothing is offered, and leaves recovery alone in a plug-in or a
// second copy; the autosave writes only a changed, touched project and remembers only what
// it really wrote; the period is held to one second ... one day; and the offer's bar places
// its text and pills and reports the choice.
#include "ui/hub/Recovery.h"
#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "ui/hub/tests/TestRig.h"
#include "ui/project/Autosave.h"
#include "ui/project/RecentProjects.h"
#include "ui/project/RecoveryBar.h"

#include <gtest/gtest.h>

namespace {

namespace recovery = jorv::ui::recovery;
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

class RecoveryTest : public ::testing::Test {
protected:
    ScopedHome home;

    static void make(const juce::File& f, const juce::String& text)
    {
        ASSERT_TRUE(f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(f.replaceWithText(text));
    }
};

TEST_F(RecoveryTest, AnOfferOnlyAfterARunThatLeftBothMarks)
{
    struct Case {
        bool flag;
        bool backup;
        const char* restore; // nullptr: unset
        recovery::Start what;
    };
    const Case cases[] = {
        {true, true, nullptr, recovery::Start::offer},
        {true, true, "", recovery::Start::offer},
        {true, true, "x", recovery::Start::offer},
        {true, true, "0", recovery::Start::keep},
        {true, true, "1yes", recovery::Start::restore},
        {true, false, "1", recovery::Start::nothing}, // a flag alone
        {false, true, nullptr, recovery::Start::nothing}, // an orderly exit
        {false, false, nullptr, recovery::Start::nothing},
    };
    for (const Case& c : cases) {
        ScopedHome fresh;
        if (c.flag)
            make(recovery::flagFile(), "");
        if (c.backup)
            make(recovery::autosaveFile(), "crashed run");
        const auto restore = c.restore ? std::optional<std::string>(c.restore) : std::nullopt;
        const recovery::StartUp s = recovery::begin(false, false, restore);
        EXPECT_EQ(s.start, c.what) << c.flag << c.backup << (c.restore ? c.restore : "-");
        EXPECT_TRUE(recovery::flagFile().existsAsFile()) << "this run is marked";
        switch (c.what) {
        default:
            break;
        case recovery::Start::offer:
            EXPECT_EQ(s.backup, recovery::offeredFile());
            EXPECT_EQ(s.backup.loadFileAsString(), "crashed run");
            EXPECT_FALSE(recovery::autosaveFile().exists()) << "out of the new run's way";
            break;
        case recovery::Start::restore:
        case recovery::Start::keep:
            EXPECT_EQ(s.backup, recovery::autosaveFile());
            EXPECT_EQ(s.backup.loadFileAsString(), "crashed run");
            break;
        case recovery::Start::nothing:
            EXPECT_FALSE(recovery::autosaveFile().exists());
            if (c.backup)
                EXPECT_EQ(recovery::previousFile().loadFileAsString(), "crashed run") << "an older run's, set aside";
            break;
        }
    }
}

TEST_F(RecoveryTest, FoldersInPlaceOfTheFilesCountAsMissing)
{
    ASSERT_TRUE(recovery::flagFile().createDirectory().wasOk());
    make(recovery::autosaveFile(), "x");
    EXPECT_EQ(recovery::begin(false, false, std::nullopt).start, recovery::Start::nothing);
}

TEST_F(RecoveryTest, APluginAndASecondCopyLeaveRecoveryAlone)
{
    make(recovery::flagFile(), "");
    make(recovery::autosaveFile(), "first copy's");
    EXPECT_EQ(recovery::begin(true, false, std::string("1")).start, recovery::Start::plugin);
    EXPECT_EQ(recovery::begin(false, true, std::string("1")).start, recovery::Start::secondCopy);
    EXPECT_TRUE(recovery::folder().isDirectory());
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "first copy's");
}

TEST_F(RecoveryTest, DecliningTwiceKeepsOnlyTheLatest)
{
    for (const char* text : {"first crash", "second crash"}) {
        make(recovery::flagFile(), "");
        make(recovery::autosaveFile(), text);
        const recovery::StartUp s = recovery::begin(false, false, std::nullopt);
        ASSERT_EQ(s.start, recovery::Start::offer);
        EXPECT_TRUE(recovery::setAside(s.backup));
    }
    EXPECT_EQ(recovery::declinedFile().loadFileAsString(), "second crash");
    EXPECT_FALSE(recovery::offeredFile().exists());
    EXPECT_FALSE(recovery::autosaveFile().exists());
}

TEST_F(RecoveryTest, AutosavePeriodInTicks)
{
    struct Case {
        const char* value; // nullptr: unset
        int ticks;
    };
    const Case cases[] = {
        {nullptr, 14400}, {"30", 3600}, {"", 14400}, {"5", 600}, {"2.5", 240}, {"1", 120}, {"0", 120}, {"-5", 120},
        {"soon", 120}, {"86400", 86400 * 120}, {"99999999999", 86400 * 120}, // no overflow switches it off
    };
    for (const Case& c : cases) {
        const auto value = c.value ? std::optional<std::string>(c.value) : std::nullopt;
        EXPECT_EQ(recovery::autosaveTicks(value), c.ticks) << (c.value ? c.value : "unset");
    }
}

TEST_F(RecoveryTest, AutosaveWritesChangedWorkAndRetriesAFailedWrite)
{
    recovery::Autosave autosave;
    autosave.last = "start";
    using Outcome = recovery::Autosave::Outcome;
    EXPECT_EQ(autosave.offer("start", false), Outcome::Unchanged);
    EXPECT_EQ(autosave.offer("untouched", true), Outcome::Fresh);
    EXPECT_EQ(autosave.last, "start");
    EXPECT_FALSE(recovery::autosaveFile().exists());

    // A folder where the file should be: the write fails, is logged, and is tried again.
    ASSERT_TRUE(recovery::autosaveFile().createDirectory().wasOk());
    ASSERT_TRUE(recovery::autosaveFile().getChildFile("in the way").replaceWithText("x"));
    EXPECT_EQ(autosave.offer("{\n\"bpm\": 120\n}", false), Outcome::Failed);
    EXPECT_EQ(autosave.last, "start") << "a failed write counts as nothing written";
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("recovery: autosave failed, could not write "));
    ASSERT_TRUE(recovery::autosaveFile().deleteRecursively());
    EXPECT_EQ(autosave.offer("{\n\"bpm\": 120\n}", false), Outcome::Written);
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "{\r\n\"bpm\": 120\r\n}");
    EXPECT_EQ(autosave.offer("{\n\"bpm\": 120\n}", false), Outcome::Unchanged);
}

class RecoveryBarTest : public ::testing::Test, protected jorv::test::GuiTest { };

TEST_F(RecoveryBarTest, PillsAtTheRightTextOnTheLeftAndTheChoice)
{
    jorv::ui::RecoveryBar bar;
    bar.setBounds(0, 0, 1000, 34);
    EXPECT_EQ(bar.startFresh.getBounds(), juce::Rectangle<int>(892, 6, 96, 22));
    EXPECT_EQ(bar.restore.getBounds(), juce::Rectangle<int>(802, 6, 84, 22));
    EXPECT_EQ(bar.textArea(), juce::Rectangle<int>(12, 0, 778, 34));
    EXPECT_TRUE(bar.restore.on);
    EXPECT_TRUE(bar.startFresh.outlined);

    std::vector<bool> choices;
    bar.restore.onClick();
    bar.onChoice = [&choices](bool restore) { choices.push_back(restore); };
    bar.restore.onClick();
    bar.startFresh.onClick();
    EXPECT_EQ(choices, (std::vector<bool> {true, false})) << "an unset callback does nothing";

    bar.setBounds(0, 0, 10, 34); // narrower than its pills: nothing is negative
    EXPECT_GE(bar.textArea().getWidth(), 0);
}

} // namespace
