#include "ui/settings/SettingsWindow.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "ui/edit/RenderPage.h"
#include "ui/mapping/MappingPage.h"
#include "ui/project/RecentProjects.h"
#include "ui/settings/AudioPage.h"
#include "ui/settings/AudioPageModel.h"
#include "ui/settings/IoPage.h"
#include "ui/settings/MidiPage.h"
#include "ui/settings/StretchPage.h"

namespace jorv::ui {

namespace {

// A page that is not built yet says so.
class PendingPage final : public juce::Component {
public:
    explicit PendingPage(juce::String name)
        : name_(std::move(name))
    {
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::bg);
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::font(14.0f, false), name_ + ": not built yet", getLocalBounds().reduced(16),
            juce::Justification::centred);
    }

private:
    juce::String name_;
};

bool settingsHaveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

} // namespace

const std::array<const char*, SettingsWindow::kPages> SettingsWindow::kPageNames {
    "I/O", "Audio", "MIDI", "Mapping", "AI", "Time-Stretch", "General", "Projects", "Render", "About", "Samples"};

ProjectsPage::ProjectsPage()
{
    refresh();
}

void ProjectsPage::refresh()
{
    paths_ = readRecentProjects();
    repaint();
}

void ProjectsPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::dim);
    auto area = getLocalBounds().reduced(16);
    const auto& f = theme::font(14.0f, false);
    theme::drawTextLine(
        g, f, "Projects: not built yet. Recent projects:", area.removeFromTop(24), juce::Justification::centredLeft);
    g.setColour(theme::text);
    for (const auto& path : paths_)
        theme::drawTextLine(g, f, path, area.removeFromTop(20), juce::Justification::centredLeft);
}

SettingsWindow::SettingsWindow(
    jorv::Engine& engine, jorv::Transport& transport, MapRegistry* registry, MidiMap* map, DeviceParts parts)
    : juce::DocumentWindow("Settings", theme::bg, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar(true);
    inputMatrix = parts.inputs;
    const bool withDevices
        = parts.devices != nullptr && parts.router != nullptr && parts.inputs != nullptr && parts.midiMatrix != nullptr;
    tabs = std::make_unique<juce::TabbedComponent>(juce::TabbedButtonBar::TabsAtTop);
    for (int page = 0; page < kPages; ++page) {
        juce::Component* content = nullptr;
        if (page == 7) {
            projects = new ProjectsPage();
            content = projects;
        } else if (page == 8) {
            render = new RenderPage(engine, transport);
            content = render;
        } else if (page == 0 && withDevices) {
            ioPage = new IoPage(*parts.devices, *parts.router, *parts.midiMatrix);
            content = ioPage;
        } else if (page == 1 && withDevices) {
            audioPage = new AudioPage(*parts.devices, *parts.inputs);
            content = audioPage;
        } else if (page == 2 && withDevices) {
            midiPage = new MidiPage(*parts.midiMatrix);
            content = midiPage;
        } else if (page == 5) {
            content = new TimeStretchPage(engine);
        } else if (page == kMappingPage && registry != nullptr && map != nullptr) {
            auto built = std::make_unique<MappingPage>(*registry, *map);
            mapping = built.get();
            content = new MappingScroller(std::move(built));
        } else {
            content = new PendingPage(kPageNames[static_cast<std::size_t>(page)]);
        }
        tabs->addTab(kPageNames[static_cast<std::size_t>(page)], theme::panel, content, true);
        pageToTab[static_cast<std::size_t>(page)] = page;
    }
    setContentNonOwned(tabs.get(), false);
    setSize(760, 540);
    setResizable(true, false);
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::show()
{
    projects->refresh();
    render->refresh();
    if (settingsHaveDisplay() && !isOnDesktop()) {
        addToDesktop();
        centreWithSize(getWidth(), getHeight());
    }
    setVisible(true);
    if (isOnDesktop())
        toFront(true);
    if (audioPage != nullptr)
        audioPage->refresh();
    if (ioPage != nullptr)
        ioPage->refresh();
    if (midiPage != nullptr)
        midiPage->refresh();
}

void SettingsWindow::closeButtonPressed()
{
    if (inputMatrix != nullptr && audiopage::muteAll(*inputMatrix))
        diag::log("settings: monitoring muted as the window closed");
    setVisible(false);
    if (mapping != nullptr)
        mapping->hidden();
}

} // namespace jorv::ui
