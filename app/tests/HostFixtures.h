// An audio host on a fake device, and buffers for calling its device callback directly.
#pragma once

#include "app/AudioHost.h"
#include "app/tests/FakeAudioDevice.h"

#include <cmath>
#include <memory>
#include <vector>

namespace jorv::test {

// A system that grants nothing real-time: an ordinary thread, no RLIMIT_RTPRIO, no
// RealtimeKit, RLIMIT_MEMLOCK 8 MB with every buffer locked. The hosts of tests use it so
// that calling the callback never makes the test's own thread real-time or locks its memory.
inline void fakeRealtimeSystem(AudioHost& host)
{
    host.realtime.raiseThisThread = [](bool jack) {
        platform::realtime::ThreadFacts f;
        f.jack = jack;
        return f;
    };
    host.realtime.askRealtimeKit = [](long) {
        platform::realtime::KitAnswer a;
        a.status = platform::realtime::KitAnswer::Status::absent;
        return a;
    };
    host.realtime.lockMemory = [](const std::vector<platform::realtime::Region>& buffers) {
        platform::realtime::MemoryFacts m;
        m.limit = 8 * 1048576;
        for (const auto& b : buffers)
            m.wantedBytes += b.bytes;
        m.lockedBytes = m.wantedBytes;
        return m;
    };
}

// A host whose only device type is the fake one, on the fake real-time system; `open` opens
// its device and registers the host as the callback, as the program does at start-up.
struct FakeHost {
    FakeDeviceType* type = nullptr;
    std::unique_ptr<AudioHost> host;

    explicit FakeHost(FakeSpec spec = {}, bool open = true)
    {
        host = std::make_unique<AudioHost>([this, spec](juce::OwnedArray<juce::AudioIODeviceType>& list) {
            type = new FakeDeviceType(spec);
            list.add(type);
        });
        fakeRealtimeSystem(*host);
        if (!open)
            return;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.bufferSize = spec.block;
        setup.sampleRate = spec.rate;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        host->setDeviceError(host->devices()->initialise(spec.inputs, 2, nullptr, true, {}, &setup));
        host->devices()->addAudioCallback(host.get());
    }

    FakeAudioDevice& device() { return *type->last; }
};

// Preallocated device buffers, so a call of the callback itself is all a test measures.
struct Buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;

    Buffers(int inputs, int outputs, int frames)
        : in(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(frames)))
        , out(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(frames), 1.0f))
    {
        for (auto& c : in)
            inPtr.push_back(c.data());
        for (auto& c : out)
            outPtr.push_back(c.data());
    }

    void run(AudioHost& host, int frames)
    {
        host.audioDeviceIOCallbackWithContext(inPtr.data(), static_cast<int>(in.size()), outPtr.data(),
            static_cast<int>(out.size()), frames, juce::AudioIODeviceCallbackContext {});
    }
};

// Routes device inputs 1-2 live into player 0, so the master carries what the inputs carry.
inline void routeInputsLive(AudioHost& host, int inputs)
{
    host.inputMatrix.setDeviceInputCount(inputs);
    host.inputMatrix.setDeviceName("Fake Out");
    host.inputMatrix.setDefaultSource({0, true});
    host.inputMatrix.live[0].set(true);
}

inline float testTone(int channel, long long frame)
{
    return 0.25f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 441.0 * static_cast<double>(frame) / 48000.0))
        * (channel == 0 ? 1.0f : 0.8f);
}

} // namespace jorv::test
