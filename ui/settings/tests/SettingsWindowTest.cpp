// The settings window's stand-in: one tab per page in page order, a page-to-tab table the
// command menu can trust, a Projects page that re-reads the recent list, and a show that
// works with or without a display.
#include "ui/settings/SettingsWindow.h"
#include "jorv/engine/Engine.h"
#include "ui/hub/tests/TestRig.h"
#include "ui/project/RecentProjects.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsWindowTest, PagesTabsAndTheRecentList)
{
    jorv::test::GuiTest env;
    jorv::Engine engine;
    jorv::Transport transport;
    jorv::ui::SettingsWindow window(engine, transport);
    ASSERT_EQ(window.tabBar().getNumTabs(), jorv::ui::SettingsWindow::kPages);
    for (int page = 0; page < jorv::ui::SettingsWindow::kPages; ++page) {
        const int tab = window.pageToTab[static_cast<std::size_t>(page)];
        EXPECT_EQ(
            window.tabBar().getTabNames()[tab], jorv::ui::SettingsWindow::kPageNames[static_cast<std::size_t>(page)]);
    }
    EXPECT_EQ(window.tabBar().getTabNames()[window.pageToTab[7]], "Projects");

    EXPECT_TRUE(window.projectsPage().paths().isEmpty());
    ASSERT_TRUE(jorv::ui::recentProjectsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(jorv::ui::recentProjectsFile().replaceWithText("/a/one.jorv\r\n   \r\n/b/two.jorv\r\n"));
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.projectsPage().paths(), juce::StringArray({"/a/one.jorv", "/b/two.jorv"}));
    window.closeButtonPressed();
    EXPECT_FALSE(window.isVisible());
}

TEST(RecentProjectsTest, LinesWithoutBlanksOrNothing)
{
    jorv::test::GuiTest env;
    EXPECT_TRUE(jorv::ui::readRecentProjects().isEmpty()); // no file yet
    ASSERT_TRUE(jorv::ui::recentProjectsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(jorv::ui::recentProjectsFile().replaceWithText("/x/a.jorv\n\t\n/x/b.jorv\r\n\r\n/x/c.jorv"));
    EXPECT_EQ(jorv::ui::readRecentProjects(), juce::StringArray({"/x/a.jorv", "/x/b.jorv", "/x/c.jorv"}));
    ASSERT_TRUE(jorv::ui::recentProjectsFile().deleteFile());
    ASSERT_TRUE(jorv::ui::recentProjectsFile().createDirectory().wasOk()); // a folder in its place
    EXPECT_TRUE(jorv::ui::readRecentProjects().isEmpty());
}

} // namespace
