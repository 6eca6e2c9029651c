#include "app/shell/JorvStudioApplication.h"

#include "app/AudioHost.h"
#include "app/Diagnostics.h"
#include "app/SecondCopy.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/WholeBoxes.h"
#include "app/shell/Startup.h"
#include "app/shell/StartupWindows.h"
#include "app/shell/X11Display.h"
#include "platform/FrameTimer.h"
#include "ui/hub/MainComponent.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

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
// While the frames stop, the looks' timers and the interface timer at rest tick together.
static_assert(jorv::app::FramePace::kBackstopMs == jorv::ui::hub::kRestEvery * 1000 / jorv::ui::hub::kTimerHz);
// How long start-up waits for the window manager to say what frame the main window gets; one
// that says nothing in time is corrected once the window is shown.
constexpr int kFrameWaitMs = 500;

} // namespace

// Stands in the window's repaint path: a repaint the window's components ask for goes on to
// the window only while the gate is open. The window itself is painted by its peer, never
// through this.
class JorvStudioApplication::MainWindow::Gate final : public juce::CachedComponentImage {
public:
    explicit Gate(MainWindow& w)
        : window(w)
    {
    }
    void paint(juce::Graphics& g) override { window.paintEntireComponent(g, false); }
    bool invalidateAll() override { return passed(state.pass()); }
    bool invalidate(const juce::Rectangle<int>&) override { return passed(state.pass()); }
    void releaseResources() override { }

    jorv::app::RepaintGate state;

private:
    bool passed(bool pass)
    {
        if (pass && window.frameAsked)
            window.frameAsked();
        return pass;
    }

    MainWindow& window;
};

// Hears every mouse on the window and the keys its components leave.
class JorvStudioApplication::MainWindow::Input final : public juce::MouseListener, public juce::KeyListener {
public:
    explicit Input(MainWindow& w)
        : window(w)
    {
    }
    void mouseMove(const juce::MouseEvent&) override { heard(); }
    void mouseEnter(const juce::MouseEvent&) override { heard(); }
    void mouseExit(const juce::MouseEvent&) override { heard(); }
    void mouseDown(const juce::MouseEvent&) override { heard(); }
    void mouseDrag(const juce::MouseEvent&) override { heard(); }
    void mouseUp(const juce::MouseEvent&) override { heard(); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { heard(); }
    bool keyPressed(const juce::KeyPress&, juce::Component*) override
    {
        heard();
        return false;
    }
    bool keyStateChanged(bool, juce::Component*) override
    {
        heard();
        return false;
    }

private:
    void heard()
    {
        if (window.frameAsked)
            window.frameAsked();
    }

    MainWindow& window;
};

JorvStudioApplication::MainWindow::MainWindow(const juce::String& name)
    : juce::DocumentWindow(name, theme::bg, juce::DocumentWindow::allButtons, true)
    , input(std::make_unique<Input>(*this))
{
    setUsingNativeTitleBar(true);
    addMouseListener(input.get(), true);
    addKeyListener(input.get());
}

JorvStudioApplication::MainWindow::~MainWindow()
{
    if (sightSocket >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(sightSocket);
    // The gate goes first: the content's removal below repaints through no gate.
    setCachedComponentImage(nullptr);
    gate = nullptr;
    removeMouseListener(input.get());
    removeKeyListener(input.get());
    menu.reset(); // first the menu, then the window deletes its content
}

void JorvStudioApplication::MainWindow::watchSight()
{
    if (gate != nullptr)
        return;
    sightWindow = jorv::app::windowId(*this);
    const auto now = jorv::app::watchSight(sightWindow);
    if (!now)
        return; // no display connection of our own: repaints always go through
    sight = *now;
    gate = new Gate(*this);
    setCachedComponentImage(gate);
    gate->state.setOpen(sight.canBeSeen());
    sightSocket = jorv::app::keptConnectionSocket();
    if (sightSocket >= 0)
        juce::LinuxEventLoop::registerFdCallback(sightSocket, [this](int) { takeSight(); });
    takeSight(); // what came in while the sight was read
}

void JorvStudioApplication::MainWindow::takeSight()
{
    if (gate == nullptr)
        return;
    bool exposed = false;
    const bool changed = jorv::app::takeSightEvents(sightWindow, sight, exposed);
    const bool seen = sight.canBeSeen();
    if (changed && gate->state.setOpen(seen))
        repaint(); // which asks for a frame through the gate
    else if (((changed && seen) || exposed) && frameAsked) {
        // What the server asks to be drawn again goes to the screen on the next frame, and
        // frames may have stopped while nothing moved.
        frameAsked();
    }
    if (changed && sightChanged)
        sightChanged(seen);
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
    pace.ownMs = kSignalPollMs;
    startTimer(pace.intervalMs());

    if (const juce::String report = jorv::app::dryRunReport(); report.isNotEmpty()) {
        dryRun = std::make_unique<jorv::ui::AiDryRun>();
        dryRun->start(
            jorv::app::dryRunBrief(), report, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        return;
    }

    // Setting the default look makes the framework's desktop, which connects to an X display
    // (":0" when DISPLAY is not set): the dry run and a copy that ends at once leave it alone.
    juce::LookAndFeel::setDefaultLookAndFeel(&defaultLook);
    lookSet = true;
    theme::loadMode();

    // The framework starts a child process by forking the first time it looks at the desktop
    // (the theme probe may run "gsettings"). After a fork every page the audio callback writes
    // faults once, copy on write, and the next blocks run long: it happens before the audio
    // device opens. (The desktop's file dialogs are started without a fork: app/FileChoosers.h.)
    juce::Desktop::getInstance();

    auto host = std::make_unique<jorv::AudioHost>();
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = 256;
    preferred.sampleRate = 0.0;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;
    host->openAtStart(jorv::app::inputChannelsWanted(), preferred);
    host->devices()->addAudioCallback(host.get());
    if (host->devices()->getCurrentAudioDevice() == nullptr)
        jorv::ui::diag::log("audio: " + host->audioDescription());
    rig = std::move(host);

    xWake = std::make_unique<jorv::app::XEventWake>();
    auto next = std::make_unique<MainWindow>(getApplicationName());
    // The frame is asked for before the content is built and collected after: it must be known
    // before the window is placed, so that the frame, title bar included, is what fits the
    // work area. Making the window resizable makes its native window anew: that comes first.
    next->setResizable(true, false);
    const unsigned long windowId = jorv::app::windowId(*next);
    jorv::app::requestFrameExtents(windowId);
    auto* main = new MainComponent(*rig);
    const auto frame = jorv::app::awaitFrameExtents(windowId, kFrameWaitMs);
    next->setContentOwned(main, true);
    const auto placement = jorv::app::mainWindowPlacement(
        std::getenv("JORV_WINDOW"), jorv::app::measureScreen(frame), next->getBounds());
    next->setResizeLimits(placement.minWidth, placement.minHeight, jorv::app::kMaxSize, jorv::app::kMaxSize);
    next->setBounds(placement.bounds);
    next->setVisible(true);
    next->watchSight();
    next->menu = std::make_unique<jorv::ui::AppMenu>(*main, *rig, *next);
    main->setWantsKeyboardFocus(true);
    main->grabKeyboardFocus();
    window = std::move(next);
    // From now on the X queue, the quit signals and the sight are looked at on the main
    // window's frames.
    xWake->follow(*window);
    // Slow frames while nothing moves, one after each slow tick while only those ticks repaint
    // and nothing else rides the frames, none at rest (see FrameRate), where the window hears
    // of every repaint; what it hears also ends the interface timer's rest.
    window->frameAsked = [this, main] {
        const bool onSlowTick
            = main->inSlowTick && jorv::platform::frameListenerCount(*window) <= ownFrameListeners;
        if (frameRate.ask(onSlowTick))
            jorv::platform::setFrameRate(*window, frameRate.hz());
        if (jorv::ui::hub::stir(main->pace))
            main->startTimer(jorv::ui::hub::intervalMs(main->pace));
    };
    window->sightChanged = [main](bool seen) {
        if (jorv::ui::hub::setSeen(main->pace, seen))
            main->startTimer(jorv::ui::hub::intervalMs(main->pace));
    };
    window->sightChanged(window->canBeSeen());
    frames.emplace(window.get(), [this, main] {
        pace.frame();
        if (window->seesRepaints()) {
            const bool seen = window->canBeSeen();
            const bool quiet = main->pace.slow || !seen;
            const bool rest = main->pace.rest || !seen;
            const bool changed = frameRate.frame(quiet, rest);
            // A frame while they should be slow or stopped: the framework set them up anew.
            if (changed || frameRate.hz() != 0)
                jorv::platform::setFrameRate(*window, frameRate.hz());
            // While they stop, the looks that rode them go back to the timers, at their slow
            // pace.
            pace.pause(frameRate.stopped);
            xWake->pauseFrames(frameRate.stopped);
            if (changed && frameRate.stopped) {
                // The timers that look while the frames stop start together, the interface's
                // at rest at the same pace: from now on they wake the threads once for all.
                startTimer(pace.intervalMs());
                main->startTimer(jorv::ui::hub::intervalMs(main->pace));
                if (!std::exchange(framesStoppedOnce, true))
                    jorv::ui::diag::log("window: frames stop while nothing moves");
            }
        }
        if (const auto now = juce::Time::getMillisecondCounter(); now - lastLook >= kSignalPollMs) {
            lastLook = now;
            look();
        }
        paceTimer();
    });
    ownFrameListeners = jorv::platform::frameListenerCount(*window);
    // Windows the start-up hooks opened were shown before the main window: they come up
    // above it once it is on screen.
    arrival = std::make_unique<jorv::app::StartupWindows>(*window, placement);
}

void JorvStudioApplication::shutdown()
{
    stopTimer();
    dryRun.reset();
    arrival.reset();
    if (xWake != nullptr)
        xWake->unfollow();
    frames.reset();
    if (window != nullptr) {
        window->frameAsked = nullptr;
        window->sightChanged = nullptr;
    }
    window.reset();
    xWake.reset();
    rig.reset();
    if (started) // a copy that never started leaves the running one's log alone
        jorv::ui::diag::log("quit: device closed, shutdown complete");
    if (lookSet)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void JorvStudioApplication::systemRequestedQuit()
{
    if (window != nullptr)
        if (auto* main = dynamic_cast<MainComponent*>(window->getContentComponent())) {
            main->project->confirmLoss(
                jorv::ui::work::Quit, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            return;
        }
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void JorvStudioApplication::timerCallback()
{
    if (pace.tick())
        look();
    paceTimer();
}

void JorvStudioApplication::paceTimer()
{
    if (getTimerInterval() != pace.intervalMs())
        startTimer(pace.intervalMs());
}

void JorvStudioApplication::look()
{
    if (window != nullptr) { // a dry run has none, and no display
        window->takeSight();
        jorv::app::mendShrunkBoxes();
    }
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
