// The kind pass as the main window starts it: the library it loads is settled at start-up.
#include "services/ai/tests/KindTones.h"

#include "app/Diagnostics.h"
#include "services/library/TagLibrary.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

namespace {

using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::test::kindRowFor;
using jorv::test::toneWithTail;
using jorv::test::writeKindTone;

// The window finds its library on disk: the row goes into tags.csv before MainComponent is built,
// so the pass meets it at start-up.
TEST(KindPassThreadsTest, TheMainWindowSettlesTheLibraryAtStartUp)
{
    jorv::test::GuiTest env;
    SampleTags row
        = kindRowFor(writeKindTone(env.home.home().getChildFile("pack"), "take.wav", toneWithTail(6.0, 0.0)));
    const juce::File support = jorv::ui::supportFolder();
    ASSERT_TRUE(support.createDirectory());
    jorv::library::TagStore store;
    store.merge(std::vector<SampleTags> {row});
    ASSERT_TRUE(support.getChildFile("tags.csv").replaceWithText(store.toCsv()));

    jorv::test::TestRig rig;
    MainComponent main(rig);
    // The pass reports through the log, so messages are pumped until its line shows. The wait is
    // an ASSERT because the checks below mean nothing before the pass has run.
    ASSERT_TRUE(jorv::test::GuiTest::pumpUntil(
        [] { return jorv::ui::diag::readAll().contains("kind pass: looked at 1 files"); }));
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("settled 1"));
    // The row is looked up again by path, as the window holds its own store and not the local one.
    EXPECT_EQ(main.tagLibrary.store.find(row.path)->kind.value, Kind::Loop);
}

} // namespace
