// MIDI devices for the device pages' tests: the system lists the names a test gives it, opens
// any listed input that is not marked failing and any listed output, and counts the outputs it
// opened.
#pragma once

#include "app/MidiDevices.h"

#include <memory>
#include <set>

namespace jorv::test {

struct FakeMidiDevices {
    juce::StringArray inputs;
    juce::StringArray outputs;
    std::set<juce::String> failing;
    int outputsOpened = 0;
};

class FakeMidiIn final : public jorv::ui::MidiIn {
public:
    void start() override { }
    void stop() override { }
    const void* identity() const override { return this; }
};

class FakeMidiOut final : public jorv::ui::MidiOut {
public:
    void sendNow(const juce::MidiMessage&) override { }
    void sendAt(const juce::MidiMessage&, double, double) override { }
};

class FakeMidiSystem final : public jorv::ui::MidiSystem {
public:
    explicit FakeMidiSystem(FakeMidiDevices& d)
        : devices(d)
    {
    }
    juce::StringArray inputNames() override { return devices.inputs; }
    juce::StringArray outputNames() override { return devices.outputs; }
    std::unique_ptr<jorv::ui::MidiIn> openInput(const juce::String& name, juce::MidiInputCallback*) override
    {
        if (!devices.inputs.contains(name) || devices.failing.count(name) != 0)
            return nullptr;
        return std::make_unique<FakeMidiIn>();
    }
    std::unique_ptr<jorv::ui::MidiOut> openOutput(const juce::String& name) override
    {
        if (!devices.outputs.contains(name))
            return nullptr;
        ++devices.outputsOpened;
        return std::make_unique<FakeMidiOut>();
    }
    FakeMidiDevices& devices;
};

} // namespace jorv::test
