// The dry run's stand-in: it writes its report to the destination it is given (a file whose
// folder is made and whose old text is replaced), logs that the dry run is not built yet,
// and calls its done function from the message loop, not from inside start.
#include "ui/ai/AiDryRun.h"
#include "app/Diagnostics.h"
#include "ui/hub/tests/TestRig.h"

#include <gtest/gtest.h>

namespace {

TEST(AiDryRunTest, ReportsToItsFileAndEndsFromTheMessageLoop)
{
    jorv::test::GuiTest env;
    const juce::File report = env.home.home().getChildFile("reports/deep/dry.txt");
    for (int run = 0; run < 2; ++run) {
        if (run == 1)
            ASSERT_TRUE(report.replaceWithText("an older, longer report that must go"));
        jorv::ui::AiDryRun dry;
        bool done = false;
        dry.start("techno with strings", report.getFullPathName(), [&done] { done = true; });
        EXPECT_FALSE(done);
        ASSERT_TRUE(jorv::test::GuiTest::pumpUntil([&done] { return done; }));
        EXPECT_EQ(report.loadFileAsString(), jorv::ui::AiDryRun::reportText("techno with strings"));
    }
    EXPECT_EQ(jorv::ui::AiDryRun::reportText("x"), "dry run: not built yet (brief: x)\n");
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("dry run: not built yet"));
}

} // namespace
