// A rig with no device behind it, whose recording answers the test: whether it can record
// the master, whether a start succeeds, how much a take holds; it counts its starts and stops.
// Tests of the interface build their windows and flows on it. Message thread only.
#pragma once

#include "app/Rig.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace jorv::test {

struct DeviceFreeRig final : Rig {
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

} // namespace jorv::test
