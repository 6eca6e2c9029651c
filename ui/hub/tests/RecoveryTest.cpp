// Crash recovery at start-up, on a private support folder: after an orderly exit nothing is
// offered and the old backup is set aside as "autosave-previous.jorv"; a flag without a
// backup (or a folder in place of either file) offers nothing; a crashed run's backup is
// moved to "autosave-offered.jorv" before the new run's autosave can write, so the offer
// keeps it whole; JORV_RESTORE 0 leaves it and 1 restores it; a plug-in and a second copy
// make no flag and touch no backup; START FRESH keeps only the last declined backup; and the
// autosave period is two minutes by default and always between 1 second and one day.
#include "ui/hub/Recovery.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

namespace {

namespace recovery = jorv::ui::recovery;
using jorv::ui::recovery::Start;

class RecoveryTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;

    static void crashedRun(const char* backup = "last run")
    {
        recovery::folder().createDirectory();
        recovery::flagFile().create();
        recovery::autosaveFile().replaceWithText(backup);
    }
};

TEST_F(RecoveryTest, OrderlyExitOffersNothingAndSetsTheOldBackupAside)
{
    recovery::folder().createDirectory();
    recovery::autosaveFile().replaceWithText("from an orderly run");
    const auto begun = recovery::begin(false, false, std::nullopt);
    EXPECT_EQ(begun.start, Start::nothing);
    EXPECT_TRUE(recovery::flagFile().existsAsFile());
    EXPECT_FALSE(recovery::autosaveFile().exists());
    EXPECT_EQ(recovery::previousFile().loadFileAsString(), "from an orderly run");
}

TEST_F(RecoveryTest, AnOfferNeedsBothFilesAsFiles)
{
    // A flag alone: no offer; the flag is kept for this run.
    recovery::folder().createDirectory();
    recovery::flagFile().create();
    EXPECT_EQ(recovery::begin(false, false, std::nullopt).start, Start::nothing);
    EXPECT_TRUE(recovery::flagFile().existsAsFile());

    // Folders of those names count as missing.
    recovery::autosaveFile().createDirectory();
    EXPECT_EQ(recovery::begin(false, false, std::nullopt).start, Start::nothing);
    recovery::autosaveFile().deleteRecursively();
    recovery::flagFile().deleteFile();
    recovery::flagFile().createDirectory();
    recovery::autosaveFile().replaceWithText("x");
    EXPECT_EQ(recovery::begin(false, false, std::nullopt).start, Start::nothing);
}

TEST_F(RecoveryTest, CrashedRunsBackupIsMovedOutOfTheAutosavesWay)
{
    crashedRun("what you were doing");
    const auto begun = recovery::begin(false, false, std::string("yes"));
    EXPECT_EQ(begun.start, Start::offer);
    EXPECT_EQ(begun.backup, recovery::offeredFile());
    EXPECT_EQ(begun.backup.loadFileAsString(), "what you were doing");
    EXPECT_FALSE(recovery::autosaveFile().exists()); // this run's autosave writes elsewhere
    EXPECT_TRUE(recovery::flagFile().existsAsFile()); // made before the offer is answered

    // The empty value offers too.
    crashedRun();
    EXPECT_EQ(recovery::begin(false, false, std::string()).start, Start::offer);
}

TEST_F(RecoveryTest, RestoreHookKeepsOrRestores)
{
    crashedRun("kept");
    auto begun = recovery::begin(false, false, std::string("0 please"));
    EXPECT_EQ(begun.start, Start::keep);
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "kept"); // untouched

    crashedRun("restored");
    begun = recovery::begin(false, false, std::string("1"));
    EXPECT_EQ(begun.start, Start::restore);
    EXPECT_EQ(begun.backup, recovery::autosaveFile());
    EXPECT_EQ(begun.backup.loadFileAsString(), "restored");
}

TEST_F(RecoveryTest, PluginAndSecondCopyLeaveTheFilesAlone)
{
    crashedRun("first copy's");
    recovery::flagFile().deleteFile();
    EXPECT_EQ(recovery::begin(true, false, std::nullopt).start, Start::plugin);
    EXPECT_FALSE(recovery::flagFile().exists());
    recovery::flagFile().create();
    EXPECT_EQ(recovery::begin(false, true, std::string("1")).start, Start::secondCopy);
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), "first copy's");
    EXPECT_FALSE(recovery::offeredFile().exists());

    // The folder is made even for a plug-in.
    recovery::folder().deleteRecursively();
    recovery::begin(true, false, std::nullopt);
    EXPECT_TRUE(recovery::folder().isDirectory());
}

TEST_F(RecoveryTest, StartFreshKeepsOnlyTheLastDeclinedBackup)
{
    for (const char* run : {"first crash", "second crash"}) {
        crashedRun(run);
        const auto begun = recovery::begin(false, false, std::nullopt);
        ASSERT_EQ(begun.start, Start::offer);
        EXPECT_TRUE(recovery::setAside(begun.backup));
        EXPECT_FALSE(begun.backup.exists());
    }
    EXPECT_EQ(recovery::declinedFile().loadFileAsString(), "second crash");
}

TEST(RecoveryPeriodTest, AutosavePeriodInTicks)
{
    struct Case {
        std::optional<std::string> value;
        int ticks;
    };
    const Case cases[] = {
        {std::nullopt, 14400},
        {std::string(), 14400},
        {std::string("1"), 120},
        {std::string("-5"), 120},
        {std::string("0"), 120},
        {std::string("no number"), 120},
        {std::string("30"), 3600},
        {std::string("5s"), 600},
        {std::string("86400"), 86400 * 120},
        {std::string("17895698"), 86400 * 120}, // would overflow the count
        {std::string("99999999999"), 86400 * 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        EXPECT_EQ(recovery::autosaveTicks(c.value), c.ticks);
    }
}

} // namespace
