// The samples browser's wiring on the real main window over a rig without a device: the view
// opens and shuts from the master bar's pill, Control+L and Escape (clearing the list's
// filters first), once each, with the pill lit while it shows; tagging answers not yet saved
// reach "tags.csv" when the window goes. The browser's own decisions are tested on a stand-in
// window (ui/library/tests/SampleBrowserTest.cpp).
#include "app/Diagnostics.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/library/SamplesPanel.h"
#include "ui/master/MasterBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentSamplesTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::unique_ptr<MainComponent> main;

    void SetUp() override
    {
        ::setenv("JORV_TRAITS_PASS", "off", 1);
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
        main->setSize(1420, 900);
    }
    void TearDown() override
    {
        main.reset();
        ::unsetenv("JORV_TRAITS_PASS");
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    static int count(const juce::String& text, const juce::String& what)
    {
        int n = 0;
        for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
            ++n;
        return n;
    }
    jorv::ui::SamplesPanel& panel() { return *main->samplesPanel; }
};

TEST_F(MainComponentSamplesTest, OpensAndShutsOnceFromEveryDoor)
{
    ASSERT_NE(main->samplesPanel, nullptr);
    EXPECT_FALSE(panel().isVisible());
    auto& pill = *main->masterBar->samplesToggle;

    main->masterBar->onSamples();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(pill.on);
    main->openSamples(false);
    EXPECT_EQ(count(log(), "samples: open"), 1) << "opening again does nothing";

    const juce::KeyPress ctrlL('l', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_TRUE(main->windowShortcut(ctrlL));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(pill.on);
    EXPECT_EQ(count(log(), "samples: shut"), 1);
    EXPECT_TRUE(main->windowShortcut(ctrlL));
    EXPECT_TRUE(panel().isVisible());

    // Escape clears the list's filters first, then closes.
    panel().kindFilter = 1;
    ASSERT_TRUE(panel().listMode());
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().kindFilter, 0);
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel().isVisible());

    // A player drag resting on SAMPLES opens the hearted view.
    main->openSamples(true);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().kindFilter, 3);
}

TEST_F(MainComponentSamplesTest, AnsweredTagsReachTheFileWhenTheWindowGoes)
{
    const juce::File csv = main->tagLibrary.supportFolder().getChildFile("tags.csv");
    csv.deleteFile();
    jorv::library::SampleTags row;
    row.path = "/lib/b.wav";
    main->tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    main->browser->tagsSavePending = true;
    main->browser->tagsSaveFrom = juce::Time::getMillisecondCounter();
    main.reset();
    EXPECT_TRUE(csv.loadFileAsString().contains("/lib/b.wav"));
}

} // namespace
