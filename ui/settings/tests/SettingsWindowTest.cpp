// The settings window: the tab bar holds its tabs in the designed order with and without an
// audio device manager, `tabIndices` opens each kind (a kind without a tab opens GENERAL),
// the close steps mute every monitored input, stop the floating timer and hide the window
// without losing the current tab, and the window floats exactly while the program is in
// front and no message box waits for an answer (that one on a display of its own).
#include "ui/settings/tests/SettingsFixture.h"

#include "ui/settings/AboutPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using jorv::ui::SettingsWindow;

TEST(SettingsWindowTest, TabsStandInTheDesignedOrderAndOpenByKind)
{
    struct Case {
        bool withDevices;
        std::array<int, SettingsWindow::kKinds> indices;
        juce::StringArray labels;
    };
    const Case cases[] = {
        {true, {3, 4, 5, 6, 1, 7, 0, 8, 9, 10, 2},
            {"GENERAL", "AI", "SAMPLES", "I/O", "AUDIO", "MIDI", "MAPPING", "TIME-STRETCH", "PROJECTS", "RENDER",
                "ABOUT"}},
        {false, {-1, -1, -1, -1, 1, 3, 0, 4, 5, 6, 2},
            {"GENERAL", "AI", "SAMPLES", "TIME-STRETCH", "PROJECTS", "RENDER", "ABOUT"}},
    };
    jorv::test::SettingsParts parts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withDevices ? "with devices" : "without devices");
        auto window = parts.window(c.withDevices);
        EXPECT_EQ(window->tabIndices, c.indices);
        EXPECT_EQ(window->tabBar().getTabNames(), c.labels);
        EXPECT_FALSE(window->isVisible()); // built hidden
        EXPECT_EQ(window->mappingPage != nullptr, c.withDevices);
        ASSERT_NE(window->generalPage, nullptr);
        ASSERT_NE(window->projectsPage, nullptr);
        ASSERT_NE(window->renderPage, nullptr);
        ASSERT_NE(window->aboutPage, nullptr);
        EXPECT_EQ(window->getName(), juce::String(juce::CharPointer_UTF8("Jorv Studio \xe2\x80\x94 settings")));
        for (int kind = 0; kind < SettingsWindow::kKinds; ++kind) {
            window->selectKind(kind);
            const int expected = std::max(c.indices[static_cast<std::size_t>(kind)], 0);
            EXPECT_EQ(window->tabBar().getCurrentTabIndex(), expected) << "kind " << kind;
            EXPECT_EQ(window->tabBar().getCurrentTabName(),
                c.indices[static_cast<std::size_t>(kind)] < 0 ? juce::String("GENERAL")
                                                              : SettingsWindow::tabName(kind));
        }
    }
}

TEST(SettingsWindowTest, ClosingMutesEveryMonitoredInputStopsTheTimerAndKeepsTheTab)
{
    jorv::test::SettingsParts parts;
    int changes = 0;
    parts.inputs.onChange = [&changes] { ++changes; };
    auto window = parts.window(true);
    window->isForeground = [] { return true; };
    window->selectKind(SettingsWindow::kProjects);
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isTimerRunning());
    EXPECT_EQ(window->getTimerInterval(), SettingsWindow::kTimerMs);

    // Two players and one extra input channel monitored.
    for (int row : {2, 9, 30})
        parts.inputs.live[static_cast<std::size_t>(row)].set(true);
    window->closeButtonPressed();
    for (int row = 0; row < jorv::ui::InputMatrix::kRows; ++row)
        EXPECT_FALSE(parts.inputs.live[static_cast<std::size_t>(row)].get()) << "row " << row;
    EXPECT_EQ(changes, 1); // the badges and the mixer hear of it once
    EXPECT_FALSE(window->isTimerRunning());
    EXPECT_FALSE(window->isVisible());

    // Closing with nothing monitored tells nobody; showing again turns nothing back on.
    window->show();
    window->closeButtonPressed();
    EXPECT_EQ(changes, 1);
    window->show();
    EXPECT_EQ(window->currentKind(), SettingsWindow::kProjects);
    for (int row = 0; row < jorv::ui::InputMatrix::kRows; ++row)
        EXPECT_FALSE(parts.inputs.live[static_cast<std::size_t>(row)].get());
}

TEST(SettingsWindowTest, FloatsOnlyWhileTheProgramIsInFront)
{
    jorv::test::SettingsParts parts;
    auto window = parts.window(false);
    bool front = true;
    window->isForeground = [&front] { return front; };
    window->show();
    EXPECT_TRUE(window->isAlwaysOnTop());
    front = false; // another program came to the front
    window->timerCallback();
    EXPECT_FALSE(window->isAlwaysOnTop());
    front = true;
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    window->closeButtonPressed();
    front = false;
    window->show(); // shown from behind another program: not floating
    EXPECT_FALSE(window->isAlwaysOnTop());
}

// The framework's boxes need a real display: this runs through tests/e2e/with-display.sh and
// skips itself in the plain unit run.
TEST(SettingsWindowOnDisplay, StopsFloatingWhileAMessageBoxWaits)
{
    if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    jorv::test::SettingsParts parts;
    auto window = parts.window(false);
    bool front = false;
    window->isForeground = [&front] { return front; };
    window->show();
    // A message box waiting for an answer is not covered; answered, the window floats again.
    juce::AlertWindow box("Could not open", "not a project file", juce::MessageBoxIconType::WarningIcon);
    box.enterModalState(false);
    front = true;
    window->timerCallback();
    EXPECT_FALSE(window->isAlwaysOnTop());
    box.exitModalState(0);
    window->timerCallback();
    EXPECT_TRUE(window->isAlwaysOnTop());
    window->closeButtonPressed();
}

} // namespace
