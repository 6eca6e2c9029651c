// The master effects bar in the main window: the window hangs the open return EQ panel or
// MORE panel over the bar at its device's left edge (kept inside the window), hides the
// others, lays the scrim between the master bar and the effects bar directly behind the open
// panel with the mapping overlay still on top; Esc closes the EQ panel first, then a MORE
// panel; a press on the scrim closes both; the bar's targets are among the window's map
// targets; the record button starts and stops the rig's master recording and a finished
// take shows the bar idle; and the WAV/MP3 switch writes "general.json" at once.
#include "ui/hub/MainComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/tests/UiTestSupport.h"
#include "tests/support/TestRig.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/FxRules.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentMasterFxTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;

    static int indexOf(MainComponent& main, const juce::Component& c) { return main.getIndexOfChildComponent(&c); }
    static void pressScrim(MainComponent& main) { main.eqScrim.mouseDown(jorv::ui::test::mouse(main.eqScrim, {}, {})); }
};

TEST_F(MainComponentMasterFxTest, OpenPanelsHangOverTheirDeviceWithTheScrimBehind)
{
    MainComponent main(rig);
    auto& bar = *main.masterFxBar;
    const int barTop = bar.getY();
    ASSERT_GT(barTop, 200);
    EXPECT_FALSE(main.eqScrim.isVisible());

    bar.setEqOpen(0);
    const auto& delay = bar.deviceOf(0);
    auto& panel = *bar.eqPanels[0];
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(bar.eqPanels[1]->isVisible());
    EXPECT_EQ(panel.getBounds(),
        juce::Rectangle<int>(jorv::ui::fx::panelX(bar.getX() + delay.bounds.getX(), 320, main.getWidth()), barTop - 146,
            320, 147));
    EXPECT_EQ(panel.getBottom(), barTop + 1) << "its bottom edge overlaps the bar by a pixel";
    EXPECT_TRUE(main.eqScrim.isVisible());
    EXPECT_EQ(main.eqScrim.getBounds(),
        juce::Rectangle<int>(0, main.masterBar->getBottom(), main.getWidth(), barTop - main.masterBar->getBottom()));
    EXPECT_EQ(indexOf(main, main.eqScrim) + 1, indexOf(main, panel)) << "the scrim lies directly behind the panel";
    EXPECT_GT(indexOf(main, *main.mapOverlay), indexOf(main, panel)) << "the mapping overlay stays on top";

    // A MORE panel closes the EQ panel and takes its place over its own device.
    auto& comp = *bar.devices[5];
    comp.morePill->onClick();
    EXPECT_FALSE(panel.isVisible());
    auto& more = *comp.morePanel;
    EXPECT_TRUE(more.isVisible());
    EXPECT_EQ(more.getHeight(), 81);
    EXPECT_EQ(more.getY(), barTop - 80);
    EXPECT_EQ(more.getWidth(), std::max(static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), more.title()))) + 28,
                                   static_cast<int>(std::lround(more.cellWidth * 4.0f)) + 2));
    EXPECT_EQ(more.getX(), jorv::ui::fx::panelX(bar.getX() + comp.bounds.getX(), more.getWidth(), main.getWidth()));
    EXPECT_EQ(indexOf(main, main.eqScrim) + 1, indexOf(main, more));

    // Esc: the open MORE panel goes; with nothing open it goes on to the window's other uses.
    EXPECT_TRUE(main.windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(more.isVisible());
    EXPECT_FALSE(main.eqScrim.isVisible());
    EXPECT_EQ(bar.moreOpen, -1);

    // Esc closes an open EQ panel before anything else.
    bar.setEqOpen(1);
    EXPECT_TRUE(main.windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(bar.eqOpen, -1);
    EXPECT_FALSE(bar.eqPanels[1]->isVisible());
    EXPECT_FALSE(bar.deviceOf(1).eqPill->on);

    // The scrim closes whatever is open.
    bar.setEqOpen(1);
    pressScrim(main);
    EXPECT_EQ(bar.eqOpen, -1);
    bar.setMoreOpen(0);
    ASSERT_TRUE(bar.devices[0]->morePanel->isVisible());
    pressScrim(main);
    EXPECT_EQ(bar.moreOpen, -1);
    EXPECT_FALSE(main.eqScrim.isVisible());

    // A narrow window keeps the panel inside it.
    main.setSize(1100, 640);
    bar.setEqOpen(1);
    EXPECT_LE(bar.eqPanels[1]->getRight(), 1100);
    EXPECT_EQ(bar.eqPanels[1]->getY(), bar.getY() - 146);
}

TEST_F(MainComponentMasterFxTest, TargetsRecorderAndFormat)
{
    MainComponent main(rig);
    auto& bar = *main.masterFxBar;
    EXPECT_TRUE(bar.showRecorder);
    for (const char* id : {"m.volume", "m.record", "m.format", "m.delay.b1g", "m.limit.ceil"})
        EXPECT_NE(main.mapRegistry.find(id), nullptr) << id;

    bar.recordButton->onClick();
    EXPECT_EQ(rig.starts, 1);
    EXPECT_TRUE(bar.recording);
    EXPECT_EQ(bar.recCaption(), "0:00");
    main.mapRegistry.set("m.record", 1.0f);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_FALSE(bar.recording);
    bar.recordButton->onClick();
    main.takeFlow->offerMasterTake({});
    EXPECT_FALSE(bar.recording) << "a finished take shows the recorder idle";

    bar.setMp3Available(true);
    bar.setFormatMp3(false);
    bar.formatPill->onClick();
    EXPECT_TRUE(jorv::ui::GeneralPrefs::load().bounceMp3) << "written at once";
    bar.formatPill->onClick();
    EXPECT_FALSE(jorv::ui::GeneralPrefs::load().bounceMp3);
}

} // namespace
