// A rig with no device behind it, whose recording answers the test sets, and the set-up
// every test of the window's content needs: the GUI framework, a HOME of its own and no
// update check.
#pragma once

#include "app/Rig.h"
#include "app/tests/TestHome.h"
#include "tests/support/GuiHome.h"
#include "tests/support/MessageLoop.h"
#include "ui/hub/MainComponent.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::test {

struct TestRig final : Rig {
    juce::String audioDescription() const override { return description; }
    int deviceInputChannels() const override { return inputs; }
    bool canRecordMaster() const override { return canRecord; }
    bool startMasterRecord() override
    {
        ++starts;
        recording = startSucceeds;
        return startSucceeds;
    }
    void stopMasterRecord() override
    {
        ++stops;
        heldAtStop = masterRecordSeconds();
        recording = false;
    }
    bool isMasterRecording() const override { return recording; }
    // What the take holds: a test may let it grow as a device would, or stall.
    double masterRecordSeconds() const override { return held ? held() : 0.0; }
    bool isPlugin() const override { return plugin; }
    // A device manager the window may build its device pages on; never opened.
    juce::AudioDeviceManager* devices() override { return deviceManager; }

    juce::String description = "no audio device";
    int inputs = 0;
    bool canRecord = true;
    bool startSucceeds = true;
    bool recording = false;
    bool plugin = false;
    int starts = 0;
    int stops = 0;
    std::function<double()> held;
    double heldAtStop = 0.0;
    juce::AudioDeviceManager* deviceManager = nullptr;
};

// No update check starts from a test: the window's update start does nothing meanwhile.
struct QuietUpdates {
    QuietUpdates()
        : previous(MainComponent::updateStarter())
    {
        MainComponent::updateStarter() = [](bool) {};
    }
    ~QuietUpdates() { MainComponent::updateStarter() = previous; }
    QuietUpdates(const QuietUpdates&) = delete;
    QuietUpdates& operator=(const QuietUpdates&) = delete;
    std::function<void(bool)> previous;
};

// The GUI framework and a HOME of its own (GuiHome), then no update check.
struct GuiTest : GuiHome {
    QuietUpdates quietUpdates;
};

} // namespace jorv::test
