// Sharing wired into the real main window over a rig without a device (the flow's own
// decisions are tested on a fake host in ui/share/tests): the scenes panel's share button
// and headers open the sheet in its place on the window, on the header the panel selected;
// the panel's share mark follows the sheet; a grid edit that takes the target away and
// closing the scenes panel close the sheet. A cell's sample is decoded by the scene actions
// before the sheet counts it, and is then measured from their cache.
#include "app/Diagnostics.h"
#include "tests/support/FakeShareService.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/scenes/ScenesPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jorv::share::What;
using jorv::test::GuiTest;
using jorv::test::TestRig;

// A synth part that plays two notes: it needs no sample file.
void synthPart(jorv::SceneCell& cell, int player, int pitch)
{
    auto& part = cell.session.players[static_cast<std::size_t>(player)];
    part.playMode = 3;
    part.notes = {{0.0, 1.0, pitch, 0.8f}, {2.0, 1.0, pitch + 4, 0.8f}};
    cell.running[static_cast<std::size_t>(player)] = true;
}

class MainComponentShareWorkerTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;

    // Row 0: "INTRO" with two cells; row 1: one cell; row 2 a fill row.
    static void fillGrid(MainComponent& main)
    {
        auto& g = main.sceneGrid;
        g.rows[0] = "INTRO";
        for (const auto& [r, c] : std::vector<std::pair<int, int>> {{0, 0}, {0, 1}, {1, 2}, {2, 0}}) {
            jorv::SceneCell& cell = *g.cellAt(r, c);
            cell.occupied = true;
            cell.session = main.project->captureProject();
            synthPart(cell, 1, 60 + c);
        }
        g.cellAt(2, 0)->fill = true;
    }
};

TEST_F(MainComponentShareWorkerTest, TheScenesPanelOpensTheSheetInItsPlace)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    main.toggleScenesPanel();
    auto& panel = *main.scenesPanel;

    panel.onShare(0, -1); // the share button
    ASSERT_NE(main.sharePanel, nullptr);
    auto& sheet = *main.sharePanel;
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.getParentComponent(), &main);
    EXPECT_EQ(sheet.target.what, What::ROW);
    EXPECT_EQ(sheet.target.index, 0);
    EXPECT_EQ(panel.shareIndex, 0);
    EXPECT_TRUE(panel.shareOpen);
    EXPECT_EQ(sheet.loopCount, 2);
    EXPECT_EQ(main.sharePanel->getBounds(), juce::Rectangle<int>(main.getWidth() - 440, 53, 440, 315));
    sheet.columnPill.onClick();
    EXPECT_EQ(panel.shareWhat, 2);
    panel.onShare(0, -1);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(panel.shareIndex, -1);
    EXPECT_FALSE(panel.shareOpen);

    // The header the panel selected is the default target.
    panel.pressedRow = 1;
    panel.onShare(0, -1);
    EXPECT_EQ(sheet.target.index, 1);
    EXPECT_EQ(panel.shareIndex, 1);
    panel.onShare(0, -1);

    // A header's entry opens on its target; a grid edit that empties it closes the sheet.
    panel.onShare(2, 2);
    EXPECT_EQ(sheet.target.what, What::COLUMN);
    EXPECT_EQ(sheet.target.index, 2);
    *main.sceneGrid.cellAt(1, 2) = jorv::SceneCell {};
    panel.onGridChanged();
    EXPECT_FALSE(sheet.isVisible());

    // Closing the scenes panel closes the sheet too.
    panel.onShare(1, 0);
    ASSERT_TRUE(sheet.isVisible());
    main.toggleScenesPanel();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(MainComponentShareWorkerTest, TheSheetCountsTheScenesSamples)
{
    jorv::test::FakeShareService service;
    ASSERT_TRUE(service.ok());
    jorv::test::ScopedShareEndpoint endpoint(service.endpoint());
    MainComponent main(rig);
    main.stopTimer();
    fillGrid(main);
    const juce::File missing = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("gone-bass.wav");
    auto& part = main.sceneGrid.cellAt(1, 2)->session.players[4];
    part.playMode = 0;
    part.samplePath = missing.getFullPathName().toStdString();
    main.sceneGrid.cellAt(1, 2)->running[4] = true;
    main.toggleScenesPanel();

    main.scenesPanel->onShare(1, 1);
    auto& sheet = *main.sharePanel;
    EXPECT_TRUE(sheet.samplesLoading) << "the scene actions decode the cell's sample first";
    ASSERT_TRUE(pumpUntil([&] { return !sheet.samplesLoading; }, 10000));
    EXPECT_TRUE(sheet.blockerText.contains("gone-bass.wav")) << sheet.blockerText;
    EXPECT_EQ(sheet.loopCount, 1);

    main.scenes->sceneSampleCache[part.samplePath] = jorv::test::makeSample(std::vector<float>(48000, 0.25f));
    main.scenesPanel->onGridChanged();
    EXPECT_TRUE(sheet.blockerText.isEmpty()) << sheet.blockerText;
    EXPECT_EQ(sheet.loopCount, 2);
}

} // namespace
