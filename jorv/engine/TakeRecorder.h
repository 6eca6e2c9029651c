// Records a take of audio from the live input into a loop player, from one bar line to
// another, compensating the delay from the input back to the user's ears.
//
// Threads:
// - prepare runs while no audio block runs (the device is starting) and sizes the buffers;
//   nothing else ever allocates.
// - The message thread only posts requests (arm, stop, cancel) and collects a finished take;
//   it reads `state`, `written` and `countInBeat` for display.
// - processInput runs on the audio thread once per block, after the transport's block has
//   begun. It takes each request with an atomic exchange and owns every other field.
// - A finished take is published by `ready` (release, after the buffers, `written` and
//   `slot`); collect reads `ready` first (acquire) and copies the take out. The audio thread
//   writes the buffers again only after taking a newer arm request, and collect refuses a take
//   from before the newest arm or cancel it posted, so a copy never overlaps new writes.
#pragma once

#include "jorv/state/engine/Transport.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace jorv {

struct TakeRecorder {
    enum class Arm : std::int32_t {
        CountIn = 1, // recording starts a full bar later than for NextBar
        NextBar = 2,
    };

    static constexpr int kSeconds = 60; // longest take

    // Values of `state`.
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kArmed = 1;
    static constexpr std::int32_t kRecording = 2;
    static constexpr std::int32_t kRecordingToStopBar = 3;

    TakeRecorder(); // sized for 48 kHz until prepared
    TakeRecorder(const TakeRecorder&) = delete;
    TakeRecorder& operator=(const TakeRecorder&) = delete;

    std::vector<float> left, right; // `capacity` frames each
    std::atomic<std::int32_t> capacity {0}; // 60 seconds at the sample rate
    std::atomic<double> sampleRate {48000.0};
    std::atomic<std::int32_t> state {kIdle};
    std::atomic<std::int32_t> slot {0}; // the player of the take
    std::atomic<std::int32_t> written {0}; // frames recorded, published once per block
    std::atomic<std::int32_t> countInBeat {0}; // 1-4 during a count-in, else 0
    std::atomic<std::int32_t> latencyFrames {0}; // input + output + master chain delay, set by the host
    std::atomic<bool> ready {false}; // a finished take waits to be collected
    std::int64_t stopFrame = 0; // frame of the stop bar, 0 none

    // Requests from the message thread.
    std::atomic<Arm> requestKind {Arm::CountIn};
    std::atomic<std::int32_t> requestSlot {-1}; // -1 no arm pending; written last
    std::atomic<std::int32_t> requestBars {0};
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> stopAtBar {false};
    std::atomic<bool> resetRequested {false};

    // The current take, audio thread only.
    Arm kind = Arm::CountIn;
    std::int32_t lengthBars = 0; // 0 open-ended
    std::int64_t startFrame = -1;
    std::int32_t armGeneration = 0; // transport play generation at arming
    std::int32_t skip = 0; // input frames still to drop at the start
    std::int32_t length = 0; // frames recorded so far
    std::int64_t endFrame = 0; // input frame at which recording ends, 0 none
    std::int64_t stopBar = 0;
    bool followStop = false; // stopBar is in force and its frame follows tempo changes

    // Which take collect may hand out: the message thread numbers its arms and cancels, the
    // audio thread stamps each take with the number of the arm that started it.
    std::atomic<std::uint32_t> postedSerial {0}; // message thread: arms and cancels posted
    std::atomic<std::uint32_t> requestSerial {0}; // number of the pending arm
    std::atomic<std::uint32_t> takeSerial {0}; // number of the arm behind the current take

    void prepare(double rate);

    // Message thread.
    void arm(Arm armKind, int playerSlot, int bars);
    void stop(bool atBar);
    void cancel();
    int collect(std::vector<float>& outLeft, std::vector<float>& outRight);

    // Audio thread. `frame` is the block's first frame; either input may be null.
    void processInput(const Transport& t, std::int64_t frame, const float* inL, const float* inR, int n);

private:
    void scheduleFrom(const Transport& t, std::int64_t startBar);
    void placeStop(const Transport& t);
    void finishTake();
    void capture(const float* inL, const float* inR, int from, int to);
};

} // namespace jorv
