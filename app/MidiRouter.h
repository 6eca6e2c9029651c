// Connects the program to MIDI devices.
//
// Input side (MIDI input thread): follows an external MIDI clock (tempo, Start, Continue,
// Stop), hands controller messages and bound notes to MIDI mapping through a 256-slot ring,
// plays notes on the players the routing matrix assigns to the sending device and channel
// and on the selected player, feeds the MIDI recorder, and echoes played notes to MIDI out.
//
// Output side: the audio thread finds the block's clock ticks (emitClock) and queues their
// due times (the moment the block is heard: computation time + offset + a lead of two timer
// periods and the output latency); a 16 ms message-thread timer, running while an output is
// open, hands them to the output's background sender and sends Start, Stop and a pending
// All Notes Off at once. A tick that finds the 64-slot ring full is counted, not queued.
// Computer-keyboard notes play on the selected player and are echoed.
//
// Threads:
// - handleIncomingMidiMessage runs on the MIDI input thread. It takes no lock of its own
//   except `outputLock` around an echo, allocates nothing but the posted log job on a
//   clock Stop, and reads the matrix, the bindings and the switches through atomics. A
//   queued mapping event or a played note posts one wake-up to the message thread
//   (onInput; the framework's message queue takes its own lock).
// - emitClock runs on the audio thread: no allocation, no lock. It is the only writer of
//   `nextTick`, `tickTimes`, `tickWrite` and `droppedTicks`; the timer is the only reader
//   and moves `tickRead`.
// - Everything else runs on the message thread.
#pragma once

#include "app/MidiDevices.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "jorv/dsp/Param.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/MidiRecorder.h"
#include "jorv/state/engine/Transport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace jorv::ui {

class MidiRouter final : public juce::MidiInputCallback, public juce::Timer {
public:
    static constexpr int kMaxInputs = 8;
    static constexpr int kMapSlots = 256; // holds kMapSlots - 1 unread events
    static constexpr int kTickSlots = 64;
    static constexpr int kTicksPerBeat = 24;
    static constexpr int kTimerMs = 16;
    // The timer hands ticks over up to a period late (more on a busy message thread): every
    // due time is pushed this far ahead, plus the output latency, so ticks leave on time.
    static constexpr double kClockHandOverMs = 2.0 * kTimerMs;
    static constexpr int kClockSourceInternal = 0;
    static constexpr int kClockSourceMidi = 2;

    // Opens nothing: devices are opened by openInputs and openOutput.
    MidiRouter(Transport& transport, Engine& engine, MidiRecorder& recorder);
    ~MidiRouter() override;

    // The devices in use (the system's through JUCE unless replaced, e.g. by tests). Only
    // while nothing is open.
    void setSystem(std::unique_ptr<MidiSystem> system);

    // ---- Input side ----
    juce::StringArray inputNames();
    // Closes every input, releases every sounding MIDI note and opens up to 8 of `names`;
    // returns a one-line summary such as "MIDI in: A, B  (not found: C)".
    juce::String openInputs(const juce::StringArray& names);
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    // The same for a message from the input at `device` (-1: not one of ours).
    void handleMessage(int device, const juce::MidiMessage& message);
    bool isDefaultDevice(int device) const;
    static bool asMapEvent(const juce::MidiMessage& message, int device, MidiMap::Event& out);
    // note is the offset from middle C; the last argument must be false (the recorder is
    // fed through its locking calls).
    void playNoteOn(int player, int note, float velocity, bool last);
    void playNoteOff(int player, int note, bool last);
    void allNotesOff();
    // Message thread: the oldest unread mapping event; false when there is none.
    bool popMapEvent(MidiMap::Event& out);
    void setMatrix(MidiMatrix* m) { matrix.store(m, std::memory_order_release); }
    // Hands the bindings to the router (message thread): from then on mapping events are
    // queued, and the map's device list follows the open inputs.
    void setMap(MidiMap* m)
    {
        map.store(m, std::memory_order_release);
        publishMapDevices();
    }
    void setEcho(bool on) { echo.set(on); }
    // Follows incoming MIDI clock or not; either way the clock-follow state starts afresh.
    void setFollowClock(bool on);

    // ---- Output side ----
    juce::StringArray outputNames();
    juce::String openOutput(const juce::String& name);
    bool hasOutput() const;
    void setSendClock(bool on);
    void timerCallback() override;
    void emitClock(long long blockStart, int nFrames, double sampleRate);
    // At every device start: the output latency that the clock's due times add to the lead.
    void setClockLatency(int outputFrames, double sampleRate);
    void sendFeedback(int channel, int note, int velocity);
    void noteOn(int note, float velocity); // computer keyboard, on the selected player
    void noteOff(int note);
    void releaseTargetHeld(int player);

    // Message thread, soon after an input queued a mapping event or played a note: the
    // interface answers at once, however slowly its timer looks while nothing moves. Several
    // messages close together make one call.
    std::function<void()> onInput;

    // Milliseconds of the high-resolution counter; tests may replace it before use.
    std::function<double()> clockMs;

    Transport& transport;
    Engine& engine;
    MidiRecorder& recorder;
    std::vector<std::unique_ptr<MidiIn>> inputs; // at most 8; a message's device index is its position
    juce::StringArray openNames;
    juce::String outputName;
    std::array<std::atomic<std::uint32_t>, 128> held {}; // per MIDI note, bit p while player p sounds it
    std::array<std::atomic<std::uint64_t>, 2> keyboardHeld {}; // per MIDI note held by the computer keyboard
    std::atomic<bool> allOffPending {false};
    std::atomic<MidiMatrix*> matrix {nullptr};
    std::atomic<MidiMap*> map {nullptr};
    std::array<MidiMap::Event, kMapSlots> mapEvents {};
    // Running counts (slot = count % 256). The MIDI thread drops the oldest unread event by
    // moving mapRead with a compare-exchange, so the timer's own move of it can never apply
    // an event twice or lose one that was not the oldest.
    std::atomic<std::uint64_t> mapWrite {0};
    std::atomic<std::uint64_t> mapRead {0};
    std::atomic<std::int32_t> targetRow {-1}; // the selected player, -1 none
    AtomicParam<bool> echo {false};
    AtomicParam<bool> sendClock {false};
    AtomicParam<bool> followClock {false};
    AtomicParam<std::int32_t> clockSource {kClockSourceInternal}; // 0 internal, 2 MIDI clock
    std::int64_t nextTick = 0;
    bool outStarted = false;
    std::array<double, kTickSlots> tickTimes {};
    std::atomic<std::int32_t> tickWrite {0};
    std::atomic<std::int32_t> tickRead {0};
    std::atomic<std::uint64_t> droppedTicks {0}; // ticks that found the ring full
    // Added to every tick's due time: the hand-over period plus the output latency.
    std::atomic<double> clockLeadMs {kClockHandOverMs};
    double lastClockMs = 0.0;
    double clockIntervalMs = 0.0;
    std::int64_t clockTicks = 0;
    std::int32_t clockCount = 0;
    bool clockRunning = false;

private:
    // Posts onInput's call from the MIDI thread to the message thread.
    struct InputWake final : juce::AsyncUpdater {
        explicit InputWake(MidiRouter& r)
            : router(r)
        {
        }
        void handleAsyncUpdate() override
        {
            if (router.onInput)
                router.onInput();
        }
        MidiRouter& router;
    };

    // The MIDI thread resets its clock-follow fields when it sees this set.
    std::atomic<bool> clockResetPending {false};
    std::array<std::atomic<const void*>, kMaxInputs> inputIds {};
    std::atomic<std::int32_t> openCount {0};
    std::unique_ptr<MidiSystem> system;
    std::unique_ptr<MidiOut> output;
    mutable std::mutex outputLock; // the output pointer, for sends from the MIDI thread against its swap
    InputWake inputWake {*this};

    bool followClockMessage(const juce::MidiMessage& message);
    void pushMapEvent(const MidiMap::Event& event);
    void publishMapDevices();
    void sendToOutput(const juce::MidiMessage& message);
    void closeInputs();
};

// The pad a MIDI note plays on a KIT player (60-67 play pads 0-7), or -1.
int kitPadForMidiNote(int midiNote);

} // namespace jorv::ui
