// The general, projects and about pages: each general control stores what it names in
// "general.json" and shows it (GRID choices clamped, TOP ROW told to the strips, the look
// changed only when it differs), the update check runs once at a time and frees its button
// when done, even after the page is gone; the projects page lists the recent projects with
// only existing files clickable and rebuilds the list without duplicates; the about page
// copies the log, reveals its folder, lays its buttons out however narrow it is and fits
// every line of its notices into the box; the identity ramps paint nothing without room.
#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "platform/Opener.h"
#include "services/project/RecentProjects.h"
#include "tests/support/TestRig.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::AboutPage;
using jorv::ui::GeneralPage;
using jorv::ui::GeneralPrefs;
using jorv::ui::ProjectsPage;

// A release of the left button at `at` after a press at `down`, as the mouse source would
// deliver it.
juce::MouseEvent releaseAt(juce::Component& c, juce::Point<float> at, juce::Point<float> down)
{
    // One reading serves as both the press time and the release time, so the pair reads as a
    // single quick click with no delay between.
    const auto now = juce::Time::getCurrentTime();
    // The last two arguments are one click and no drag. Position and press point are passed
    // separately, which lets a test press inside a component and let go outside it.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, false);
}

// Goes through load() and not current(), so a check can tell a value that was stored from one that
// only changed in memory.
GeneralPrefs savedGeneralPrefs()
{
    return GeneralPrefs::load();
}

// Runs one table over three pairs of pills, then the grid choices, then the two buttons that only
// call their owner. All of it uses one page, so each step starts from what the step before it
// stored.
TEST(GeneralPageTest, EachControlStoresAndShowsWhatItNames)
{
    jorv::test::GuiTest env;
    // Asserted so that a support folder that can't be made stops the test here, and not later as
    // preferences that seem not to have been saved.
    ASSERT_TRUE(jorv::ui::supportFolder().createDirectory().wasOk());
    GeneralPage page;
    page.setSize(700, 900);
    std::vector<bool> topRows;
    page.onTopRow = [&topRows](bool closed) { topRows.push_back(closed); };

    // The pills are held as pointers to members and bound to the page inside the loop. `field` is
    // a plain function pointer, so the lambdas that fill it can't capture anything.
    struct Case {
        const char* name;
        jorv::ui::Pill GeneralPage::*pill;
        jorv::ui::Pill GeneralPage::*partner;
        bool (*field)(const GeneralPrefs&);
        bool expected;
    };
    // Each pair is pressed both ways, so whatever the default is, at least one of the two presses
    // has to change the value. The order matters too: shut before open is what gives the {true,
    // false} expected of onTopRow below.
    const Case cases[] = {
        {"top row shut", &GeneralPage::topShutPill, &GeneralPage::topOpenPill,
            [](const GeneralPrefs& p) { return p.topRowClosed; }, true},
        {"top row open", &GeneralPage::topOpenPill, &GeneralPage::topShutPill,
            [](const GeneralPrefs& p) { return p.topRowClosed; }, false},
        {"edit row open", &GeneralPage::editOpenPill, &GeneralPage::editShutPill,
            [](const GeneralPrefs& p) { return p.editRowOpen; }, true},
        {"edit row shut", &GeneralPage::editShutPill, &GeneralPage::editOpenPill,
            [](const GeneralPrefs& p) { return p.editRowOpen; }, false},
        {"hear off", &GeneralPage::hearOffPill, &GeneralPage::hearOnPill,
            [](const GeneralPrefs& p) { return p.hearNotesOnGrid; }, false},
        {"hear on", &GeneralPage::hearOnPill, &GeneralPage::hearOffPill,
            [](const GeneralPrefs& p) { return p.hearNotesOnGrid; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (page.*c.pill).onClick();
        // Checks the copy in use first and then the stored one, so a failure shows which of the
        // two was left behind.
        EXPECT_EQ(c.field(GeneralPrefs::current()), c.expected);
        EXPECT_EQ(c.field(savedGeneralPrefs()), c.expected); // written at once
        EXPECT_TRUE((page.*c.pill).on);
        EXPECT_FALSE((page.*c.partner).on);
    }
    // Six pills were clicked but only two calls are expected: the edit row and hear clicks must
    // not add to this list.
    EXPECT_EQ(topRows, (std::vector<bool> {true, false})); // only the top row reaches the strips

    // `choice` is what is asked for, `stored` is the index that must end up both in the
    // preferences and in the field, and `shown` is the field's text for that index.
    struct Grid {
        int choice, stored;
        const char* shown;
    };
    // The valid indexes end at 0 and 5: 7 comes down to 5 and -1 goes up to 0. As 5 is stored just
    // before the -1, reading 0 afterwards proves that the choice was clamped and not ignored. The
    // closing 2 shows that an ordinary choice still works after that.
    for (const Grid& g : {Grid {5, 5, "1 bar"}, Grid {7, 5, "1 bar"}, Grid {-1, 0, "1/4"}, Grid {2, 2, "1/16"}}) {
        SCOPED_TRACE(g.choice);
        page.chooseGrid(g.choice);
        EXPECT_EQ(savedGeneralPrefs().gridIndex, g.stored);
        EXPECT_EQ(page.gridField.index, g.stored);
        EXPECT_EQ(page.gridField.shownText(), g.shown);
    }

    // The buttons that only hand over: nothing happens without an owner, the owner's action
    // runs once per click.
    page.applyPill.onClick();
    page.guidePill.onClick();
    int applied = 0, guided = 0;
    page.onApplyToStrips = [&applied] { ++applied; };
    page.onWatchGuide = [&guided] { ++guided; };
    page.applyPill.onClick();
    page.guidePill.onClick();
    // One and not two: the click made before there was an owner is dropped, not kept for later.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(guided, 1);
}

TEST(GeneralPageTest, TheLookChangesOnlyWhenItDiffers)
{
    jorv::test::GuiTest env;
    // The mode belongs to the theme and not to the page, so it is set outright and the test does
    // not depend on what was active before.
    theme::setMode(theme::dark);
    const juce::File display = theme::detail::displayFile();
    // Clears anything already written, so that the file's existence further down can only come
    // from the page's own clicks. deleteFile() also succeeds when there is no file.
    ASSERT_TRUE(display.deleteFile());
    GeneralPage page;
    EXPECT_TRUE(page.darkPill.on);
    EXPECT_FALSE(page.lightPill.on);
    page.darkPill.onClick(); // already dark: no theme call, nothing written
    EXPECT_FALSE(display.exists());
    page.lightPill.onClick();
    EXPECT_EQ(theme::mode(), theme::light);
    EXPECT_EQ(display.loadFileAsString().trim(), "LIGHT");
    EXPECT_TRUE(page.lightPill.on);
    EXPECT_FALSE(page.darkPill.on);
    // Covers the way back, and leaves the shared theme dark when the test ends.
    page.darkPill.onClick();
    EXPECT_EQ(theme::mode(), theme::dark);
}

TEST(GeneralPageTest, RampsPaintNumberedCellsAndNothingWithoutRoom)
{
    jorv::test::GuiTest env;
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
    struct Case {
        const char* name;
        juce::Rectangle<int> area;
        bool painted;
    };
    // The two empty areas each have one side of zero and the other at full size, so each dimension
    // has to be checked by itself.
    for (const Case& c : {Case {"whole", {10, 8, 90, 24}, true}, Case {"no height", {10, 20, 90, 0}, false},
             Case {"no width", {10, 8, 0, 24}, false}}) {
        SCOPED_TRACE(c.name);
        // The image starts fully transparent, so a pixel with an alpha above zero is one the ramp
        // has painted.
        juce::Image image(juce::Image::ARGB, 120, 40, true);
        {
            // The Graphics lives in a block of its own so that it is gone, and its drawing
            // finished, before the pixels are read.
            juce::Graphics g(image);
            jorv::ui::paintRamp(g, c.area, colours, 3);
        }
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ(inked > 0, c.painted);
        // Three cells share the 90 px width, so their left edges are at x = 10, 40 and 70. Row 20
        // is halfway down the area, which runs from y = 8 to 32, so the sample meets the side of
        // the outline and not a corner.
        if (c.painted) // each cell's outline in its own colour, 30 px apart
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(10 + 30 * i, 20), colours[i])) << i;
    }
}

TEST(GeneralPageTest, UpdateCheckRunsOnceAtATimeAndFreesItsButton)
{
    jorv::test::GuiTest env;
    // Held by pointer so that the page can be destroyed while a check is still unanswered.
    auto page = std::make_unique<GeneralPage>();
    page->setSize(700, 900);
    // Without a check the button is hidden, the guide leads the page and a click does nothing.
    EXPECT_FALSE(page->updatePill.isVisible());
    EXPECT_EQ(page->areas.guideCaption.getY(), 12);
    page->updatePill.onClick();
    EXPECT_FALSE(page->checking);

    int started = 0;
    std::function<void()> pending;
    // Keeps the `done` callback without calling it, which holds the check open for as long as the
    // test needs. Calling pending() later plays the answer.
    page->setUpdateCheck([&](std::function<void()> done) {
        ++started;
        pending = std::move(done);
    });
    EXPECT_TRUE(page->updatePill.isVisible());
    // The updates block takes over the top position, 12, that the guide had before, and the guide
    // moves below the button.
    EXPECT_EQ(page->areas.updatesCaption.getY(), 12);
    EXPECT_GT(page->areas.guideCaption.getY(), page->updatePill.getBottom());
    page->updatePill.onClick();
    // onClick is called directly and so goes past whatever the pill does with `pressable`. The
    // refusal therefore has to come from the page's own `checking` state.
    page->updatePill.onClick(); // a second click while checking
    EXPECT_EQ(started, 1);
    EXPECT_EQ(page->updatePill.word, "CHECKING...");
    EXPECT_FALSE(page->updatePill.pressable);
    pending();
    EXPECT_FALSE(page->checking);
    EXPECT_EQ(page->updatePill.word, "CHECK FOR UPDATES");
    EXPECT_TRUE(page->updatePill.pressable);

    // A check that answers at once leaves the button free when the click returns.
    page->setUpdateCheck([&started](std::function<void()> done) {
        ++started;
        done();
    });
    page->updatePill.onClick();
    EXPECT_EQ(started, 2);
    EXPECT_EQ(page->updatePill.word, "CHECK FOR UPDATES");
    EXPECT_TRUE(page->updatePill.pressable);

    // An answer after the page is gone does nothing.
    page->setUpdateCheck([&](std::function<void()> done) { pending = std::move(done); });
    page->updatePill.onClick();
    // `pending` outlives the page, so the callback must find out that the page is gone before it
    // touches any of its members.
    page.reset();
    pending();
}

// Members are built in the order they are declared, so `env` is in place before `folder` asks for
// the home directory. Keep `env` first.
struct RecentFixture {
    jorv::test::GuiTest env;
    juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("projects");

    // EXPECT and not ASSERT: a fatal assertion returns from its function without a value, which a
    // constructor does not allow. The same holds for project() below, which returns a file.
    RecentFixture() { EXPECT_TRUE(folder.createDirectory().wasOk()); }
    // With `create` false only the path is made up, which gives a test an entry whose file does
    // not exist.
    juce::File project(const char* relative, bool create)
    {
        const juce::File f = folder.getChildFile(relative);
        if (create) {
            EXPECT_TRUE(f.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE(f.replaceWithText("{}"));
        }
        return f;
    }
    // Returns nothing, so ASSERT can be used, but a failure leaves only this helper and the
    // calling test carries on.
    void writeList(const juce::String& text)
    {
        ASSERT_TRUE(jorv::ui::recentProjectsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(jorv::ui::recentProjectsFile().replaceWithText(text));
    }
};

TEST(ProjectsPageTest, RecentListShowsEveryEntryAndOnlyExistingFilesOpen)
{
    RecentFixture f;
    const juce::File a = f.project("a/Song.jorv", true);
    const juce::File b = f.project("b/Song.jorv", true); // same name, another folder
    const juce::File gone = f.project("Gone.jorv", false);
    // Named like a project but created as a directory on the next line: a path that exists is not
    // enough, it has to be a file.
    const juce::File folder = f.project("Folder.jorv", false);
    ASSERT_TRUE(folder.createDirectory().wasOk());

    struct Case {
        const char* name;
        juce::String list;
        juce::StringArray words;
        std::vector<bool> opens;
    };
    // The empty list has to come first. It writes nothing and so relies on there being no file
    // yet, while the later cases leave theirs behind. The last list mixes \r\n, \n and \r on
    // purpose, and its blank line must not become an entry.
    const Case cases[] = {
        {"missing list", {}, {}, {}},
        {"blank lines only", "  \r\n\t\n\r\n", {}, {}},
        {"two songs of one name, a gone file, a folder and a relative line",
            a.getFullPathName() + "\r\n\r\n" + b.getFullPathName() + "\n" + gone.getFullPathName() + "\r"
                + folder.getFullPathName() + "\r\nrelative/Loose.jorv",
            {"Song", "Song", "Gone", "Folder", "Loose"}, {true, true, false, false, false}},
    };
    // One page serves all the cases, so the rows of one list must be gone when the next is read.
    ProjectsPage page;
    page.setSize(600, 400);
    std::vector<juce::File> opened;
    page.onOpenRecent = [&opened](const juce::File& file) { opened.push_back(file); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.list.isNotEmpty())
            f.writeList(c.list);
        page.refresh();
        page.refresh(); // twice: one button per entry all the same
        ASSERT_EQ(page.recentButtons.size(), static_cast<std::size_t>(c.words.size()));
        EXPECT_EQ(page.recentLines.size(), c.words.size());
        opened.clear();
        for (std::size_t i = 0; i < page.recentButtons.size(); ++i) {
            auto& button = *page.recentButtons[i];
            // The button shows the file name without folder or extension, so both songs read
            // "Song". Only the tooltip, which holds the whole line, tells them apart.
            EXPECT_EQ(button.glyph, c.words[static_cast<int>(i)]);
            EXPECT_EQ(button.getTooltip(), page.recentLines[static_cast<int>(i)]);
            EXPECT_EQ(button.colour, c.opens[i] ? theme::green : theme::dim);
            EXPECT_EQ(button.getParentComponent(), &page);
            // Entries that can't be opened may have no action at all, and calling an empty
            // std::function would throw.
            if (button.onClick)
                button.onClick();
        }
        std::vector<juce::File> expected;
        // Only lines that should open are turned into a juce::File, because its constructor wants
        // an absolute path and the relative line is not one. Comparing whole lists also checks the
        // order, and that the two songs open their own files.
        for (std::size_t i = 0; i < c.opens.size(); ++i)
            if (c.opens[i])
                expected.push_back(juce::File(page.recentLines[static_cast<int>(i)]));
        EXPECT_EQ(opened, expected);
    }
}

TEST(ProjectsPageTest, ButtonsHandOverToTheOwner)
{
    jorv::test::GuiTest env;
    ProjectsPage page;
    for (auto* button : {&page.newButton, &page.saveButton, &page.openButton})
        button->onClick(); // no owner yet: nothing
    std::vector<juce::String> calls;
    page.onNewProject = [&calls] { calls.push_back("new"); };
    page.onSaveProject = [&calls] { calls.push_back("save"); };
    page.onOpenProject = [&calls] { calls.push_back("open"); };
    page.newButton.onClick();
    page.saveButton.onClick();
    page.openButton.onClick();
    EXPECT_EQ(calls, (std::vector<juce::String> {"new", "save", "open"}));
    EXPECT_TRUE(page.newButton.getTooltip().startsWith("Clear every strip and start again"));
}

TEST(AboutPageTest, CopyDiagnosticsPutsTheWholeLogOnTheClipboard)
{
    jorv::test::GuiTest env;
    AboutPage page;
    std::vector<juce::String> copied;
    // Stands in for the system clipboard, so the test needs no real one and can count the copies.
    page.toClipboard = [&copied](const juce::String& text) { copied.push_back(text); };
    page.copyButton.onClick();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], ""); // the clipboard is replaced even with nothing logged
    EXPECT_EQ(page.copyMessage, "nothing logged yet");

    jorv::ui::diag::log("render: two players");
    page.copyButton.onClick();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1], jorv::ui::diag::readAll());
    // The comparison with readAll() would also hold if both were empty, so the logged text is
    // looked for as well.
    EXPECT_TRUE(copied[1].contains("render: two players"));
    EXPECT_TRUE(page.copyMessage.startsWith("copied - paste it into an email"));
}

TEST(AboutPageTest, ShowLogFileRevealsTheLogsFolder)
{
    jorv::test::GuiTest env;
    std::vector<juce::StringArray> launched;
    // The launcher is shared by the whole process and this one refers to the local `launched`, so
    // it has to be taken out again before the test returns.
    jorv::platform::setLauncherForTests([&launched](const juce::StringArray& args) {
        launched.push_back(args);
        return true;
    });
    AboutPage page;
    page.showLogButton.onClick(); // no support folder yet: nothing to show
    EXPECT_TRUE(launched.empty());
    // Writing a line is what brings the log's folder into being, so the same click now has
    // something to reveal.
    jorv::ui::diag::log("settings: a line");
    page.showLogButton.onClick();
    // Removed before the assertions, since a failing ASSERT would return early and leave the
    // launcher pointing at a list that no longer exists.
    jorv::platform::setLauncherForTests({});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_TRUE(launched[0].contains(jorv::ui::diag::file().getParentDirectory().getFullPathName()));
}

TEST(AboutPageTest, UpdateButtonOnlyWithACheckAndOneCheckAtATime)
{
    jorv::test::GuiTest env;
    auto page = std::make_unique<AboutPage>();
    EXPECT_FALSE(page->checkUpdatesButton.isVisible());
    page->checkForUpdates(); // no check: nothing
    EXPECT_FALSE(page->checking);
    int started = 0;
    std::function<void()> pending;
    page->setUpdateCheck([&](std::function<void()> done) {
        ++started;
        pending = std::move(done);
    });
    EXPECT_TRUE(page->checkUpdatesButton.isVisible());
    // The page was never laid out, so the button still has no size and a release at (5, 5) falls
    // outside it. Of the three releases only the second starts a check: the first misses, and the
    // third comes while the check is running.
    page->checkUpdatesButton.mouseUp(releaseAt(page->checkUpdatesButton, {5.0f, 5.0f}, {5.0f, 5.0f}));
    page->checkUpdatesButton.setSize(190, 30);
    page->checkUpdatesButton.mouseUp(releaseAt(page->checkUpdatesButton, {5.0f, 5.0f}, {5.0f, 5.0f}));
    page->checkUpdatesButton.mouseUp(releaseAt(page->checkUpdatesButton, {5.0f, 5.0f}, {5.0f, 5.0f}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(page->checkUpdatesButton.label, "CHECKING...");
    pending();
    EXPECT_EQ(page->checkUpdatesButton.label, "CHECK FOR UPDATES");
    EXPECT_FALSE(page->checking);
    // Starts a second check without the button, so `started` reaches 2 and `pending` now holds the
    // new answer.
    page->checkForUpdates();
    page.reset();
    pending(); // the page is gone: nothing
    EXPECT_EQ(started, 2);
}

TEST(AboutPageTest, PanelButtonClicksOnlyOnAReleaseInside)
{
    jorv::test::GuiTest env;
    jorv::ui::PanelButton button("COPY DIAGNOSTICS", false);
    button.setSize(170, 26);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    struct Case {
        juce::Point<float> release;
        int clicks;
    };
    // `clicks` is a running total, so a release that must not count repeats the number before it.
    // The button is 170 by 26 and its far edges are exclusive: (169, 25) is the last point inside
    // and takes the total to 2, while x = 170 is already outside and leaves it there.
    for (const Case& c : {Case {{10.0f, 10.0f}, 1}, Case {{200.0f, 10.0f}, 1}, Case {{10.0f, -2.0f}, 1},
             Case {{169.0f, 25.0f}, 2}, Case {{170.0f, 25.0f}, 2}}) {
        button.mouseUp(releaseAt(button, c.release, {10.0f, 10.0f}));
        EXPECT_EQ(clicks, c.clicks) << c.release.toString();
    }
}

TEST(AboutPageTest, EveryNoticeLineFitsTheBoxAtTheWindowsWidths)
{
    jorv::test::GuiTest env;
    AboutPage page;
    // The settings window's smallest and first widths; no line may need sideways scrolling.
    for (int width : {760, 900}) {
        SCOPED_TRACE(width);
        page.setSize(width, 500);
        // The text box does not hand out its viewport, so it is looked up among the children.
        juce::Viewport* view = nullptr;
        for (auto* child : page.notices.getChildren())
            if (auto* v = dynamic_cast<juce::Viewport*>(child))
                view = v;
        ASSERT_NE(view, nullptr);
        // The width that counts is what the viewport can show, which is less than the box's own
        // width once the vertical scroll bar takes its share.
        EXPECT_LE(page.notices.getTextWidth(), view->getMaximumVisibleWidth());
        EXPECT_FALSE(view->isHorizontalScrollBarShown());
        EXPECT_TRUE(view->isVerticalScrollBarShown()); // the notices are long: they scroll down
    }
}

TEST(AboutPageTest, NarrowPagesHideTheHelpTextButKeepBothButtons)
{
    jorv::test::GuiTest env;
    AboutPage page;
    // The same page is laid out again at each width, going from roomy to narrow, so every pass has
    // to move components that already have a place.
    for (int width : {900, 392, 376}) {
        SCOPED_TRACE(width);
        page.setSize(width, 500);
        EXPECT_GT(page.copyButton.getWidth(), 0);
        EXPECT_GT(page.showLogButton.getWidth(), 0);
        // The second button ends flush with the help area at each width, so the row neither sticks
        // out nor leaves a gap on the right.
        EXPECT_EQ(page.showLogButton.getRight(), page.helpArea.getRight());
        EXPECT_FALSE(page.copyButton.getBounds().intersects(page.showLogButton.getBounds()));
        EXPECT_EQ(page.notices.getWidth(), page.helpArea.getWidth());
    }
    const juce::String notices = page.notices.getText();
    // Looks for short pieces and not the full text, so the wording around them can change while
    // each named library, licence and promise has to stay.
    for (const char* part : {"JUCE", "FFTW", "ONNX RUNTIME", "BASIC PITCH", "LAME", "LIBSECRET", "NLOHMANN JSON",
             "GNU General Public License", "YOUR SAMPLES AND YOUR MUSIC ARE YOURS.",
             "Audio leaves your machine only when you share: then the rendered loops go to the share service.",
             "Apache License"})
        EXPECT_TRUE(notices.contains(part)) << part;
}

} // namespace
