// The MIDI devices as the router sees them: a small interface over the system's MIDI
// inputs and outputs, so the router never depends on hardware being present. Production
// uses JUCE's devices (ALSA sequencer); tests put in their own.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace jorv::ui {

// One MIDI output, open.
class MidiOut {
public:
    virtual ~MidiOut() = default; // stops any background sending first
    virtual void sendNow(const juce::MidiMessage& message) = 0;
    // Sent by the output's own background thread when the high-resolution counter reaches
    // dueMs (milliseconds).
    virtual void sendAt(const juce::MidiMessage& message, double dueMs, double sampleRate) = 0;
};

// One MIDI input, open and feeding its callback once started.
class MidiIn {
public:
    virtual ~MidiIn() = default; // no callback runs once this returns
    virtual void start() = 0;
    virtual void stop() = 0;
    // The juce::MidiInput pointer its callbacks carry.
    virtual const void* identity() const = 0;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    virtual juce::StringArray inputNames() = 0;
    virtual juce::StringArray outputNames() = 0;
    // The first input or output named exactly `name`, open; null when there is none or it
    // failed to open.
    virtual std::unique_ptr<MidiIn> openInput(const juce::String& name, juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiOut> openOutput(const juce::String& name) = 0;
    // Whether an output of that name exists at all (tells "not found" from "could not open").
    virtual bool hasOutput(const juce::String& name) { return outputNames().contains(name); }
};

// The system's MIDI devices through JUCE. Making one opens nothing.
std::unique_ptr<MidiSystem> makeJuceMidiSystem();

} // namespace jorv::ui
