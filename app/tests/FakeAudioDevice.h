// An audio device that runs no thread of its own: the test calls `runBlock` to deliver one
// block through whatever callback the device manager started it with, with input channels
// of its choosing, and reads the outputs back. Its device type ("Fake", one device named
// "Fake Out") goes into an AudioHost in place of JACK and ALSA.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <mutex>
#include <vector>

namespace jorv::test {

struct FakeSpec {
    double rate = 48000.0;
    int block = 256;
    int inputs = 2;
    int outputs = 2;
    int inputLatency = 0;
    int outputLatency = 0;
};

class FakeAudioDevice final : public juce::AudioIODevice {
public:
    explicit FakeAudioDevice(FakeSpec s)
        : juce::AudioIODevice("Fake Out", "Fake")
        , spec(s)
    {
    }
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names("out", spec.outputs); }
    juce::StringArray getInputChannelNames() override { return names("in", spec.inputs); }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0, 96000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 128, 240, 256, 512, 1024}; }
    int getDefaultBufferSize() override { return spec.block; }

    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int block) override
    {
        if (failOpen != nullptr && *failOpen)
            return "No JACK client running";
        activeIns = ins;
        activeIns.setRange(spec.inputs, 256, false);
        activeOuts = outs;
        activeOuts.setRange(spec.outputs, 256, false);
        if (rate > 0.0)
            spec.rate = rate;
        if (block > 0)
            spec.block = block;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr)
            return;
        cb->audioDeviceAboutToStart(this);
        std::lock_guard<std::mutex> hold(lock);
        callback = cb;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            old = callback;
            callback = nullptr;
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return spec.block; }
    double getCurrentSampleRate() override { return spec.rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return spec.outputLatency; }
    int getInputLatencyInSamples() override { return spec.inputLatency; }

    // One block of n frames through the running callback; input channel c, frame i holds
    // input(c, frame count so far + i). Outputs land in `out` (per active channel).
    void runBlock(int n)
    {
        const int ins = activeIns.countNumberOfSetBits();
        const int outs = activeOuts.countNumberOfSetBits();
        inBuffers.assign(static_cast<std::size_t>(ins), std::vector<float>(static_cast<std::size_t>(n)));
        out.assign(static_cast<std::size_t>(outs), std::vector<float>(static_cast<std::size_t>(n), 1.0f));
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        for (int c = 0; c < ins; ++c) {
            for (int i = 0; i < n; ++i)
                inBuffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]
                    = input ? input(c, framesRun + i) : 0.0f;
            inPtrs.push_back(inBuffers[static_cast<std::size_t>(c)].data());
        }
        for (auto& o : out)
            outPtrs.push_back(o.data());
        std::lock_guard<std::mutex> hold(lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(
                inPtrs.data(), ins, outPtrs.data(), outs, n, juce::AudioIODeviceCallbackContext {});
        framesRun += n;
    }

    void fail(const juce::String& message)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (callback != nullptr)
            callback->audioDeviceError(message);
    }

    FakeSpec spec;
    std::function<float(int channel, long long frame)> input;
    std::vector<std::vector<float>> out;
    long long framesRun = 0;
    const bool* failOpen = nullptr; // while it points at true, open() fails as a JACK client can

private:
    static juce::StringArray names(const char* stem, int n)
    {
        juce::StringArray s;
        for (int i = 0; i < n; ++i)
            s.add(juce::String(stem) + " " + juce::String(i + 1));
        return s;
    }

    std::mutex lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeIns, activeOuts;
    std::vector<std::vector<float>> inBuffers;
    bool opened = false;
};

class FakeDeviceType final : public juce::AudioIODeviceType {
public:
    explicit FakeDeviceType(FakeSpec s)
        : juce::AudioIODeviceType("Fake")
        , spec(s)
    {
    }
    void scanForDevices() override { listed = !unlisted; }
    juce::StringArray getDeviceNames(bool) const override
    {
        return listed ? juce::StringArray {"Fake Out"} : juce::StringArray {};
    }
    int getDefaultDeviceIndex(bool) const override { return listed ? 0 : -1; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override
    {
        if (!listed) // as JACK's: no device by a name its last scan did not find
            return nullptr;
        last = new FakeAudioDevice(spec);
        last->failOpen = &failing;
        return last;
    }

    FakeSpec spec;
    bool failing = false; // its devices do not open
    // A scan finds no device, as JACK's does when its probe client cannot reach the server;
    // what the last scan found is listed until the next scan.
    bool unlisted = false;
    bool listed = true;

    FakeAudioDevice* last = nullptr; // owned by the device manager
};

} // namespace jorv::test
