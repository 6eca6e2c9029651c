// The one object the whole user interface is given: it owns the audio core (transport,
// engine, routing matrices, MIDI bindings, take and MIDI recorders, MIDI router, stretch
// pool, metronome click) and offers the few operations that depend on how the audio is
// hosted. `jorv::AudioHost` is its one implementation.
//
// Threads: the members are shared by the message thread, the audio device thread, the MIDI
// input thread and the workers of the stretch pool; each member defines its own hand-off,
// the rig adds no lock of its own. The click's `on` and `level` are plain (relaxed atomic)
// stores by the message thread, read once per block by the audio thread; `blocksDone` is
// added to by the audio thread and read by the master-recording writer.
#pragma once

#include "app/InputMatrix.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "app/MidiRouter.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/MidiRecorder.h"
#include "jorv/engine/TakeRecorder.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stretch/StretchPool.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace juce {
class AudioDeviceManager;
}

namespace jorv::stems {
class StemRouter;
}

namespace jorv {

class Rig {
public:
    // The metronome. `on` and `level` belong to the user interface; the rest to the audio
    // thread (and to the device start, which resets it while no block runs).
    struct Click {
        static constexpr double kSeconds = 0.018;
        static constexpr float kBarHz = 1800.0f;
        static constexpr float kBeatHz = 1200.0f;
        static constexpr int kGlideFrames = 512; // gain smoothing: min(1, n / 512) per block
        static constexpr int kMaxEvents = 32; // grid crossings looked at per block

        std::atomic<bool> on {false};
        std::atomic<float> level {0.5f};
        float gain = 0.5f;
        double sampleRate = 48000.0;
        int length = 864;
        int remaining = 0;
        float phase = 0.0f;
        float frequency = kBeatHz;

        // For a (re)started device: the click length at `rate`, nothing sounding, the gain
        // at its level.
        void prepare(double rate);
        // One block's step of the gain toward `level`, for m frames.
        void glide(int m);
        // Adds m frames of click into left and right (which the caller has cleared). Each of
        // the `count` grid events starts a click at its offset (1800 Hz on a bar line, 1200 Hz
        // on other beats); a click already sounding finishes.
        void render(const GridEvent* events, int count, float* left, float* right, int m);
    };

    // A finished master recording, handed to `onMasterTake` on the message thread.
    struct MasterTake {
        juce::File file; // the 24-bit WAV in the private temporary folder; empty when nothing was recorded
        double seconds = 0.0; // frames in the file / rate
        double droppedMs = 0.0; // frames that did not fit the queue, in ms
        juce::String reason; // why it ended early; empty after a normal stop
    };

    Rig();
    virtual ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    virtual juce::AudioDeviceManager* devices() { return nullptr; }
    virtual stems::StemRouter* stemRouter() { return nullptr; }
    virtual bool hostOwnsTransport() const { return false; }
    virtual bool isPlugin() const { return false; }
    virtual juce::String audioDescription() const = 0;
    virtual int deviceInputChannels() const { return 0; }
    virtual bool canRecordMaster() const { return false; }
    virtual bool startMasterRecord() { return false; }
    virtual void stopMasterRecord() { }
    virtual bool isMasterRecording() const { return false; }
    virtual double masterRecordSeconds() const { return 0.0; }

    Transport transport;
    Engine engine;
    ui::InputMatrix inputMatrix;
    ui::MidiMatrix midiMatrix;
    ui::MidiMap midiMap;
    Click click;
    TakeRecorder takeRecorder;
    MidiRecorder midiRecorder;
    ui::MidiRouter midiRouter;
    std::function<void(MasterTake)> onMasterTake;
    double deviceRate = 48000.0;
    int deviceBlock = 512;
    int outputLatency = 0;
    int inputLatency = 0;
    StretchPool stretchPool;
    std::atomic<std::uint64_t> blocksDone {0};
    std::array<Engine::LiveInput, Engine::kPlayers> liveInputs {};
    std::array<Engine::LiveInput, Engine::kExtras> extraLiveInputs {};
    std::vector<float> clickLeft, clickRight;
    bool clickWritten = false; // audio thread: the click's buffers hold a click since last cleared
};

} // namespace jorv
