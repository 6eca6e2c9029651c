// The main window's settings wiring: the window is made once and every opening selects the
// tab of its kind; the general page reaches the eight strips (top row at once, edit row and
// grid only through APPLY TO ALL 8 NOW); WATCH IT AGAIN leaves the way the close button does
// (monitored inputs muted, timer stopped) before the guide starts, and so does quitting with the
// window open (the saved inputs keep no monitoring for the next start); the update check and its
// buttons exist only outside a plug-in; the projects page's buttons are wired.
#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/InputMatrix.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::SettingsWindow;

class MainComponentSettingsTest : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    jorv::test::TestRig rig;
};

TEST_F(MainComponentSettingsTest, GeneralPageReachesTheStripsAndWatchItAgainClosesTheWindow)
{
    ASSERT_TRUE(jorv::ui::supportFolder().createDirectory().wasOk());
    MainComponent main(rig);
    main.stopTimer();
    main.openSettings(SettingsWindow::kGeneral);
    auto* window = main.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentKind(), SettingsWindow::kGeneral);
    auto& general = *window->generalPage;

    // TOP ROW reaches every strip at once.
    general.topShutPill.onClick();
    for (const auto& strip : main.strips)
        EXPECT_TRUE(strip->topRowClosed);

    // EDIT ROW and GRID wait for APPLY TO ALL 8 NOW.
    general.editOpenPill.onClick();
    general.chooseGrid(5);
    for (const auto& strip : main.strips)
        EXPECT_FALSE(strip->editRowOpen);
    general.applyPill.onClick();
    for (const auto& strip : main.strips) {
        EXPECT_TRUE(strip->editRowOpen);
        EXPECT_EQ(strip->snapField.index, 5);
        EXPECT_TRUE(strip->gridChip.on);
    }

    // WATCH IT AGAIN: the window goes as through its close button, then the guide starts.
    main.inputMatrix.live[3].set(true);
    main.inputMatrix.live[40].set(true);
    general.guidePill.onClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isTimerRunning());
    EXPECT_FALSE(main.inputMatrix.live[3].get());
    EXPECT_FALSE(main.inputMatrix.live[40].get());
    const juce::String log = jorv::ui::diag::readAll();
    EXPECT_LT(log.indexOf("settings: window closed, monitoring muted"), log.indexOf("guide: start at step 1"));

    // Opening again keeps the one window and brings up the wanted tab.
    main.openSettings(SettingsWindow::kAbout);
    EXPECT_EQ(main.settingsWindow(), window);
    EXPECT_EQ(window->currentKind(), SettingsWindow::kAbout);
    main.openSettings(SettingsWindow::kIo); // no device manager: no I/O tab, GENERAL opens
    EXPECT_EQ(window->currentKind(), SettingsWindow::kGeneral);
}

TEST_F(MainComponentSettingsTest, QuittingWithTheWindowOpenMutesAndSavesTheInputs)
{
    ASSERT_TRUE(jorv::ui::supportFolder().createDirectory().wasOk());
    {
        MainComponent main(rig);
        main.stopTimer();
        main.openSettings(SettingsWindow::kGeneral);
        ASSERT_TRUE(main.settingsWindow()->isVisible());
        // A row monitored from the window, then saved with the routing.
        main.inputMatrix.live[2].set(true);
        ASSERT_TRUE(main.inputMatrix.save());
        ASSERT_TRUE(jorv::ui::InputMatrix::fromJson(juce::JSON::parse(jorv::ui::InputMatrix::file())).rows[2].live);
    }
    EXPECT_FALSE(jorv::ui::InputMatrix::fromJson(juce::JSON::parse(jorv::ui::InputMatrix::file())).rows[2].live);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("settings: window closed, monitoring muted"));
}

TEST_F(MainComponentSettingsTest, UpdateCheckOnlyOutsideAPlugInAndProjectButtonsWired)
{
    struct Case {
        bool plugin;
        int checks;
    };
    for (const Case c : {Case {false, 2}, Case {true, 0}}) {
        SCOPED_TRACE(c.plugin ? "plug-in" : "standalone");
        rig.plugin = c.plugin;
        int checks = 0;
        MainComponent::updateStarter() = [&checks](bool now) { checks += now ? 1 : 0; };
        MainComponent main(rig);
        main.stopTimer();
        main.ensureSettings();
        auto& window = *main.settingsWindow();
        EXPECT_EQ(window.generalPage->updatePill.isVisible(), !c.plugin);
        EXPECT_EQ(window.aboutPage->checkUpdatesButton.isVisible(), !c.plugin);
        window.generalPage->updatePill.onClick();
        window.aboutPage->checkForUpdates();
        EXPECT_EQ(checks, c.checks);
        EXPECT_FALSE(window.generalPage->checking); // the completion comes at once
        EXPECT_FALSE(window.aboutPage->checking);
        MainComponent::updateStarter() = [](bool) {};

        EXPECT_TRUE(static_cast<bool>(window.projectsPage->onNewProject));
        EXPECT_TRUE(static_cast<bool>(window.projectsPage->onSaveProject));
        EXPECT_TRUE(static_cast<bool>(window.projectsPage->onOpenProject));
        EXPECT_TRUE(static_cast<bool>(window.projectsPage->onOpenRecent));
    }
}

} // namespace
