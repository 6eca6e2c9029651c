// Where every file chooser starts and where its dialog stands: the caller's proposal while it
// (or a file's folder) exists, else the folder that chooser was last answered in, else the
// Music folder (made for a save, home for an open when there is none); each chooser keeps its
// own folder. The framework's browser, used outside a desktop session, opens centred over the
// window it belongs to, at that start, and its answer is kept for the next time.
#include "app/FileChoosers.h"

#include "app/tests/TestHome.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace file_choosers_test {

using jorv::ui::ChooserRequest;
using Kind = ChooserRequest::Kind;

juce::File music()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory);
}

ChooserRequest request(const char* key, Kind kind, juce::File start = {}, const char* name = "")
{
    ChooserRequest r;
    r.key = key;
    r.title = "t";
    r.kind = kind;
    r.start = start;
    r.fileName = name;
    return r;
}

struct FileChoosersTest : ::testing::Test {
    jorv::test::ScopedHome home;
    FileChoosersTest() { jorv::ui::forgetChooserFolders(); }
    ~FileChoosersTest() override { jorv::ui::forgetChooserFolders(); }
    juce::File folder(const char* path) const
    {
        const auto f = home.home().getChildFile(path);
        EXPECT_TRUE(f.createDirectory().wasOk());
        return f;
    }
};

TEST_F(FileChoosersTest, WithNothingKeptOpenChoosersStartInMusicElseHome)
{
    ASSERT_EQ(music(), home.home().getChildFile("Music"));
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), home.home()) << "no Music folder yet";
    EXPECT_FALSE(music().exists()) << "an open chooser writes nothing";
    folder("Music");
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::openFile)), music());
}

TEST_F(FileChoosersTest, ASaveProposesItsNameInMusicAndMakesTheFolder)
{
    EXPECT_EQ(jorv::ui::chooserStart(request("project", Kind::saveFile, {}, "Untitled.jorv")),
        music().getChildFile("Untitled.jorv"));
    EXPECT_TRUE(music().isDirectory()) << "made where the save is about to write";
}

TEST_F(FileChoosersTest, EachChooserStartsWhereItWasLastAnswered)
{
    folder("Music");
    const auto packs = folder("Samples");
    const auto pack = folder("Samples/Pack A");
    const auto songs = folder("Songs");
    jorv::ui::rememberChooserFolder("pack", pack); // a chosen folder: its parent is kept
    jorv::ui::rememberChooserFolder("sample", songs.getChildFile("take.wav")); // a chosen file: its folder
    jorv::ui::rememberChooserFolder("songs", {}); // cancelled: nothing kept

    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), packs);
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::openFile)), songs);
    EXPECT_EQ(jorv::ui::chooserStart(request("songs", Kind::openFolder)), music()) << "another chooser's folder";
    EXPECT_EQ(jorv::ui::chooserStart(request("sample", Kind::saveFile, {}, "a.wav")), songs.getChildFile("a.wav"));

    // A kept folder that has gone is passed over.
    ASSERT_TRUE(packs.deleteRecursively());
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());
}

TEST_F(FileChoosersTest, TheCallersProposalWinsWhileItExists)
{
    folder("Music");
    const auto kept = folder("Kept");
    const auto render = folder("Renders");
    jorv::ui::rememberChooserFolder("render", kept.getChildFile("x"));
    struct Case {
        const char* name;
        Kind kind;
        juce::File proposed;
        juce::File expected;
    };
    const Case cases[] = {
        {"an existing folder", Kind::openFolder, render, render},
        {"a file yet to be written", Kind::saveFile, render.getChildFile("new.wav"), render.getChildFile("new.wav")},
        {"a file gone from an existing folder", Kind::openFile, render.getChildFile("gone.jorv"),
            render.getChildFile("gone.jorv")},
        {"a folder gone", Kind::openFolder, render.getChildFile("gone"), kept},
        {"a file in a folder gone", Kind::openFile, home.home().getChildFile("No/such.wav"), kept},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::chooserStart(request("render", c.kind, c.proposed)), c.expected) << c.name;
}

TEST(FileChooserPlacementTest, CentredOverTheWindowAndKeptOnTheScreen)
{
    struct Case {
        const char* name;
        juce::Rectangle<int> window, screen, expected;
    };
    const Case cases[] = {
        {"centred", {100, 80, 1200, 800}, {0, 0, 1920, 1080}, {400, 230, 600, 500}},
        {"a window at the screen's edge", {-400, 0, 600, 400}, {0, 0, 1920, 1080}, {12, 12, 600, 500}},
        {"a small window", {0, 0, 200, 100}, {0, 0, 1920, 1080}, {12, 12, 600, 500}},
        {"no screen known", {100, 80, 1200, 800}, {}, {400, 230, 600, 500}},
        {"a screen smaller than the dialog", {0, 0, 400, 300}, {0, 0, 500, 400}, {0, 0, 500, 400}},
        {"a screen just too small for the margin", {0, 0, 960, 540}, {0, 12, 960, 510}, {180, 20, 600, 500}},
        {"a scaled screen's room, frame taken off", {0, 0, 960, 540}, {0, 12, 960, 480}, {180, 12, 600, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::ui::centredOver(c.window, c.screen, 600, 500), c.expected) << c.name;
}

// The framework's own browser needs a real display: these run through
// tests/e2e/with-display.sh (ctest's e2e.app_dialogs_on_a_display) and skip themselves in
// the plain unit run.
struct FileChooserBoxOnDisplay : FileChoosersTest {
    juce::ScopedJuceInitialiser_GUI gui;
    std::optional<std::string> desktop;
    juce::Component content;
    juce::DocumentWindow window {"Jorv Studio", juce::Colours::black, juce::DocumentWindow::allButtons, true};

    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
        // Outside a desktop session: the framework's browser.
        if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
            desktop = d;
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        window.setContentNonOwned(&content, false);
        window.setBounds(300, 200, 900, 640);
        window.setVisible(true);
    }
    void TearDown() override
    {
        window.clearContentComponent();
        if (desktop)
            ::setenv("XDG_CURRENT_DESKTOP", desktop->c_str(), 1);
    }
};

TEST_F(FileChooserBoxOnDisplay, TheBrowserOpensOverItsWindowAtItsStartAndKeepsTheAnswer)
{
    EXPECT_FALSE(jorv::ui::desktopChoosers());
    folder("Music");
    folder("Music/Pack A");
    std::optional<juce::File> got;
    auto box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    ASSERT_NE(box->dialog(), nullptr);
    auto& dialog = *box->dialog();
    EXPECT_TRUE(dialog.isOnDesktop());
    EXPECT_TRUE(dialog.isCurrentlyModal());
    EXPECT_EQ(dialog.getScreenBounds().getCentre(), window.getScreenBounds().getCentre())
        << dialog.getScreenBounds().toString() << " over " << window.getScreenBounds().toString();
    EXPECT_EQ(box->browser()->getRoot(), music());

    // Cancelled: an empty answer, nothing kept.
    dialog.exitModalState(0);
    ASSERT_TRUE(jorv::test::pumpUntil([&got] { return got.has_value(); }, 5000));
    EXPECT_EQ(*got, juce::File());

    // Chosen: the folder, and the next chooser of packs starts where it was picked.
    got.reset();
    box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    box->browser()->setFileName("Pack A");
    box->dialog()->exitModalState(1);
    ASSERT_TRUE(jorv::test::pumpUntil([&got] { return got.has_value(); }, 5000));
    EXPECT_EQ(*got, music().getChildFile("Pack A"));
    EXPECT_EQ(jorv::ui::chooserStart(request("pack", Kind::openFolder)), music());

    // A chooser replaced while open never answers.
    got.reset();
    box = std::make_unique<jorv::ui::FileChooserBox>(
        request("pack", Kind::openFolder), &content, [&got](const juce::File& f) { got = f; });
    box.reset();
    jorv::test::pumpFor(300);
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

} // namespace file_choosers_test
