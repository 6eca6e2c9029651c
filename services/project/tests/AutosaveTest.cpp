// The autosave writer: only changed work that is not the untouched session is written, and
// a failed write is logged, counts as nothing written and is tried again at the next offer.
#include "services/project/Autosave.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "services/project/RecoveryFiles.h"

#include <gtest/gtest.h>

namespace {

namespace recovery = jorv::ui::recovery;

// The recovery tests' fixture (ui/hub/tests/RecoveryTest.cpp): a HOME of its own.
class RecoveryTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;
};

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

} // namespace
