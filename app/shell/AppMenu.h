// The program's menu bar and command target: a File menu (projects, recent projects, export,
// exit) and a Settings menu (the settings window, one entry per settings page and, as its
// last line, the audio device in use), with the default shortcuts (Command is Ctrl here).
//
// Linux has no application menu: the entries the macOS design keeps there ("Settings..."
// and quitting) sit at the top of the Settings menu and at the end of the File menu. The
// menu bar is a MenuBarComponent in the main window, which owns the menu.
//
// Message thread only.
#pragma once

#include "app/Rig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MainComponent;

namespace jorv::ui {

class AppMenu final : public juce::MenuBarModel, public juce::ApplicationCommandTarget {
public:
    enum Command : juce::CommandID {
        kNewProject = 8192,
        kOpen = 8193,
        kSave = 8194,
        kSaveAs = 8195,
        kExport = 8196,
        kExit = 8197,
        kSettings = 8198,
    };
    static constexpr int kRecentBase = 0x3000; // menu item id of recent project i: 12288 + i
    static constexpr int kRenderKind = 8;

    // The settings tabs in menu order: command, menu label and tab kind (the settings
    // window's kinds 0-10).
    struct Tab {
        juce::CommandID command;
        const char* name;
        int kind;
    };
    static const std::array<Tab, 11> kTabs;

    AppMenu(MainComponent& main, Rig& rig, juce::DocumentWindow& window);
    ~AppMenu() override;
    AppMenu(const AppMenu&) = delete;
    AppMenu& operator=(const AppMenu&) = delete;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& name) override;
    void menuItemSelected(int itemId, int menuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& invocation) override;

    juce::ApplicationCommandManager& commands() { return manager; }
    const juce::StringArray& recent() const { return recentPaths; }

private:
    void openSettings(int kind); // kind -1: the tab the window last showed

    MainComponent& main;
    Rig& rig;
    juce::DocumentWindow& window;
    juce::ApplicationCommandManager manager;
    juce::StringArray recentPaths;
};

} // namespace jorv::ui
