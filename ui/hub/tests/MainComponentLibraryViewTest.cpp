// The settings window's library table follows the main window's own changes to the library:
// a strip's committed tag edit, the samples browser's filter (which both views share) and a
// forgotten folder each refresh the AI page's rows and chip counts at once.
#include "jorv/library/Filter.h"
#include "tests/support/TestRig.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/library/SamplesPanel.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

namespace mainlibraryviewtest {

using jorv::test::GuiTest;
using jorv::test::TestRig;

jorv::library::SampleTags row(const std::string& path, int instrument, const char* genre)
{
    jorv::library::SampleTags r;
    r.path = path;
    r.instrument.set(instrument, 0.8f, jorv::library::Source::Ai);
    r.genre.set(genre, 0.8f, jorv::library::Source::Ai);
    return r;
}

TEST(MainComponentLibraryViewTest, TheLibraryTableFollowsTheMainWindowsChanges)
{
    GuiTest env;
    TestRig rig;
    auto main = std::make_unique<MainComponent>(rig);
    main->stopTimer();
    main->tagLibrary.store.merge({row("/p/Drums/kick.wav", 0, "house"), row("/p/Bass/sub.wav", 11, "house")});
    main->ensureSettings();
    jorv::ui::AiPanel* page = main->settingsWindow()->aiPage;
    ASSERT_NE(page, nullptr);
    page->applyView();
    ASSERT_EQ(page->rows.size(), 2u);

    // A committed tag edit from a strip.
    jorv::library::SampleTags edited = *main->tagLibrary.store.find("/p/Bass/sub.wav");
    edited.genre.set("techno", 1.0f, jorv::library::Source::User);
    main->create->picks.commitSampleTags(edited, "saved");
    ASSERT_FALSE(page->genreBand.chips.empty());
    EXPECT_EQ(page->genreBand.chips[0].chip->getName(), "HOUSE 1");
    EXPECT_EQ(page->rows[1].genre.value, "techno");

    // The browser's filter is the library's: its change re-filters the table.
    main->tagLibrary.filter.toggleInstrument(11);
    ASSERT_NE(main->samplesPanel, nullptr);
    ASSERT_TRUE(main->samplesPanel->onFiltersChanged);
    main->samplesPanel->onFiltersChanged();
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_EQ(page->rows[0].path, "/p/Bass/sub.wav");
    main->tagLibrary.filter.toggleInstrument(11);

    // A folder forgotten in the browser leaves the table.
    main->browser->forgetFolder(juce::File("/p/Drums"));
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_EQ(page->rows[0].path, "/p/Bass/sub.wav");
}

} // namespace mainlibraryviewtest
