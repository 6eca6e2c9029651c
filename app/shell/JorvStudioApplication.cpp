#include "app/shell/JorvStudioApplication.h"

#include "app/AudioHost.h"
#include "app/Diagnostics.h"
#include "app/SecondCopy.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/shell/Startup.h"
#include "app/shell/X11Display.h"
#include "ui/hub/MainComponent.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> quitSignals {0};

extern "C" void jorvQuitSignal(int)
{
    // Only lock-free work here: the message loop polls the count.
    if (quitSignals.fetch_add(1) >= 1) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
    }
}

constexpr int kSignalPollMs = 50;

} // namespace

JorvStudioApplication::MainWindow::MainWindow(const juce::String& name)
    : juce::DocumentWindow(name, theme::bg, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
}

JorvStudioApplication::MainWindow::~MainWindow()
{
    menu.reset(); // first the menu, then the window deletes its content
}

void JorvStudioApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

JorvStudioApplication::~JorvStudioApplication()
{
    stopTimer();
}

const juce::String JorvStudioApplication::getApplicationName()
{
    return jorv::ui::kProductName;
}

const juce::String JorvStudioApplication::getApplicationVersion()
{
    return jorv::ui::kProductVersion;
}

bool JorvStudioApplication::moreThanOneInstanceAllowed()
{
    return true; // the rule of one copy per user is kept by `instance`, in initialise
}

void JorvStudioApplication::initialise(const juce::String&)
{
    // Everything the program keeps lives in the support folder, the user's own: made 0700, and
    // closed to others when an older version or a loose umask left it open.
    jorv::ui::makeSupportFolderPrivate();
    const bool held = instance.acquire(jorv::app::InstanceLock::defaultFile());
    if (!held && jorv::app::secondInstanceAllowed()) {
        // Allowed beside a running copy: the first copy keeps the crash-recovery files.
        jorv::ui::setSecondCopy(true);
        jorv::ui::diag::log("start: another copy is running, this one keeps no autosave and offers no recovery");
    } else if (!held) {
        std::fprintf(stderr,
            "jorv-studio: Jorv Studio is already running for this user (JORV_SECOND_INSTANCE "
            "allows another copy)\n");
        jorv::ui::diag::log("start: another copy is already running, this one ends");
        setApplicationReturnValue(1);
        quit();
        return;
    }
    started = true;
    std::signal(SIGINT, jorvQuitSignal);
    std::signal(SIGTERM, jorvQuitSignal);
    startTimer(kSignalPollMs);

    if (const juce::String report = jorv::app::dryRunReport(); report.isNotEmpty()) {
        dryRun = std::make_unique<jorv::ui::AiDryRun>();
        dryRun->start(
            jorv::app::dryRunBrief(), report, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        return;
    }

    theme::loadMode();

    // The framework starts child processes by forking the first time it looks at the desktop
    // (the theme probe may run "gsettings") and the first time it asks whether a native file
    // chooser exists ("which zenity"). After a fork every page the audio callback writes
    // faults once, copy on write, and the next blocks run long: both happen before the audio
    // device opens.
    juce::Desktop::getInstance();
    juce::FileChooser::isPlatformDialogAvailable();

    auto host = std::make_unique<jorv::AudioHost>();
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = 256;
    preferred.sampleRate = 0.0;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;
    host->setDeviceError(
        host->devices()->initialise(jorv::app::inputChannelsWanted(), 2, nullptr, true, {}, &preferred));
    host->devices()->addAudioCallback(host.get());
    if (host->devices()->getCurrentAudioDevice() == nullptr)
        jorv::ui::diag::log("audio: " + host->audioDescription());
    rig = std::move(host);

    xWake = std::make_unique<jorv::app::XEventWake>();
    auto next = std::make_unique<MainWindow>(getApplicationName());
    auto* main = new MainComponent(*rig);
    next->setContentOwned(main, true);
    next->setResizable(true, false);
    next->setResizeLimits(jorv::app::kMinWidth, jorv::app::kMinHeight, jorv::app::kMaxSize, jorv::app::kMaxSize);
    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    next->setBounds(jorv::app::mainWindowBounds(std::getenv("JORV_WINDOW"), userArea, next->getBounds()));
    next->setVisible(true);
    next->menu = std::make_unique<jorv::ui::AppMenu>(*main, *rig, *next);
    main->setWantsKeyboardFocus(true);
    main->grabKeyboardFocus();
    window = std::move(next);
}

void JorvStudioApplication::shutdown()
{
    stopTimer();
    dryRun.reset();
    window.reset();
    xWake.reset();
    rig.reset();
    if (started) // a copy that never started leaves the running one's log alone
        jorv::ui::diag::log("quit: device closed, shutdown complete");
}

void JorvStudioApplication::systemRequestedQuit()
{
    if (window != nullptr)
        if (auto* main = dynamic_cast<MainComponent*>(window->getContentComponent())) {
            main->confirmLoss(jorv::ui::work::Quit, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            return;
        }
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void JorvStudioApplication::timerCallback()
{
    if (const int seen = quitSignals.load(); seen > signalsHandled) {
        signalsHandled = seen;
        jorv::ui::diag::log("quit: asked by a signal");
        systemRequestedQuit();
    }
}

namespace jorv::app {

int runProgram(int argc, char* argv[])
{
    if (dryRunReport().isEmpty()) {
        std::string why;
        if (!prepareDisplay(why)) {
            std::fprintf(stderr, "jorv-studio: %s\n", why.c_str());
            ui::diag::log("start: " + ui::fromUtf8(why));
            return 1;
        }
    }
    juce::JUCEApplicationBase::createInstance
        = []() -> juce::JUCEApplicationBase* { return new JorvStudioApplication(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

} // namespace jorv::app
