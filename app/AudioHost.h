// The standalone audio host: the rig on the system's audio device.
//
// It owns the device manager (JACK first when a server answers, ALSA otherwise), runs the
// engine in the device callback, records the master output through a lock-free queue and a
// writer thread into a 24-bit WAV take, and owns the stem chain (model, worker, router).
//
// Threads:
// - The device thread runs audioDeviceIOCallbackWithContext: it allocates, locks and frees
//   nothing; it only copies the recording tap into the queue and counts what did not fit.
//   Its first block after a device start first touches its stack and asks for real-time
//   scheduling (platform/Realtime.h: a JACK process thread keeps what its server gave it;
//   another asks SCHED_FIFO where the limits allow), once, before its own work.
// - The writer thread "Jorv master record" drains the queue into the file every 20 ms while a
//   take runs, under `recordLock`, and logs the blocks the device callback dropped (its
//   `BlockClock`: each block's run time, processor time and start against its budget, and the
//   engine's slowest stage from the block profile the host attaches); the host's end logs
//   their totals. With no take it sleeps until woken: by a drop, a take, a device change, the
//   end, or the first block, after which it asks RealtimeKit for what the block could not
//   get itself and logs how the callback runs ("audio: callback ...").
// - The message thread locks the memory at the first device start (whole, or the audio
//   buffers as far as RLIMIT_MEMLOCK goes) and touches the audio buffers before each.
// - The message thread starts takes (under `recordLock`, waiting at most about 100 ms for
//   it) and stops them (lock-free: one compare-and-set, so a stalled disk never freezes the
//   interface). Device notifications end a take under `recordLock`.
// - A finished take reaches `onMasterTake` on the message thread, guarded by a token that
//   dies with the host. A take that never got there (the message loop had stopped, or the
//   host was destroyed while recording) is moved into the takes folder and logged.
#pragma once

#include "app/Rig.h"
#include "jorv/engine/BlockProfile.h"
#include "jorv/state/engine/BlockClock.h"
#include "jorv/state/engine/SeqLock.h"
#include "jorv/state/engine/WakeSignal.h"
#include "platform/Realtime.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace jorv::stems {
class StemWorker;
}

namespace jorv {

class AudioHost final : public Rig, public juce::AudioIODeviceCallback {
public:
    static constexpr std::uint64_t kQueueFrames = 262144; // 5.46 s at 48 kHz
    static constexpr int kChunkFrames = 8192; // the writer's largest step
    static constexpr int kLatencyPad = 18; // frames added to every recorder's compensation
    static constexpr std::uint32_t kStallMs = 2000; // a stop with no block since then ends the take
    static constexpr int kStartAttempts = 50; // of about 2 ms each
    static constexpr int kWriterWakeMs = 20;

    // Values of the recording state.
    static constexpr int kIdle = 0;
    static constexpr int kRecording = 1;
    static constexpr int kStopping = 2;
    static constexpr int kFinishing = 3;

    // Fills the device manager's list of device types, in the order they are tried.
    using DeviceTypes = std::function<void(juce::OwnedArray<juce::AudioIODeviceType>&)>;

    // Builds everything and opens no device. `types` (for tests) replaces the system's
    // device types, JACK then ALSA.
    explicit AudioHost(DeviceTypes types = {});
    ~AudioHost() override;

    juce::AudioDeviceManager* devices() override { return deviceManager.get(); }
    stems::StemRouter* stemRouter() override { return router.get(); }
    // "name  ·  48000 Hz  ·  256 fr" with an open device; "no audio device" (and ": " and the
    // start-up error when there is one) without.
    juce::String audioDescription() const override;
    int deviceInputChannels() const override;
    bool canRecordMaster() const override { return true; }
    bool startMasterRecord() override;
    void stopMasterRecord() override;
    bool isMasterRecording() const override;
    double masterRecordSeconds() const override;

    // The device manager's answer at start-up (empty on success).
    void setDeviceError(const juce::String& text) { deviceError = text; }

    // Opens the default devices as the program starts, asking for `inputs` input channels,
    // stereo out and `preferred`'s rate and block, and keeps the answer (setDeviceError).
    // When none opens, it tries again after each of `startRetryMs` in turn on the message
    // thread (scanning the device types afresh), until one opens or one has been opened
    // meanwhile (a busy machine can make a JACK server answer a new client too late, so that
    // the client gives up). A device that opens on a later try is logged with the try.
    void openAtStart(int inputs, const juce::AudioDeviceManager::AudioDeviceSetup& preferred);
    std::vector<int> startRetryMs {1000, 2000, 4000};
    // A later try of the start's device is still to come.
    bool startRetrying() const { return startRetry != nullptr && startRetry->isTimerRunning(); }

    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& message) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
        int numOutputs, int numFrames, const juce::AudioIODeviceCallbackContext& context) override;

    // The stem router's budget for a machine of `megabytes` of memory: a quarter of it.
    static std::size_t stemBudgetFor(std::uint64_t megabytes);

    // The device channels that feed an audio take for row `target` (a player 0-23 or an
    // extra channel 24-55): the row's resolved route when its first channel exists, the
    // next one as its right side when the route is stereo and that channel exists (else the
    // left again); both null otherwise.
    static void takeInputs(const ui::InputMatrix& matrix, int target, const float* const* inputs, int numInputs,
        const float*& left, const float*& right);

    int recordState() const { return state.load(std::memory_order_acquire); }
    std::uint64_t droppedFrames() const { return framesDropped.load(std::memory_order_relaxed); }
    std::uint64_t queuedFrames() const { return framesWritten.load(std::memory_order_relaxed); }

    // Seams, set before the first take: where a take's file comes from (the private
    // temporary folder unless replaced) and the millisecond clock of the stall guard.
    std::function<std::unique_ptr<juce::OutputStream>(const juce::String& stem, juce::File& made)> openTakeFile;
    std::function<std::uint32_t()> clockMs;
    // The device callback's timing: blocks, drops, the worst run against its budget.
    const BlockClock& blockTiming() const { return blockClock; }
    // Writer thread (and the end): logs the drops not logged yet, each as "audio: block N ran
    // long: R ms of B ms, P ms of it on the processor, most in STAGE (S ms)" or "audio: block
    // N started late: L ms late, ran R ms of B ms"; after kDropLines
    // lines of a kind only counts that kind.
    void logDrops();
    // "audio: N blocks, D dropped (L ran long, S started late), worst callback R ms of B ms,
    // most on the processor P ms, latest start L ms, device xruns X, page faults after the
    // first second F"
    juce::String timingSummary(int deviceXruns) const;
    static constexpr int kDropLines = 200;

    // Tests: while set, the writer thread leaves the queue alone.
    std::atomic<bool> holdWriter {false};
    // Wakes the writer now: a take's step, a device change, the real-time report.
    void wakeWriter();

    // The system's side of real-time audio (platform/Realtime.h), the system's own unless
    // replaced before the device opens: tests replace it so that their own threads stay
    // ordinary and their memory unlocked.
    struct RealtimeSystem {
        // The device thread's first block: its scheduling, and SCHED_FIFO where allowed.
        std::function<platform::realtime::ThreadFacts(bool jack)> raiseThisThread;
        // The writer thread: RealtimeKit's answer for thread `tid`.
        std::function<platform::realtime::KitAnswer(long tid)> askRealtimeKit;
        // The message thread, at a device start until everything is locked.
        std::function<platform::realtime::MemoryFacts(const std::vector<platform::realtime::Region>&)> lockMemory;
    };
    RealtimeSystem realtime;
    static constexpr int kRealtimeKitTimeoutMs = 1500;
    // The last "audio: callback ..." report (empty before the first block's is made).
    platform::realtime::Report realtimeReport() const;
    // The buffers the callback touches, biggest use first: the ones locked one by one when
    // the memory cannot be locked whole.
    std::vector<platform::realtime::Region> audioBuffers() const;

private:
    // Drains the queue into the file every 20 ms, or sooner when woken.
    class MasterWriter final : public juce::Thread {
    public:
        explicit MasterWriter(AudioHost& owner)
            : juce::Thread("Jorv master record")
            , host(owner)
        {
        }
        void run() override;

    private:
        AudioHost& host;
    };

    void endTakeForDevice(const juce::String& why);
    // The device thread's first block after a start.
    void firstBlock();
    // Writer thread: once the first block's facts are in, completes and logs the report.
    void reportRealtime();
    void serviceTakeLocked();
    void finishTakeLocked();
    void deliver(MasterTake take);
    void keepUndelivered();

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::String deviceError;
    std::unique_ptr<juce::Timer> startRetry; // while the start's device is tried again

    // Master recording. The queue is a single-producer single-consumer ring of interleaved
    // stereo frames with ever-growing positions.
    std::vector<float> masterQueue;
    alignas(64) std::atomic<std::uint64_t> writePos {0}; // audio thread only
    alignas(64) std::atomic<std::uint64_t> readPos {0}; // writer side only
    alignas(64) std::atomic<int> state {kIdle};
    std::atomic<std::uint64_t> framesWritten {0};
    std::atomic<std::uint64_t> framesDropped {0};
    std::vector<float> tapLeft, tapRight;
    std::mutex recordLock; // everything below, and every state change off the audio thread
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File takeFile;
    int fadeFrames = 240;
    std::uint64_t framesFiled = 0;
    juce::String reason;
    std::vector<float> scratchLeft, scratchRight;
    std::atomic<std::uint32_t> stopTime {0};
    std::atomic<std::uint64_t> blocksAtStop {0};
    std::atomic<double> recordRate {0.0};

    BlockClock blockClock;
    BlockProfile blockProfile; // the engine's stage times of the block that runs; audio thread
    int longLines = 0, lateLines = 0; // logDrops' own
    std::uint64_t dropsTold = 0; // audio thread: the drops the writer was woken for
    WakeSignal writerWake;

    // Real-time set-up. `deviceIsJack` and `firstBlockDone` are set while no block runs and
    // then belong to the device thread; the stage tells the writer when facts are in.
    static constexpr int kRealtimeWaiting = 0; // for the first block
    static constexpr int kRealtimeFacts = 1; // the first block's facts are in
    static constexpr int kRealtimeReporting = 2;
    static constexpr int kRealtimeReported = 3;
    bool deviceIsJack = false;
    bool firstBlockDone = false;
    std::atomic<int> realtimeStage {kRealtimeWaiting};
    SeqLocked<platform::realtime::ThreadFacts> firstBlockFacts;
    mutable std::mutex realtimeLock; // the two below; message and writer threads
    platform::realtime::MemoryFacts memoryFacts;
    platform::realtime::Report lastReport;

    std::unique_ptr<MasterWriter> masterWriter;
    std::unique_ptr<stems::StemWorker> stemWorker;
    std::unique_ptr<stems::StemRouter> router;
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Finished takes on their way to the message thread.
    std::mutex deliveryLock;
    std::vector<std::pair<std::uint64_t, MasterTake>> undelivered;
    std::uint64_t nextTake = 0;
};

} // namespace jorv
