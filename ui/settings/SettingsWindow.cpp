#include "ui/settings/SettingsWindow.h"

#include "app/Diagnostics.h"
#include "app/FileChoosers.h"
#include "app/Fonts.h"
#include "app/InputMatrix.h"
#include "app/Theme.h"
#include "app/WindowFit.h"
#include "app/widgets/PageScroller.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/AudioPage.h"
#include "ui/settings/AudioPageModel.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/IoPage.h"
#include "ui/settings/MidiPage.h"
#include "ui/settings/ProjectsPage.h"
#include "ui/settings/StretchPage.h"

#include <algorithm>

namespace jorv::ui {

namespace {

const std::array<const char*, SettingsWindow::kKinds> kSettingsTabLabels {
    "I/O", "AUDIO", "MIDI", "MAPPING", "AI", "TIME-STRETCH", "GENERAL", "PROJECTS", "RENDER", "ABOUT", "SAMPLES"};

bool settingsHaveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// A message box waits for an answer that a floating window would cover. A box made while
// the window floats floats too (the framework makes every box float while any window does),
// and stays above it; only one made before must have the window stop floating. Stopping it
// makes the window anew here, which would put it above a floating box on a display with no
// window manager.
bool aMessageBoxWaits(bool onlyOneThatDoesNotFloat)
{
    const int modal = juce::Component::getNumCurrentlyModalComponents();
    for (int i = 0; i < modal; ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent(i)))
            if (!onlyOneThatDoesNotFloat || !box->isAlwaysOnTop())
                return true;
    return false;
}

// A page in a frame that scrolls it when its tab is lower than its content, and follows the
// page's content height. The frame owns the page unless `owned` is false.
PageScroller* settingsScrollerOf(
    juce::Component& page, int contentHeight, std::function<void(int height)>& onContentHeight, bool owned)
{
    auto* scroller = owned ? new PageScroller(std::unique_ptr<juce::Component>(&page), contentHeight)
                           : new PageScroller(page, contentHeight);
    onContentHeight = [safe = juce::Component::SafePointer<PageScroller>(scroller)](int height) {
        if (safe != nullptr)
            safe->setContentHeight(height);
    };
    return scroller;
}

template <class Page> PageScroller* settingsScroller(Page& page, bool owned = true)
{
    return settingsScrollerOf(page, page.contentHeight(), page.onContentHeight, owned);
}

PageScroller* settingsScroller(SettingsWindow::Guests::Page page, bool owned = true)
{
    return settingsScrollerOf(*page.component, page.height->contentHeight(), page.height->onContentHeight, owned);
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

SettingsWindow::SettingsWindow(juce::AudioDeviceManager* devices, MidiRouter& router, Engine& engine,
    InputMatrix& inputMatrix, MidiMatrix& midiMatrix, Guests& guestPages)
    : juce::DocumentWindow(juce::String(juce::CharPointer_UTF8("Jorv Studio \xe2\x80\x94 settings")), theme::bg,
        juce::DocumentWindow::closeButton, false)
    , inputs(&inputMatrix)
    , isForeground([] { return juce::Process::isForegroundProcess(); })
    , guests(guestPages)
{
    // Without a display (unit tests) the window is never put on the desktop.
    if (settingsHaveDisplay())
        addToDesktop();

    auto tabs = std::make_unique<Tabs>(*this);
    tabs->setOutline(0);
    tabs->setTabBarDepth(30);
    tabs->setColour(juce::TabbedComponent::backgroundColourId, theme::bg);

    // The pages that always exist.
    const Guests::Page aiPage = guests.makeAiPage();
    projectsPage = new ProjectsPage();
    const Guests::Page renderPage = guests.makeRenderPage();
    generalPage = new GeneralPage();

    const auto add = [this, &tabs](int kind, juce::Component* page, bool owned) {
        tabIndices[static_cast<std::size_t>(kind)] = tabs->getNumTabs();
        tabs->addTab(kSettingsTabLabels[static_cast<std::size_t>(kind)], theme::bg, page, owned);
    };
    // Every page scrolls in its tab rather than squeeze its items onto each other when the
    // window is lower than the page (the general page is higher than the window's smallest
    // size; on a small or scaled screen the window is cut to the room).
    add(kGeneral, settingsScroller(*generalPage), true);
    add(kAi, settingsScroller(aiPage), true);
    add(kSamples, settingsScroller(guests.samplesPage(), false), true); // the AI page owns the page
    if (devices != nullptr) {
        audioPage = new AudioPage(*devices, inputMatrix);
        ioPage = new IoPage(*devices, router, midiMatrix);
        midiPage = new MidiPage(midiMatrix);
        auto mapping = guests.makeMappingTab();
        add(kIo, settingsScroller(*ioPage), true);
        add(kAudio, settingsScroller(*audioPage), true);
        add(kMidi, settingsScroller(*midiPage), true);
        add(kMapping, mapping.release(), true);
    }
    add(kTimeStretch, settingsScroller(*new TimeStretchPage(engine)), true);
    add(kProjects, settingsScroller(*projectsPage), true);
    add(kRender, settingsScroller(renderPage), true);
    aboutPage = new AboutPage();
    add(kAbout, settingsScroller(*aboutPage), true);

    setContentOwned(tabs.release(), false);
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    // Centred on the screen, frame included inside its work area; on a small or scaled
    // screen the window and its smallest size are cut to the room (the long pages scroll).
    app::placeCentred(*this, {kWidth, kHeight}, {kMinWidth, kMinHeight}, {kMaxWidth, kMaxHeight});
}

SettingsWindow::~SettingsWindow()
{
    stopTimer();
    // The tabs go with the content, the SAMPLES page with the AI page that owns it.
    clearContentComponent();
}

juce::TabbedComponent& SettingsWindow::tabBar()
{
    return *dynamic_cast<juce::TabbedComponent*>(getContentComponent());
}

void SettingsWindow::scrollShownPage(float fraction)
{
    auto& tabs = tabBar();
    auto* scroller = dynamic_cast<PageScroller*>(tabs.getCurrentContentComponent());
    if (scroller == nullptr || scroller->viewed() == nullptr)
        return;
    scroller->scrollTo(fraction);
    const int range = std::max(0, scroller->viewed()->getHeight() - scroller->viewport.getViewHeight());
    int lowest = 0;
    for (auto* control : scroller->viewed()->getChildren())
        if (control->isVisible())
            lowest = std::max(lowest, control->getBottom());
    diag::log("settings: " + tabs.getCurrentTabName() + " scrolled to "
        + juce::String(scroller->viewport.getViewPositionY()) + " of " + juce::String(range) + " (content "
        + juce::String(scroller->contentHeight) + ", shown " + juce::String(scroller->viewport.getViewHeight())
        + "), lowest control ends at " + juce::String(lowest));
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
    setAlwaysOnTop(floats());
    setVisible(true);
    if (isOnDesktop())
        toFront(true);
    startTimer(kTimerMs);
    diag::log("settings: window shown on tab " + tabName(currentKind()));
    if (tabBar().getCurrentTabIndex() == tabIndices[kAi])
        guests.shownOnAiTab();
    // The device pages show the devices present now; the render page the players.
    if (audioPage != nullptr)
        audioPage->refresh();
    if (ioPage != nullptr)
        ioPage->refresh();
    if (midiPage != nullptr)
        midiPage->refresh();
    guests.shown();
}

void SettingsWindow::closeButtonPressed()
{
    const bool muted = inputs != nullptr && audiopage::muteAll(*inputs);
    stopTimer();
    setVisible(false);
    guests.closed();
    diag::log(juce::String("settings: window closed") + (muted ? ", monitoring muted" : ""));
}

bool SettingsWindow::floats() const
{
    return (isForeground ? isForeground() : false) && !aMessageBoxWaits(true) && !desktopDialogWaits();
}

void SettingsWindow::timerCallback()
{
    // While a box waits for its answer the window keeps the float it had when the box came:
    // changing it makes the window anew, above the box, and the focus passing to the box
    // (the program briefly in front of nothing) would change it twice. Under a window
    // manager that left the box covered by the window, taking none of its clicks.
    if (aMessageBoxWaits(false))
        return;
    const bool front = floats();
    if (front != isAlwaysOnTop())
        setAlwaysOnTop(front);
}

} // namespace jorv::ui
