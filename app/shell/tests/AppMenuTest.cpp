// The command menu on a window that is never shown: its two menus and their items in order,
// the recent projects (blank lines dropped, vanished files greyed and ignored when chosen),
// the device line at the foot of the Settings menu, the command table with its shortcuts,
// and what each command does: the project commands reach the main content (its file
// dialogs are scripted and cancelled here), the page
// commands open the settings window on their page ("Settings..." keeps the page it shows),
// and Exit asks the application to quit exactly as the window's close button does.
#include "app/shell/AppMenu.h"
#include "app/Diagnostics.h"
#include "services/project/RecentProjects.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using jorv::ui::AppMenu;

// A copy of the item's fields, so the values stay good after the menu they were read from is gone.
// Of a submenu it keeps only that there is one; its items must be read from the menu itself.
struct Item {
    int id;
    juce::String text;
    bool enabled;
    bool separator;
    bool header;
    bool submenu;
};

// Reads one level only: a submenu counts as a single item. Separators and headers get entries too,
// so the positions the tests use count them.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& i = it.getItem();
        items.push_back({i.itemID, i.text, i.isEnabled, i.isSeparator, i.isSectionHeader, i.subMenu != nullptr});
    }
    return items;
}

// Quits are counted, not carried out.
class QuitSpy final : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "spy"; }
    const juce::String getApplicationVersion() override { return "0"; }
    void initialise(const juce::String&) override { }
    void shutdown() override { }
    // Takes the place of the base class's handler, which would really stop the message loop.
    void systemRequestedQuit() override { ++quits; }
    int quits = 0;
};

// The order of the members matters: `main` is built on `rig`, and `menu` is made last, in SetUp,
// from the content, the rig and the window. What is built on must be declared before its user.
class AppMenuTest : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    jorv::test::TestRig rig;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent>(rig);
    juce::DocumentWindow window {"test", juce::Colours::black, juce::DocumentWindow::allButtons, false};
    std::unique_ptr<AppMenu> menu;

    std::vector<juce::String> asked; // the file dialogs asked for, by title (all cancelled)

    void SetUp() override
    {
        // The scripted dialog answers before it returns, so a test needs no message loop to see
        // the outcome. The empty file it hands over stands for a cancelled dialog.
        main->dialogs.chooseFile = [this](bool, const juce::String& title, const juce::File&, const juce::String&,
                                       std::function<void(const juce::File&)> chosen) {
            asked.push_back(title);
            chosen({});
        };
        // Warnings go into the same list as the file dialogs, so an unexpected one breaks the
        // exact comparison of `asked`.
        main->dialogs.warn = [this](const juce::String& title, const juce::String&) { asked.push_back(title); };
        // The window only borrows the content, which `main` goes on owning, and takes its size
        // from it.
        window.setContentNonOwned(main.get(), true);
        menu = std::make_unique<AppMenu>(*main, rig, window);
    }
    void TearDown() override
    {
        // The menu goes first, while the window that holds its bar and the content it commands are
        // both still there; then the window lets go of the borrowed content. A test may have reset
        // the menu already, and then this reset does nothing.
        menu.reset();
        window.clearContentComponent();
    }
    // Calls the menu's own handler directly, past the command manager and its key mappings; the
    // last check of the commands test covers that other way.
    void perform(juce::CommandID id) { menu->perform(juce::ApplicationCommandTarget::InvocationInfo(id)); }
    // A failed ASSERT here leaves only this helper: the test that called it records the failure
    // and runs on.
    void writeRecent(const juce::String& text)
    {
        ASSERT_TRUE(jorv::ui::recentProjectsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(jorv::ui::recentProjectsFile().replaceWithText(text));
    }
};

TEST_F(AppMenuTest, MenuBarSitsInTheWindowAndLeavesWithTheMenu)
{
    EXPECT_EQ(menu->getMenuBarNames(), juce::StringArray({"File", "Settings"}));
    auto* bar = dynamic_cast<juce::MenuBarComponent*>(window.getMenuBarComponent());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getModel(), menu.get());
    menu.reset();
    EXPECT_EQ(window.getMenuBarComponent(), nullptr);
}

TEST_F(AppMenuTest, FileMenuWithTheRecentProjects)
{
    const juce::File one = home.home().getChildFile("Song One.jorv");
    ASSERT_TRUE(one.replaceWithText("{}"));
    const juce::File gone = home.home().getChildFile("Gone.jorv");
    const juce::File three = home.home().getChildFile("Three.jorv");
    ASSERT_TRUE(three.replaceWithText("{}"));
    // Four lines with CRLF ends, the second holding just two spaces. Three entries remain, and
    // their ids count the entries kept, not the lines: Gone is on the third line but gets 0x3001.
    writeRecent(
        one.getFullPathName() + "\r\n  \r\n" + gone.getFullPathName() + "\r\n" + three.getFullPathName() + "\r\n");

    const auto items = itemsOf(menu->getMenuForIndex(0, "File"));
    std::vector<juce::String> texts;
    for (const auto& i : items)
        texts.push_back(i.separator ? juce::String("-") : i.text);
    EXPECT_EQ(texts,
        (std::vector<juce::String> {
            "New Project", "Open...", "Open Recent", "-", "Save", "Save As...", "-", "Export...", "-", "Exit"}));
    EXPECT_EQ(items[0].id, AppMenu::kNewProject);
    EXPECT_EQ(items[9].id, AppMenu::kExit);
    ASSERT_TRUE(items[2].submenu);
    EXPECT_TRUE(items[2].enabled);

    // Held in a variable because the iterator and the submenu it leads to belong to this menu; a
    // temporary would be gone before they are read.
    const juce::PopupMenu file = menu->getMenuForIndex(0, "File");
    juce::PopupMenu::MenuItemIterator it(file);
    // The iterator starts before the first item, so three steps reach the third one, Open Recent.
    it.next();
    it.next();
    it.next();
    const auto recent = itemsOf(*it.getItem().subMenu);
    ASSERT_EQ(recent.size(), 3u); // the blank line shows no item
    EXPECT_EQ(recent[0].id, 0x3000);
    EXPECT_EQ(recent[0].text, "Song One");
    EXPECT_TRUE(recent[0].enabled);
    EXPECT_EQ(recent[1].id, 0x3001);
    EXPECT_EQ(recent[1].text, "Gone");
    EXPECT_FALSE(recent[1].enabled); // greyed out
    EXPECT_EQ(recent[2].id, 0x3002);
    EXPECT_EQ(recent[2].text, "Three");

    menu->menuItemSelected(0x3001, 0); // stale: nothing
    EXPECT_FALSE(jorv::ui::diag::readAll().contains(gone.getFullPathName()));
    // The menu built above showed this file enabled, so the refusal can only come from looking for
    // the file again at the moment of choosing.
    ASSERT_TRUE(three.deleteFile());
    menu->menuItemSelected(0x3002, 0); // vanished since the menu was built: nothing
    EXPECT_FALSE(jorv::ui::diag::readAll().contains(three.getFullPathName()));
    menu->menuItemSelected(0x3000, 0);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("project: opened Song One.jorv"));
    menu->menuItemSelected(0x3003, 0); // past the list: nothing
}

TEST_F(AppMenuTest, NoRecentListGivesADisabledSubmenu)
{
    // No list is written in this test. The Open Recent item keeps its place at index 2, greyed, so
    // the items after it do not shift.
    const auto items = itemsOf(menu->getMenuForIndex(0, "File"));
    ASSERT_TRUE(items[2].submenu);
    EXPECT_FALSE(items[2].enabled);
    EXPECT_TRUE(menu->recent().isEmpty());
}

TEST_F(AppMenuTest, SettingsMenuEndsWithTheDeviceLine)
{
    for (const juce::String device : {"no audio device", "system  \xc2\xb7  48000 Hz  \xc2\xb7  256 fr"}) {
        // Both passes use the same menu object, so the second proves that the device line is read
        // anew each time the menu is built.
        rig.description = juce::String(juce::CharPointer_UTF8(device.toRawUTF8()));
        const auto items = itemsOf(menu->getMenuForIndex(1, "Settings"));
        // "Settings...", a separator, eleven pages, a separator and the device line make 15: the
        // pages stand at 2 to 12, the second separator at 13 and the device line at 14.
        ASSERT_EQ(items.size(), 1u + 1u + 11u + 1u + 1u);
        EXPECT_EQ(items[0].id, AppMenu::kSettings);
        EXPECT_EQ(items[0].text, "Settings...");
        EXPECT_TRUE(items[1].separator);
        const char* order[] = {"General", "AI", "Samples", "I/O", "Audio", "MIDI", "Mapping", "Time-Stretch",
            "Projects", "Render", "About"};
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(items[static_cast<std::size_t>(2 + i)].text, order[i]);
            // `kTabs` must keep the order of the menu: entry 2, for example, is Samples and stands
            // at item 4.
            EXPECT_EQ(items[static_cast<std::size_t>(2 + i)].id, AppMenu::kTabs[static_cast<std::size_t>(i)].command);
        }
        EXPECT_TRUE(items[13].separator);
        EXPECT_TRUE(items.back().header);
        EXPECT_EQ(items.back().text, rig.description);
    }
}

TEST_F(AppMenuTest, CommandTableAndShortcuts)
{
    juce::Array<juce::CommandID> ids;
    menu->getAllCommands(ids);
    // Seven commands, then the eleven pages in menu order, which is not the order of their
    // numbers: General is 8205, Samples 8209, I/O 8199. The ids are spelled out, so renumbering a
    // constant fails here.
    const juce::Array<juce::CommandID> expected {
        8192, 8193, 8194, 8195, 8196, 8197, 8198, 8205, 8203, 8209, 8199, 8200, 8201, 8202, 8204, 8206, 8207, 8208};
    EXPECT_EQ(ids, expected);

    struct Row {
        juce::CommandID id;
        const char* name;
        const char* description;
        const char* category;
        int key; // 0: none
        bool shift;
    };
    const Row rows[] = {
        {8192, "New Project", "Clear every strip and start again", "File", 'n', false},
        {8193, "Open...", "Open a .jorv project", "File", 'o', false},
        {8194, "Save", "Save this project", "File", 's', false},
        {8195, "Save As...", "Save this project under a new name", "File", 's', true},
        {8196, "Export...", "Get the track out \xe2\x80\x94 a mix, the samples, or MIDI", "File", 'e', true},
        {8197, "Exit", "Close Jorv Studio", "File", 0, false},
        {8198, "Settings...", "Open the settings window", "Settings", ',', false},
        {8199, "I/O", "Open the settings window on this tab", "Settings", 0, false},
        {8209, "Samples", "Open the settings window on this tab", "Settings", 0, false},
    };
    auto* keys = menu->commands().getKeyMappings();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        juce::ApplicationCommandInfo info(r.id);
        menu->getCommandInfo(r.id, info);
        EXPECT_EQ(info.shortName, r.name);
        EXPECT_EQ(info.description, juce::String(juce::CharPointer_UTF8(r.description)));
        EXPECT_EQ(info.categoryName, r.category);
        // No flag set means the command is neither disabled nor ticked.
        EXPECT_EQ(info.flags, 0);
        if (r.key == 0) {
            EXPECT_TRUE(info.defaultKeypresses.isEmpty());
            // The command's own defaults and the mappings the manager made from them are separate
            // lists; neither may hold a key.
            EXPECT_TRUE(keys->getKeyPressesAssignedToCommand(r.id).isEmpty());
            continue;
        }
        // Command is Ctrl here.
        const int mods = juce::ModifierKeys::ctrlModifier | (r.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_TRUE(keys->containsMapping(r.id, juce::KeyPress(r.key, juce::ModifierKeys(mods), 0)));
    }
    // An unknown id must leave the info as it was made, with an empty name, and `perform` must
    // answer false, meaning not handled.
    juce::ApplicationCommandInfo unknown(9999);
    menu->getCommandInfo(9999, unknown);
    EXPECT_TRUE(unknown.shortName.isEmpty());
    EXPECT_FALSE(menu->perform(juce::ApplicationCommandTarget::InvocationInfo(9999)));
}

TEST_F(AppMenuTest, CommandsReachTheContentTheSettingsWindowAndTheApplication)
{
    // The parts of this test build on each other: the settings window, its last page and whether
    // it is showing carry over from one to the next.
    perform(AppMenu::kSave);
    perform(AppMenu::kSaveAs);
    perform(AppMenu::kOpen);
    perform(AppMenu::kNewProject);
    // Four commands, three dialogs: Save has no file to write to yet and asks for one as Save As
    // does, while New Project asks nothing and shows only in the log.
    EXPECT_EQ(asked, (std::vector<juce::String> {"Save project", "Save project", "Open project"}));
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("project: new\n"));

    perform(8205); // General, kind 6
    auto* settings = main->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->tabBar().getCurrentTabName(), "GENERAL");
    perform(AppMenu::kExport);
    EXPECT_EQ(settings->tabBar().getCurrentTabName(), "RENDER");
    // Closing only hides the window: `settings` is used after it, and the page is remembered.
    settings->closeButtonPressed();
    perform(AppMenu::kSettings); // the tab it last showed
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->tabBar().getCurrentTabName(), "RENDER");
    // Each tab command opens its kind; without a device manager the device kinds open GENERAL.
    for (const auto& tab : AppMenu::kTabs) {
        perform(tab.command);
        // A device kind must move the window to GENERAL, not leave it on the page the command
        // before it opened.
        const bool deviceTab = tab.kind <= 3;
        EXPECT_EQ(settings->tabBar().getCurrentTabName(),
            deviceTab ? juce::String("GENERAL") : jorv::ui::SettingsWindow::tabName(tab.kind))
            << tab.name;
    }

    // Exit asks the application to quit, as the window's close button does.
    perform(AppMenu::kExit); // no application: nothing
    {
        // Constructing the spy makes it the running application, which Exit then finds; the block
        // ends that before the checks below.
        QuitSpy spy;
        perform(AppMenu::kExit);
        EXPECT_EQ(spy.quits, 1);
    }

    // A shortcut pressed in the content runs its command: Ctrl+, shows the settings window.
    settings->closeButtonPressed();
    // The window was closed just before, so its showing again proves that the key went through the
    // mappings to the menu's command, and did so before the call returned.
    EXPECT_TRUE(menu->commands().getKeyMappings()->keyPressed(
        juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0), main.get()));
    EXPECT_TRUE(settings->isVisible());
}

} // namespace
