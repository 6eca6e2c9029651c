#include "ui/settings/SettingsWindow.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/InputMatrix.h"
#include "app/Theme.h"
#include "ui/edit/RenderPage.h"
#include "ui/mapping/MappingPage.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/ProjectsPage.h"

namespace jorv::ui {

namespace {

const std::array<const char*, SettingsWindow::kKinds> kSettingsTabLabels {
    "I/O", "AUDIO", "MIDI", "MAPPING", "AI", "TIME-STRETCH", "GENERAL", "PROJECTS", "RENDER", "ABOUT", "SAMPLES"};

// A page whose own code is still to come says so.
class SettingsPendingPage final : public juce::Component {
public:
    explicit SettingsPendingPage(juce::String name)
        : name_(std::move(name))
    {
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme::bg);
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(11.0f, false), name_ + ": not built yet", getLocalBounds().reduced(16),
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

// The tab bar, which logs each tab brought up so that scripted runs can follow the window.
class SettingsWindow::Tabs final : public juce::TabbedComponent {
public:
    explicit Tabs(SettingsWindow& w)
        : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
        , window(w)
    {
    }
    void currentTabChanged(int, const juce::String& name) override
    {
        if (window.isVisible())
            diag::log("settings: tab " + name + " shown");
    }

private:
    SettingsWindow& window;
};

juce::String SettingsWindow::tabName(int kind)
{
    return kind >= 0 && kind < kKinds ? juce::String(kSettingsTabLabels[static_cast<std::size_t>(kind)])
                                      : juce::String();
}

bool muteAllMonitoring(InputMatrix& inputs)
{
    bool any = false;
    for (auto& flag : inputs.live) {
        if (flag.get())
            any = true;
        flag.set(false);
    }
    if (any && inputs.onChange)
        inputs.onChange();
    return any;
}

SettingsWindow::SettingsWindow(juce::AudioDeviceManager* devices, MidiRouter& router, Engine& engine,
    Transport& transport, TagLibrary& library, InputMatrix& inputMatrix, MidiMatrix& midiMatrix, MapRegistry& registry,
    MidiMap& midiMap)
    : juce::DocumentWindow(juce::String(juce::CharPointer_UTF8("Jorv Studio \xe2\x80\x94 settings")), theme::bg,
        juce::DocumentWindow::closeButton, false)
    , inputs(&inputMatrix)
    , isForeground([] { return juce::Process::isForegroundProcess(); })
{
    (void)router, (void)library, (void)midiMatrix;
    // Without a display (unit tests) the window is never put on the desktop.
    if (settingsHaveDisplay())
        addToDesktop();

    auto tabs = std::make_unique<Tabs>(*this);
    tabs->setOutline(0);
    tabs->setTabBarDepth(30);
    tabs->setColour(juce::TabbedComponent::backgroundColourId, theme::bg);

    // The pages that always exist.
    auto* ai = new SettingsPendingPage("AI");
    projectsPage = new ProjectsPage();
    renderPage = new RenderPage(engine, transport);
    generalPage = new GeneralPage();
    samplesStandIn = std::make_unique<SettingsPendingPage>("SAMPLES");

    const auto add = [this, &tabs](int kind, juce::Component* page, bool owned) {
        tabIndices[static_cast<std::size_t>(kind)] = tabs->getNumTabs();
        tabs->addTab(kSettingsTabLabels[static_cast<std::size_t>(kind)], theme::bg, page, owned);
    };
    add(kGeneral, generalPage, true);
    add(kAi, ai, true);
    add(kSamples, samplesStandIn.get(), false);
    if (devices != nullptr) {
        auto mapping = std::make_unique<MappingPage>(registry, midiMap);
        mappingPage = mapping.get();
        add(kIo, new SettingsPendingPage("I/O"), true);
        add(kAudio, new SettingsPendingPage("AUDIO"), true);
        add(kMidi, new SettingsPendingPage("MIDI"), true);
        add(kMapping, new MappingScroller(std::move(mapping)), true);
    }
    add(kTimeStretch, new SettingsPendingPage("TIME-STRETCH"), true);
    add(kProjects, projectsPage, true);
    add(kRender, renderPage, true);
    aboutPage = new AboutPage();
    add(kAbout, aboutPage, true);

    setContentOwned(tabs.release(), false);
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    setResizeLimits(760, 540, 2200, 1600);
    centreWithSize(900, 660);
}

SettingsWindow::~SettingsWindow()
{
    stopTimer();
    // The tabs go with the content; the SAMPLES page only shown by its tab goes after them.
    clearContentComponent();
}

juce::TabbedComponent& SettingsWindow::tabBar()
{
    return *dynamic_cast<juce::TabbedComponent*>(getContentComponent());
}

void SettingsWindow::selectKind(int kind)
{
    const int index = kind >= 0 && kind < kKinds ? tabIndices[static_cast<std::size_t>(kind)] : -1;
    tabBar().setCurrentTabIndex(std::max(index, 0), true);
}

int SettingsWindow::currentKind() const
{
    auto* bar = dynamic_cast<juce::TabbedComponent*>(getContentComponent());
    const int current = bar != nullptr ? bar->getCurrentTabIndex() : -1;
    for (int k = 0; k < kKinds; ++k)
        if (current >= 0 && tabIndices[static_cast<std::size_t>(k)] == current)
            return k;
    return -1;
}

void SettingsWindow::show()
{
    setAlwaysOnTop(isForeground ? isForeground() : false);
    setVisible(true);
    if (isOnDesktop())
        toFront(true);
    startTimer(kTimerMs);
    diag::log("settings: window shown on tab " + tabName(currentKind()));
    // The AI page's key, the audio, I/O and MIDI pages' devices come with their pages.
}

void SettingsWindow::closeButtonPressed()
{
    const bool muted = inputs != nullptr && muteAllMonitoring(*inputs);
    stopTimer();
    setVisible(false);
    if (mappingPage != nullptr)
        mappingPage->hidden();
    diag::log(juce::String("settings: window closed") + (muted ? ", monitoring muted" : ""));
}

void SettingsWindow::timerCallback()
{
    const bool front = isForeground ? isForeground() : false;
    if (front != isAlwaysOnTop())
        setAlwaysOnTop(front);
}

} // namespace jorv::ui
