// The settings window, standing in until most of its pages are built: a window with one tab
// per page in page order, each page not built yet saying so. It has what the command menu
// and the main window use: the page-to-tab table, the tab bar, the Projects page's refresh,
// the Render page and `show`.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace jorv {
struct Engine;
struct Transport;
} // namespace jorv

namespace jorv::ui {

class RenderPage;
class MapRegistry;
struct MidiMap;
class MappingPage;
class AudioPage;
class IoPage;
class MidiPage;
class MidiRouter;
struct InputMatrix;
struct MidiMatrix;

// What the device pages are built from; without a device manager they are not built.
struct DeviceParts {
    juce::AudioDeviceManager* devices = nullptr;
    MidiRouter* router = nullptr;
    InputMatrix* inputs = nullptr;
    MidiMatrix* midiMatrix = nullptr;
};

class ProjectsPage : public juce::Component {
public:
    ProjectsPage();
    // Re-reads "recent-projects.txt" (one path a line) and shows the list.
    void refresh();
    const juce::StringArray& paths() const { return paths_; }
    void paint(juce::Graphics& g) override;

    // The page's actions, set by the main window.
    std::function<void()> onNew;
    std::function<void()> onSave;
    std::function<void()> onOpen;
    std::function<void(const juce::File&)> onOpenFile;

private:
    juce::StringArray paths_;
};

class SettingsWindow : public juce::DocumentWindow {
public:
    static constexpr int kPages = 11;
    // The page names by page number.
    static const std::array<const char*, kPages> kPageNames;

    // With the mapping registry and the bindings, the mapping tab is the mapping page.
    SettingsWindow(jorv::Engine& engine, jorv::Transport& transport, MapRegistry* registry = nullptr, MidiMap* map = nullptr,
        DeviceParts parts = {});
    ~SettingsWindow() override;

    // In front, pages refreshed. Without a display the window is only marked visible.
    void show();
    void closeButtonPressed() override;

    juce::TabbedComponent& tabBar() { return *tabs; }
    ProjectsPage& projectsPage() { return *projects; }
    RenderPage& renderPage() { return *render; }
    // The mapping page, or null when the window was built without a registry and bindings.
    MappingPage* mappingPage() const { return mapping; }
    static constexpr int kMappingPage = 3;
    // page number 0-10 -> tab index
    std::array<int, kPages> pageToTab {};
    // The device pages, owned by their tabs; null without a device manager.
    AudioPage* audioPage = nullptr;
    IoPage* ioPage = nullptr;
    MidiPage* midiPage = nullptr;
    InputMatrix* inputMatrix = nullptr; // its live switches are cleared when the window closes

private:
    std::unique_ptr<juce::TabbedComponent> tabs;
    ProjectsPage* projects = nullptr; // owned by the tabs
    RenderPage* render = nullptr; // owned by the tabs
    MappingPage* mapping = nullptr; // owned by its scroller in the tabs
};

} // namespace jorv::ui
