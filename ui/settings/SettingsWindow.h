// The settings window: one top-level window with a row of tabs, one page per tab. The main
// window builds it on first use, keeps it for the rest of the run and only hides it when the
// user closes it; the command menu and the main window open it on a tab by kind through
// `tabIndices`.
//
// Tab kinds (the position in `tabIndices`): 0 I/O, 1 AUDIO, 2 MIDI, 3 MAPPING, 4 AI,
// 5 TIME-STRETCH, 6 GENERAL, 7 PROJECTS, 8 RENDER, 9 ABOUT, 10 SAMPLES. The bar shows
// GENERAL, AI, SAMPLES, then (only with an audio device manager) I/O, AUDIO, MIDI, MAPPING,
// then TIME-STRETCH, PROJECTS, RENDER, ABOUT.
//
// Hiding always runs the close steps (`closeButtonPressed`): the inputs monitored from the
// audio page are muted, the floating timer stops, the window hides. Callers that hide the
// window for their own reasons (the guide, the mapping page's MIDI MAP) call it too.
//
// The device pages (IoPage, AudioPage, MidiPage, StretchPage) each sit over a plain model of
// their rules that tests drive without a window, and log every change they make with their
// own prefix ("settings i/o: ", "settings audio: ", "settings midi: ", "time-stretch: "); a
// file that could not be written is named in that same line. tests/e2e/devices-e2e.sh drives
// them in the real program.
//
// The AI, SAMPLES, RENDER and MAPPING pages belong to other features: whoever builds the
// window makes them and hands them in through `Guests` (the main window's settings window is
// ui/hub/HubSettingsWindow), so this folder includes none of those features.
//
// Message thread only.
#pragma once

#include "app/widgets/PageStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace jorv {
struct Engine;
} // namespace jorv

namespace jorv::ui {

class AboutPage;
class AudioPage;
class GeneralPage;
class IoPage;
class MidiPage;
class MidiRouter;
class ProjectsPage;
struct InputMatrix;
struct MidiMatrix;

class SettingsWindow : public juce::DocumentWindow, public juce::Timer {
public:
    // The pages of other features the window shows: the AI page with the SAMPLES page it owns,
    // the render page and, with an audio device manager, the mapping tab. The window asks for
    // each where it builds its own pages, in this order: AI, RENDER, SAMPLES, MAPPING; and
    // tells them when it shows and closes.
    class Guests {
    public:
        // A page and the height it reports: one object seen as both.
        struct Page {
            juce::Component* component = nullptr;
            ContentHeight* height = nullptr;
        };
        virtual ~Guests() = default;
        // The AI page, owned by its tab from then on.
        virtual Page makeAiPage() = 0;
        // The SAMPLES page, owned by the AI page.
        virtual Page samplesPage() = 0;
        // The render page, owned by its tab from then on.
        virtual Page makeRenderPage() = 0;
        // The mapping tab: the frame that scrolls the mapping page, owning it.
        virtual std::unique_ptr<juce::Component> makeMappingTab() = 0;
        // The window was shown with the AI tab current: the AI page may ask for its key.
        virtual void shownOnAiTab() = 0;
        // The window was shown: the render page shows the players as they are now.
        virtual void shown() = 0;
        // The window closed: the mapping page drops a learn it armed.
        virtual void closed() = 0;
    };

    static constexpr int kKinds = 11;
    enum Kind : int {
        kIo = 0,
        kAudio = 1,
        kMidi = 2,
        kMapping = 3,
        kAi = 4,
        kTimeStretch = 5,
        kGeneral = 6,
        kProjects = 7,
        kRender = 8,
        kAbout = 9,
        kSamples = 10,
    };
    static constexpr int kTimerMs = 250;
    // The designed size and limits, before they are cut to the screen.
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 660;
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 540;
    static constexpr int kMaxWidth = 2200;
    static constexpr int kMaxHeight = 1600;

    // Built hidden. Without `devices` the I/O, AUDIO, MIDI and MAPPING tabs do not exist.
    // The references, `guests` included, must outlive the window.
    SettingsWindow(juce::AudioDeviceManager* devices, MidiRouter& router, Engine& engine, InputMatrix& inputs,
        MidiMatrix& midiMatrix, Guests& guests);
    ~SettingsWindow() override;

    // Floats while the program is in front, shows and focuses the window, (re)starts the
    // floating timer, lets the AI page ask for its key when its tab is current and refreshes
    // the device pages.
    void show();
    // The close steps: mute every monitored input, stop the timer, hide.
    void closeButtonPressed() override;
    // Floats exactly while the program is the foreground application and no message box or
    // desktop file dialog waits for an answer (it would be hidden under the window).
    void timerCallback() override;
    bool floats() const;

    // Selects the tab of a kind (a missing tab selects the first) with a change message.
    void selectKind(int kind);
    // The kind of the current tab, or -1.
    int currentKind() const;

    // The tab bar, the window's owned content.
    juce::TabbedComponent& tabBar();
    // Scrolls the current tab's page, when it scrolls, to `fraction` of the way down, and
    // logs where it went and where the page's lowest control ends ("settings: ... scrolled
    // to ..."), to tell whether scrolling reaches it.
    void scrollShownPage(float fraction);

    // The tab index of each kind, -1 where the kind has no tab.
    std::array<int, kKinds> tabIndices {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    // Pages, owned by their tabs.
    ProjectsPage* projectsPage = nullptr;
    GeneralPage* generalPage = nullptr;
    AboutPage* aboutPage = nullptr;
    // Null without an audio device manager.
    AudioPage* audioPage = nullptr;
    IoPage* ioPage = nullptr;
    MidiPage* midiPage = nullptr;
    // The rig's input matrix, whose monitor flags closing clears.
    InputMatrix* inputs = nullptr;

    // Whether the program counts as the foreground application; tests replace it.
    std::function<bool()> isForeground;
    // The tab label of a kind ("GENERAL"), empty outside 0-10.
    static juce::String tabName(int kind);

private:
    class Tabs;
    Guests& guests;
};

} // namespace jorv::ui
