// The main window's content, standing in until the main-window hub is built.
//
// It does what the application, the command menu and the audio host rely on, and the
// least that is honest beyond that: it writes the launch line, takes finished master
// recordings (writing them to the JORV_BOUNCE target, or keeping them in the takes folder
// while saving them is not built), toggles master recording, loads the saved input routing
// and tells the input matrix about the device every 40 ms, opens a stand-in settings window,
// and logs "not built yet" for the project commands. Nothing can be lost yet, so
// confirmLoss goes on at once.
//
// Message thread only.
#pragma once

#include "app/JorvLookAndFeel.h"
#include "app/Rig.h"
#include "ui/project/Work.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace jorv::ui {
class SettingsWindow;
}

class MainComponent final : public juce::Component, private juce::Timer {
public:
    static constexpr int kWidth = 1420;
    static constexpr int kHeight = 900;
    static constexpr int kPollMs = 40;
    static constexpr int kBounceStartMs = 3000;

    explicit MainComponent(jorv::Rig& rig);
    ~MainComponent() override;

    // Calls `then` when the work may be lost (at once: nothing can be lost yet).
    void confirmLoss(jorv::ui::work::Door door, std::function<void()> then);
    void newProject();
    void loadProject();
    void openProject(const juce::File& file, bool fromMenu);
    void saveProject(std::function<void(bool)> done);
    void saveProjectAs(std::function<void(bool)> done);

    // Creates the settings window on first use.
    void ensureSettings();
    jorv::ui::SettingsWindow* settingsWindow() const { return settings.get(); }

    // Every finished master recording arrives here.
    void offerMasterTake(jorv::Rig::MasterTake take);
    // Moves (or copies) the take's WAV file to `destination`.
    void saveMasterTake(jorv::Rig::MasterTake take, const juce::File& destination, bool asMp3);
    // Starts master recording, or stops the one running.
    void toggleMasterRecord();

    // The JORV_BOUNCE target: while set, every finished take is written there.
    const juce::File& bounceTarget() const { return bounce; }

    void paint(juce::Graphics& g) override;

    jorv::Rig& rig;

private:
    void timerCallback() override;

    // The scripted start-up hooks (MainComponent_Hooks.cpp).
    struct HookTarget;
    class HookLater;
    void runStartupHooks();
    static juce::File hookFile(const std::string& path);

    theme::Look look;
    juce::File bounce;
    std::unique_ptr<jorv::ui::SettingsWindow> settings;
    juce::String shownDevice;
};
