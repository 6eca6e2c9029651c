// The process: the application object, its main window, and the choice at start-up between
// the normal mode (theme, audio host on the default device, main window, command menu) and
// the AI dry run (no window, no device; the message loop ends when the run is done). At the
// end everything is torn down in a fixed order and the log's last line is written.
//
// Start-up, in order: the support folder made private, the one-copy lock, the signal
// handlers; then either the dry run (JORV_AI_DRY: no display, session bus or audio device
// needed) or the theme, the framework's desktop (before the device opens: its first look may
// fork, see initialise), the audio host on the default device (64 inputs unless JORV_NO_INPUT,
// 2 outputs, 256-frame blocks), the window around MainComponent and the menu. Without a
// display the normal mode ends before the framework starts, with a message and status 1
// (runProgram). Shutdown: the dry run, the window (menu, then content), the rig (callback
// removed, master writer stopped, take finished, device closed), then the log's last line
// "quit: device closed, shutdown complete".
//
// SIGINT and SIGTERM ask to quit like the window's close button does (a second one ends the
// process at once), so a program started from a terminal still shuts down in order. X events
// that the X library has read ahead of the message loop are handled all the same (XEventWake):
// a close request is never left waiting.
//
// One copy runs per user unless JORV_SECOND_INSTANCE is set: a lock in the user's support
// folder (see InstanceLock) stands in for the framework's machine-wide rule, which the
// framework is told not to apply; a refused copy says so and ends.
#pragma once

#include "app/FocusCaret.h"
#include "app/Rig.h"
#include "app/shell/AppMenu.h"
#include "app/shell/FramePace.h"
#include "app/shell/FrameRate.h"
#include "app/shell/InstanceLock.h"
#include "app/shell/XEventWake.h"
#include "app/shell/StartupWindows.h"
#include "app/shell/WindowSight.h"
#include "automation/dryrun/AiDryRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class JorvStudioApplication final : public juce::JUCEApplication, private juce::Timer {
public:
    class MainWindow final : public juce::DocumentWindow {
    public:
        explicit MainWindow(const juce::String& name);
        ~MainWindow() override;
        // Closing the window is quitting.
        void closeButtonPressed() override;
        // Once the window is on screen: from then on repaints reach it only while it can be
        // seen (not minimized, hidden or fully covered); see WindowSight.
        void watchSight();
        // Takes the sight events that came in. Run when the connection's socket has some, and
        // now and then for those the connection read ahead while it asked something else. The
        // server's requests to draw parts of the window again ask for a frame: the framework
        // draws them on its next one.
        void takeSight();
        // Repaints reach the window through the gate (see watchSight), where frameAsked hears
        // of each.
        bool seesRepaints() const { return gate != nullptr; }
        // Whether the window can be seen at all (always, without the gate).
        bool canBeSeen() const { return gate == nullptr || sight.canBeSeen(); }

        std::unique_ptr<jorv::ui::AppMenu> menu;
        // Something asks the window for a frame: a repaint that passes the gate, a mouse or
        // key on the window, a part of it to be drawn again, or the window shown again.
        std::function<void()> frameAsked;
        // The window's sight changed: it can be seen now or not.
        std::function<void(bool)> sightChanged;

    private:
        class Gate;
        class Input;

        Gate* gate = nullptr; // owned by the window as its cached image
        std::unique_ptr<Input> input;
        unsigned long sightWindow = 0;
        int sightSocket = -1;
        jorv::app::WindowSight sight;
    };

    JorvStudioApplication() = default;
    ~JorvStudioApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    jorv::Rig* rigForTests() const { return rig.get(); }

private:
    void timerCallback() override;
    // The quit signals, the main window's sight events read ahead and the message boxes' sizes
    // (see WholeBoxes): looked at every 50 ms, on the main window's frames once it is shown
    // (see FramePace), else on the timer; every 250 ms while the frames stop at rest.
    void look();
    void paceTimer();

    // Every component's look unless it has one of its own (first, so it outlives them all).
    jorv::app::CaretLook defaultLook;
    bool lookSet = false; // only where the program opens windows
    std::unique_ptr<jorv::Rig> rig;
    std::unique_ptr<jorv::app::XEventWake> xWake; // while there are windows
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<jorv::app::StartupWindows> arrival; // while the main window arrives
    std::unique_ptr<jorv::ui::AiDryRun> dryRun;
    jorv::app::InstanceLock instance;
    bool started = false;
    int signalsHandled = 0;
    jorv::app::FramePace pace;
    jorv::app::FrameRate frameRate; // the main window's frames
    // What listens to the main window's frames once it is shown: the program's own looks
    // (here, the X queue's, the mapping overlay's); more is an animation that needs them all.
    int ownFrameListeners = 0;
    bool framesStoppedOnce = false; // said in the log the first time they stopped
    std::optional<juce::VBlankAttachment> frames; // on the main window while it lives
    juce::uint32 lastLook = 0; // ms counter
};

namespace jorv::app {

// Runs the program: checks that a display can be opened (unless the dry run is asked for,
// which needs none) and prepares it, then runs the application. A missing display ends with
// a message on standard error and status 1, before anything is built.
int runProgram(int argc, char* argv[]);

} // namespace jorv::app
