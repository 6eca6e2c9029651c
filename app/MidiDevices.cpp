/*
 * Gives the router JUCE's MIDI inputs and outputs behind the MidiSystem interface. Each open call
 * searches a fresh device list for a name, opens the first match and hands it to the caller in a
 * wrapper that owns it. An output is ready to send at once, while an input stays silent until it
 * is started.
 */
#include "app/MidiDevices.h"

namespace jorv::ui {

namespace {

class JuceMidiOut final : public MidiOut {
public:
    explicit JuceMidiOut(std::unique_ptr<juce::MidiOutput> out)
        : device(std::move(out))
    {
        // sendBlockOfMessages only queues; this thread does the sending, so sendAt depends on it.
        device->startBackgroundThread();
    }
    ~JuceMidiOut() override { device->stopBackgroundThread(); }

    void sendNow(const juce::MidiMessage& message) override { device->sendMessageNow(message); }

    void sendAt(const juce::MidiMessage& message, double dueMs, double sampleRate) override
    {
        // JUCE schedules whole blocks, so the message travels as a block of one. At sample
        // position 0 it falls due exactly at dueMs, whatever the sample rate.
        juce::MidiBuffer block;
        block.addEvent(message, 0);
        device->sendBlockOfMessages(block, dueMs, sampleRate);
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class JuceMidiIn final : public MidiIn {
public:
    explicit JuceMidiIn(std::unique_ptr<juce::MidiInput> in)
        : device(std::move(in))
    {
    }
    // Deleting the device waits for a callback in flight (JUCE takes its callback lock).
    ~JuceMidiIn() override { device->stop(); }

    void start() override { device->start(); }
    void stop() override { device->stop(); }
    const void* identity() const override { return device.get(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class JuceMidiSystem final : public MidiSystem {
public:
    juce::StringArray inputNames() override { return namesOf(juce::MidiInput::getAvailableDevices()); }
    juce::StringArray outputNames() override { return namesOf(juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiIn> openInput(const juce::String& name, juce::MidiInputCallback* callback) override
    {
        for (const auto& info : juce::MidiInput::getAvailableDevices()) {
            if (info.name != name)
                continue;
            // The first match decides: if it fails to open, no later input of the same name is
            // tried.
            auto device = juce::MidiInput::openDevice(info.identifier, callback);
            return device != nullptr ? std::make_unique<JuceMidiIn>(std::move(device)) : nullptr;
        }
        return nullptr;
    }

    std::unique_ptr<MidiOut> openOutput(const juce::String& name) override
    {
        for (const auto& info : juce::MidiOutput::getAvailableDevices()) {
            if (info.name != name)
                continue;
            auto device = juce::MidiOutput::openDevice(info.identifier);
            // The wrapper's constructor uses the device at once, so a failed open has to become
            // null before one is made.
            return device != nullptr ? std::make_unique<JuceMidiOut>(std::move(device)) : nullptr;
        }
        return nullptr;
    }

private:
    static juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;
        for (const auto& d : devices)
            names.add(d.name);
        return names;
    }
};

} // namespace

std::unique_ptr<MidiSystem> makeJuceMidiSystem()
{
    return std::make_unique<JuceMidiSystem>();
}

} // namespace jorv::ui
