// The tagger's bench hook as the main window runs it at start-up: on a thread of its own,
// with the hook's model and folder.
#include "services/ai/tests/TaggerRig.h"

#include "app/Diagnostics.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

namespace {

TEST(AiTaggerWorkersTest, TheBenchHookRunsFromTheMainWindowOnAThreadOfItsOwn)
{
    jorv::test::TaggerRig rig;
    rig.makePack(3);
    setenv("JORV_TAG_BENCH", "bench-model", 1);
    setenv("JORV_BENCH_FOLDER", rig.pack.getFullPathName().toRawUTF8(), 1);
    {
        jorv::test::QuietUpdates quietUpdates;
        jorv::test::TestRig audio;
        MainComponent main(audio);
        unsetenv("JORV_TAG_BENCH");
        unsetenv("JORV_BENCH_FOLDER");
        // The window's settings object holds no key with the keychain off: the bench reports
        // the failure, which is enough to show it ran with the hook's model and folder.
        EXPECT_TRUE(jorv::test::GuiTest::pumpUntil(
            [] { return jorv::ui::diag::readAll().contains("bench OpenAI bench-model: 3 files under Test Pack"); }));
    }
    juce::Thread::sleep(200); // the bench thread prints its line and ends
}

} // namespace
