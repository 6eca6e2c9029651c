/*
 * Turns menu picks and shortcuts into calls on the project and the settings window. The command
 * manager asks this object for its commands once, in the constructor, and from then on menu items
 * and key presses for them both end in perform. Recent projects are the exception: they are plain
 * items whose ids are positions in recentPaths, resolved by menuItemSelected. That list is re-read
 * whenever the File menu is built, so an id is meaningful only against the latest build.
 */
#include "app/shell/AppMenu.h"

#include "services/project/RecentProjects.h"
#include "ui/hub/MainComponent.h"

namespace jorv::ui {

// Rows stand in menu order and are looked up by command, so they can be reordered freely. Each
// command is 8199 plus its kind (Render: 8199 + 8 = 8207), just above kSettings at 8198. The
// Render row's kind has to equal kRenderKind, which Export opens.
const std::array<AppMenu::Tab, 11> AppMenu::kTabs {{
    {8205, "General", 6},
    {8203, "AI", 4},
    {8209, "Samples", 10},
    {8199, "I/O", 0},
    {8200, "Audio", 1},
    {8201, "MIDI", 2},
    {8202, "Mapping", 3},
    {8204, "Time-Stretch", 5},
    {8206, "Projects", 7},
    {8207, "Render", 8},
    {8208, "About", 9},
}};

AppMenu::AppMenu(MainComponent& m, Rig& r, juce::DocumentWindow& w)
    : main(m)
    , rig(r)
    , window(w)
{
    // Registering calls getAllCommands and getCommandInfo, which also fills the key mappings with
    // the default shortcuts that the content component listens through below.
    manager.registerAllCommandsForTarget(this);
    manager.setFirstCommandTarget(this);
    if (auto* content = window.getContentComponent())
        content->addKeyListener(manager.getKeyMappings());
    setApplicationCommandManagerToWatch(&manager);
    window.setMenuBar(this);
}

AppMenu::~AppMenu()
{
    // The content component and the window hold plain pointers into this object, so both are
    // detached while it is still whole. The content has to be the one the constructor saw, or the
    // listener stays on the old one. The manager is unwatched here because, as a member, it is
    // destroyed before the MenuBarModel base.
    if (auto* content = window.getContentComponent())
        content->removeKeyListener(manager.getKeyMappings());
    window.setMenuBar(nullptr);
    setApplicationCommandManagerToWatch(nullptr);
    recentPaths.clear();
}

juce::StringArray AppMenu::getMenuBarNames()
{
    return {"File", "Settings"};
}

juce::PopupMenu AppMenu::getMenuForIndex(int index, const juce::String&)
{
    juce::PopupMenu menu;
    if (index == 0) {
        menu.addCommandItem(&manager, kNewProject);
        menu.addCommandItem(&manager, kOpen);
        recentPaths = readRecentProjects();
        juce::PopupMenu recentMenu;
        for (int i = 0; i < recentPaths.size(); ++i) {
            const juce::String& path = recentPaths[i];
            // A relative entry is still listed by name but greyed out. The && keeps it from
            // juce::File's constructor, which expects an absolute path.
            const bool absolute = juce::File::isAbsolutePath(path);
            const juce::String name = juce::File::createFileWithoutCheckingPath(path).getFileNameWithoutExtension();
            recentMenu.addItem(kRecentBase + i, name, absolute && juce::File(path).existsAsFile());
        }
        menu.addSubMenu("Open Recent", recentMenu, !recentPaths.isEmpty());
        menu.addSeparator();
        menu.addCommandItem(&manager, kSave);
        menu.addCommandItem(&manager, kSaveAs);
        menu.addSeparator();
        menu.addCommandItem(&manager, kExport);
        menu.addSeparator();
        menu.addCommandItem(&manager, kExit);
        return menu;
    }
    menu.addCommandItem(&manager, kSettings);
    menu.addSeparator();
    for (const auto& tab : kTabs)
        menu.addCommandItem(&manager, tab.command);
    menu.addSeparator();
    menu.addSectionHeader(rig.audioDescription());
    return menu;
}

void AppMenu::menuItemSelected(int itemId, int)
{
    // The third recent project has id 12290, so index 2. A command id such as 8192 gives a
    // negative index and is left to perform.
    const int index = itemId - kRecentBase;
    if (index < 0 || index >= recentPaths.size())
        return;
    const juce::String& path = recentPaths[index];
    if (!juce::File::isAbsolutePath(path))
        return;
    const juce::File file(path);
    if (file.existsAsFile()) // a file gone since the menu was built is ignored
        main.project->openProject(file, true);
}

void AppMenu::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // A command left out here is unknown to the manager, and addCommandItem then adds no menu
    // entry for it.
    commands.addArray({kNewProject, kOpen, kSave, kSaveAs, kExport, kExit, kSettings});
    for (const auto& tab : kTabs)
        commands.add(tab.command);
}

void AppMenu::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shiftCommand = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
    switch (id) {
    case kNewProject:
        info.setInfo("New Project", "Clear every strip and start again", "File", 0);
        info.addDefaultKeypress('n', command);
        return;
    case kOpen:
        info.setInfo("Open...", "Open a .jorv project", "File", 0);
        info.addDefaultKeypress('o', command);
        return;
    case kSave:
        info.setInfo("Save", "Save this project", "File", 0);
        info.addDefaultKeypress('s', command);
        return;
    case kSaveAs:
        info.setInfo("Save As...", "Save this project under a new name", "File", 0);
        info.addDefaultKeypress('s', shiftCommand);
        return;
    case kExport:
        // The text has bytes beyond ASCII, which juce::String takes correctly only when told they
        // are UTF-8.
        info.setInfo("Export...",
            juce::String(juce::CharPointer_UTF8("Get the track out \xe2\x80\x94 a mix, the samples, or MIDI")), "File",
            0);
        info.addDefaultKeypress('e', shiftCommand);
        return;
    case kExit:
        info.setInfo("Exit", "Close Jorv Studio", "File", 0);
        return;
    case kSettings:
        info.setInfo("Settings...", "Open the settings window", "Settings", 0);
        info.addDefaultKeypress(',', command);
        return;
    default:
        for (const auto& tab : kTabs)
            if (tab.command == id)
                info.setInfo(tab.name, "Open the settings window on this tab", "Settings", 0);
        return;
    }
}

bool AppMenu::perform(const InvocationInfo& invocation)
{
    switch (invocation.commandID) {
    case kNewProject:
        main.project->newProject();
        return true;
    case kOpen:
        main.project->loadProject();
        return true;
    case kSave:
        main.project->saveProject({});
        return true;
    case kSaveAs:
        main.project->saveProjectAs({});
        return true;
    case kExport:
        openSettings(kRenderKind);
        return true;
    case kExit:
        // This is a request the application can handle in its own way, for instance by declining,
        // where a direct quit would leave it no say.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        return true;
    case kSettings:
        openSettings(-1);
        return true;
    default:
        for (const auto& tab : kTabs) {
            if (tab.command == invocation.commandID) {
                openSettings(tab.kind);
                return true;
            }
        }
        return false;
    }
}

void AppMenu::openSettings(int kind)
{
    // Made if needed, the projects page re-read, the kind's tab selected (a kind without a
    // tab opens the first), shown.
    main.openSettings(kind);
}

} // namespace jorv::ui
