#include "app/AudioHost.h"

#include "app/Diagnostics.h"
#include "jorv/stems/StemModel.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemWorker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace jorv {

namespace {

// The device manager of the program: JACK is tried before ALSA, so a running JACK server is
// used and ALSA serves otherwise (the manager picks the first type that lists a device).
class HostDeviceManager final : public juce::AudioDeviceManager {
public:
    explicit HostDeviceManager(AudioHost::DeviceTypes types)
        : types_(std::move(types))
    {
    }

    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& list) override
    {
        if (types_) {
            types_(list);
            return;
        }
        if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
            list.add(jack);
        if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
            list.add(alsa);
    }

private:
    AudioHost::DeviceTypes types_;
};

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The calling thread's processor time.
std::int64_t threadCpuNs()
{
    timespec t {};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t nanoseconds(const timeval& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_usec) * 1000;
}

// The calling thread's waits, preemptions and page faults so far, with its processor time as
// the system keeps it beside them: exact as of the thread's last switch onto the processor,
// without the precise clock's lock of the run queue.
BlockThreadNow threadAsKept()
{
    rusage r {};
    if (::getrusage(RUSAGE_THREAD, &r) != 0)
        return {};
    return {nanoseconds(r.ru_utime) + nanoseconds(r.ru_stime), {r.ru_nvcsw, r.ru_nivcsw, r.ru_minflt + r.ru_majflt}};
}

juce::String milliseconds(std::int64_t ns)
{
    return ui::diag::fixed(static_cast<double>(ns) / 1.0e6, 2) + " ms";
}

int hostBufferFrames(int block)
{
    return std::max(2048, 4 * block);
}

} // namespace

std::size_t AudioHost::stemBudgetFor(std::uint64_t megabytes)
{
    return static_cast<std::size_t>(megabytes * 1048576ull / 4ull);
}

AudioHost::AudioHost(DeviceTypes types)
    : clockMs([] { return juce::Time::getMillisecondCounter(); })
    , realtime {[](bool jack) { return platform::realtime::raiseThisThread(jack); },
          [](long tid) { return platform::realtime::askRealtimeKit(tid, kRealtimeKitTimeoutMs); },
          [](const std::vector<platform::realtime::Region>& buffers) {
              return platform::realtime::lockMemory(buffers);
          }}
    , deviceManager(std::make_unique<HostDeviceManager>(std::move(types)))
    , masterQueue(static_cast<std::size_t>(kQueueFrames) * 2, 0.0f)
    , scratchLeft(kChunkFrames, 0.0f)
    , scratchRight(kChunkFrames, 0.0f)
{
    // Each block's time by stage, for the drop lines: a dozen clock reads a block.
    engine.profile = &blockProfile;
    masterWriter = std::make_unique<MasterWriter>(*this);
    masterWriter->startThread(juce::Thread::Priority::normal);

    if (const char* render = std::getenv("JORV_STRETCH_RENDER"); render != nullptr && render[0] == '0')
        for (auto& player : engine.players)
            player->bounceAllowed.set(false);

    stemWorker = std::make_unique<stems::StemWorker>(stems::makeCoreMLStemFactory(stems::bundledStemModelPath()));
    const auto megabytes = static_cast<std::uint64_t>(std::max(0, juce::SystemStats::getMemorySizeInMegabytes()));
    router = std::make_unique<stems::StemRouter>(*stemWorker, stemBudgetFor(megabytes));
}

AudioHost::~AudioHost()
{
    // No further block, and no further try at the start's device.
    startRetry.reset();
    deviceManager->removeAudioCallback(this);

    // The writer ends; a disk that holds it up is waited for, never killed under it.
    masterWriter->signalThreadShouldExit();
    wakeWriter();
    if (!masterWriter->waitForThreadToExit(4000)) {
        ui::diag::log("quit: waiting for the disk to take the master recording");
        masterWriter->waitForThreadToExit(-1);
    }

    // The callback's timing over the run, the drops the writer had not logged first.
    logDrops();
    if (blockClock.blocks() > 0) {
        const auto* device = deviceManager->getCurrentAudioDevice();
        ui::diag::log(timingSummary(device != nullptr ? device->getXRunCount() : 0));
    }

    // A take still open is finished here, with its fade-out; nobody is offered it.
    {
        std::lock_guard<std::mutex> hold(recordLock);
        const int s = state.load(std::memory_order_acquire);
        if (s == kRecording || s == kStopping)
            state.store(kFinishing, std::memory_order_release);
        alive.reset();
        if (writer != nullptr)
            serviceTakeLocked();
    }
    keepUndelivered();

    // The stem chain, the writer, and the device.
    router.reset();
    stemWorker.reset();
    masterWriter.reset();
    deviceManager->closeAudioDevice();
    deviceManager.reset();
}

void AudioHost::logDrops()
{
    BlockClock::Drop drop;
    while (blockClock.nextDrop(drop)) {
        // Each kind has lines of its own, so that a machine that keeps waking the callback late
        // never hides a block that ran long.
        int& lines = drop.ranLong ? longLines : lateLines;
        if (lines > kDropLines)
            continue;
        if (lines++ == kDropLines) {
            ui::diag::log(drop.ranLong ? "audio: more blocks that ran long are counted, not logged"
                                       : "audio: more blocks that started late are counted, not logged");
            continue;
        }
        const juce::String block = "audio: block " + juce::String(static_cast<juce::int64>(drop.block));
        if (drop.ranLong)
            ui::diag::log(block + " ran long: " + milliseconds(drop.runNs) + " of " + milliseconds(drop.budgetNs) + ", "
                + milliseconds(drop.cpuNs) + " of it on the processor"
                + (drop.slowStage >= 0 ? juce::String(", most in ") + BlockProfile::name(drop.slowStage) + " ("
                            + milliseconds(drop.slowStageNs) + ")"
                                       : juce::String())
                + "; " + juce::String(static_cast<juce::int64>(drop.held.waits)) + " waits, "
                + juce::String(static_cast<juce::int64>(drop.held.preemptions)) + " preemptions, "
                + juce::String(static_cast<juce::int64>(drop.held.faults)) + " page faults");
        else
            ui::diag::log(block + " started late: " + milliseconds(drop.lateNs) + " late, ran "
                + milliseconds(drop.runNs) + " of " + milliseconds(drop.budgetNs));
    }
}

juce::String AudioHost::timingSummary(int deviceXruns) const
{
    const BlockClock& c = blockClock;
    const std::uint64_t dropped = c.ranLong() + c.startedLate();
    return "audio: " + juce::String(static_cast<juce::int64>(c.blocks())) + " blocks, "
        + juce::String(static_cast<juce::int64>(dropped)) + " dropped ("
        + juce::String(static_cast<juce::int64>(c.ranLong())) + " ran long, "
        + juce::String(static_cast<juce::int64>(c.startedLate())) + " started late), worst callback "
        + milliseconds(c.worstRunNs()) + " of " + milliseconds(c.worstRunBudgetNs()) + ", most on the processor "
        + milliseconds(c.worstCpuNs()) + ", latest start " + milliseconds(c.worstLateNs()) + ", device xruns "
        + juce::String(deviceXruns) + ", page faults after the first second "
        + juce::String(static_cast<juce::int64>(c.faultsAfterFirstSecond()));
}

juce::String AudioHost::audioDescription() const
{
    const juce::String dot = juce::String("  ") + juce::String(juce::CharPointer_UTF8("\xc2\xb7")) + "  ";
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return device->getName() + dot + ui::diag::fixed(device->getCurrentSampleRate(), 0) + " Hz" + dot
            + juce::String(device->getCurrentBufferSizeSamples()) + " fr";
    return deviceError.isEmpty() ? juce::String("no audio device") : "no audio device: " + deviceError;
}

int AudioHost::deviceInputChannels() const
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits();
    return 0;
}

void AudioHost::takeInputs(const ui::InputMatrix& matrix, int target, const float* const* inputs, int numInputs,
    const float*& left, const float*& right)
{
    left = right = nullptr;
    if (inputs == nullptr || numInputs <= 0 || target < 0 || target >= ui::InputMatrix::kRows)
        return;
    const std::int32_t packed = matrix.resolved[static_cast<std::size_t>(target)].get();
    const int first = packed >= 0 ? packed / 2 : -1;
    if (first < 0 || first >= numInputs)
        return;
    left = inputs[first];
    right = (packed & 1) != 0 && first + 1 < numInputs ? inputs[first + 1] : left;
}

void AudioHost::endTakeForDevice(const juce::String& why)
{
    {
        std::lock_guard<std::mutex> hold(recordLock);
        const int s = state.load(std::memory_order_acquire);
        if (s == kRecording || s == kStopping) {
            state.store(kFinishing, std::memory_order_release);
            if (s == kRecording)
                reason = why;
        }
    }
    wakeWriter();
}

void AudioHost::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    endTakeForDevice("the audio device changed");
    if (device == nullptr)
        return;

    const double rate = device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    const int block = std::max(1, device->getCurrentBufferSizeSamples());
    const int outLatency = std::max(0, device->getOutputLatencyInSamples());
    const int inLatency = std::max(0, device->getInputLatencyInSamples());
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    ui::diag::log("audio: " + ui::diag::fixed(rate, 0) + " Hz" + dot + "block " + juce::String(block) + " fr ("
        + ui::diag::fixed(block * 1000.0 / rate, 1) + " ms)" + dot + "output latency " + juce::String(outLatency)
        + " fr (" + ui::diag::fixed(outLatency * 1000.0 / rate, 1) + " ms)" + dot + device->getName());

    deviceRate = rate;
    deviceBlock = block;
    blockClock.restart();
    const int frames = hostBufferFrames(block);
    transport.prepare(rate);
    engine.prepare(rate, frames);
    click.prepare(rate);
    takeRecorder.prepare(rate);
    const auto wholeRate = static_cast<unsigned>(std::lround(rate));
    stretchPool.setRate(wholeRate);
    try {
        stretchPool.start(wholeRate);
    } catch (const std::exception& e) {
        ui::diag::log(juce::String("audio: the stretch pool could not start: ") + e.what());
    }
    clickLeft.assign(static_cast<std::size_t>(frames), 0.0f);
    clickRight.assign(static_cast<std::size_t>(frames), 0.0f);
    outputLatency = outLatency;
    inputLatency = inLatency;

    const int engineLatency = engine.masterChain.latency();
    takeRecorder.latencyFrames.store(
        std::max(0, inLatency + outLatency + kLatencyPad + engineLatency), std::memory_order_relaxed);
    midiRecorder.latencyFrames.store(
        std::max(0, outLatency + kLatencyPad + block + engineLatency), std::memory_order_relaxed);
    midiRouter.setClockLatency(outLatency, rate);

    tapLeft.assign(static_cast<std::size_t>(frames), 0.0f);
    tapRight.assign(static_cast<std::size_t>(frames), 0.0f);

    // The callback's memory: locked (whole once, else these buffers at every start) and
    // touched now, so its first blocks fault on none of it.
    const std::vector<platform::realtime::Region> buffers = audioBuffers();
    {
        std::lock_guard<std::mutex> hold(realtimeLock);
        if (memoryFacts.lockAllError != 0 && realtime.lockMemory)
            memoryFacts = realtime.lockMemory(buffers);
    }
    for (const auto& b : buffers)
        platform::realtime::prefault(const_cast<void*>(b.start), b.bytes);
    // And the program's code and tables: the callback reaches some of them for the first time
    // long after it started (a synth's first note), and a page no thread had reached faults.
    platform::realtime::prefaultProgram();

    // The device thread asks for real-time scheduling at its first block; the writer reports.
    deviceIsJack = device->getTypeName() == "JACK";
    firstBlockDone = false;
    realtimeStage.store(kRealtimeWaiting, std::memory_order_release);
}

std::vector<platform::realtime::Region> AudioHost::audioBuffers() const
{
    std::vector<platform::realtime::Region> regions;
    const auto add = [&regions](const std::vector<float>& v) {
        if (!v.empty())
            regions.push_back({v.data(), v.size() * sizeof(float)});
    };
    // Every block: the engine's mix, part, send and bus buffers, then the host's own.
    for (const auto* v : {&engine.mainL, &engine.mainR, &engine.postL, &engine.postR, &engine.partL, &engine.partR,
             &engine.tailL, &engine.tailR, &engine.keyBusL, &engine.keyBusR, &engine.duckGain, &engine.delaySendL,
             &engine.delaySendR, &engine.reverbSendL, &engine.reverbSendR, &engine.kickL, &engine.kickR,
             &engine.extraPostL, &engine.extraPostR, &engine.auditionL, &engine.auditionR, &engine.scratchOutL,
             &engine.scratchOutR, &clickLeft, &clickRight, &tapLeft, &tapRight})
        add(*v);
    // While recording: the master queue.
    add(masterQueue);
    return regions;
}

void AudioHost::firstBlock()
{
    platform::realtime::prefaultStack();
    platform::realtime::ThreadFacts facts;
    if (realtime.raiseThisThread)
        facts = realtime.raiseThisThread(deviceIsJack);
    firstBlockFacts.publish(facts);
    realtimeStage.store(kRealtimeFacts, std::memory_order_release);
    writerWake.raise();
}

void AudioHost::reportRealtime()
{
    int stage = kRealtimeFacts;
    if (!realtimeStage.compare_exchange_strong(stage, kRealtimeReporting, std::memory_order_acq_rel))
        return;
    const platform::realtime::ThreadFacts thread = firstBlockFacts.read();
    platform::realtime::KitAnswer kit;
    if (platform::realtime::needsRealtimeKit(thread) && realtime.askRealtimeKit)
        kit = realtime.askRealtimeKit(thread.tid);
    platform::realtime::Report report;
    {
        std::lock_guard<std::mutex> hold(realtimeLock);
        report = platform::realtime::describe(thread, kit, memoryFacts);
        lastReport = report;
    }
    ui::diag::log(juce::String(juce::CharPointer_UTF8(report.line.c_str())));
    // A device that restarted meanwhile has its own first block to report.
    stage = kRealtimeReporting;
    realtimeStage.compare_exchange_strong(stage, kRealtimeReported, std::memory_order_acq_rel);
}

platform::realtime::Report AudioHost::realtimeReport() const
{
    std::lock_guard<std::mutex> hold(realtimeLock);
    return lastReport;
}

void AudioHost::openAtStart(int inputs, const juce::AudioDeviceManager::AudioDeviceSetup& preferred)
{
    const auto open = [this, inputs, preferred] {
        setDeviceError(deviceManager->initialise(inputs, 2, nullptr, true, {}, &preferred));
        return deviceManager->getCurrentAudioDevice() != nullptr;
    };
    startRetry.reset();
    if (open() || startRetryMs.empty())
        return;

    struct Retry final : juce::Timer {
        std::function<bool()> open;
        std::function<bool()> opened;
        std::vector<int> delays;
        std::size_t next = 0;
        void timerCallback() override
        {
            stopTimer();
            if (opened()) // the user picked one meanwhile
                return;
            ++next;
            if (open()) {
                ui::diag::log("audio: the device opened at try " + juce::String(static_cast<int>(next) + 1));
                return;
            }
            if (next < delays.size())
                startTimer(delays[next]);
        }
    };
    auto retry = std::make_unique<Retry>();
    // The device manager scans its device types once, and JACK's lists no device when its
    // probe client could not reach a busy server: each later try scans them again.
    retry->open = [this, open] {
        for (auto* type : deviceManager->getAvailableDeviceTypes())
            type->scanForDevices();
        return open();
    };
    retry->opened = [this] { return deviceManager->getCurrentAudioDevice() != nullptr; };
    retry->delays = startRetryMs;
    retry->startTimer(startRetryMs.front());
    startRetry = std::move(retry);
}

void AudioHost::audioDeviceStopped()
{
    endTakeForDevice("the audio device changed");
}

void AudioHost::audioDeviceError(const juce::String& message)
{
    endTakeForDevice("the audio device failed: " + message);
}

void AudioHost::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
    int numOutputs, int n, const juce::AudioIODeviceCallbackContext&)
{
    if (!firstBlockDone) {
        firstBlockDone = true;
        firstBlock();
    }
    const BlockThreadNow thread = threadAsKept();
    blockClock.begin(monotonicNs(), thread.cpuNs, n, deviceRate, thread.counts);
    const juce::ScopedNoDenormals noDenormals;
    if (outputs != nullptr)
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear(outputs[c], std::max(0, n));

    const bool recording = state.load(std::memory_order_acquire) == kRecording;
    const bool stereo = outputs != nullptr && numOutputs >= 2 && outputs[0] != nullptr && outputs[1] != nullptr;
    float* tapL = nullptr;
    float* tapR = nullptr;
    if (recording && stereo && n > 0 && tapLeft.size() >= static_cast<std::size_t>(n)) {
        tapL = tapLeft.data();
        tapR = tapRight.data();
    }

    if (stereo && n > 0) {
        transport.beginBlock();
        const std::int64_t start = transport.position.load(std::memory_order_relaxed);
        if (inputs == nullptr)
            numInputs = 0;

        const bool live = inputMatrix.resolve(inputs, numInputs, n, liveInputs.data(), extraLiveInputs.data());

        // The armed take's input route feeds the take recorder, with or without input.
        const float* takeL = nullptr;
        const float* takeR = nullptr;
        takeInputs(inputMatrix, takeRecorder.slot.load(std::memory_order_relaxed), inputs, numInputs, takeL, takeR);
        takeRecorder.processInput(transport, start, takeL, takeR, n);

        // The metronome, rendered apart so the engine adds it after the master chain.
        const int m = std::min(n, static_cast<int>(clickLeft.size()));
        const bool clickOn = click.on.load(std::memory_order_relaxed);
        const float* clickL = nullptr;
        const float* clickR = nullptr;
        if (!clickOn && click.remaining == 0 && clickWritten) {
            // The click's buffers are cleared once it has finished, not in every block after.
            juce::FloatVectorOperations::clear(clickLeft.data(), static_cast<int>(clickLeft.size()));
            juce::FloatVectorOperations::clear(clickRight.data(), static_cast<int>(clickRight.size()));
            clickWritten = false;
        }
        if (clickOn || click.remaining > 0) {
            juce::FloatVectorOperations::clear(clickLeft.data(), m);
            juce::FloatVectorOperations::clear(clickRight.data(), m);
            clickWritten = true;
            click.glide(m);
            // Beats pass only while the transport plays: a stopped transport resting on a
            // beat line would otherwise start a click in every block.
            std::array<GridEvent, Click::kMaxEvents> events {};
            const int count = clickOn && m > 0 && transport.playingThisBlock()
                ? transport.gridCrossings(start, m, events.data(), Click::kMaxEvents)
                : 0;
            click.render(events.data(), count, clickLeft.data(), clickRight.data(), m);
            clickL = clickLeft.data();
            clickR = clickRight.data();
        }

        engine.processBlock(transport, outputs[0], outputs[1], n, clickL, clickR, live ? liveInputs.data() : nullptr,
            tapL, tapR, live ? extraLiveInputs.data() : nullptr);

        const double asked = engine.requestedBpm.exchange(0.0, std::memory_order_acq_rel);
        if (asked > 0.0)
            transport.setBpm(asked);
        midiRouter.emitClock(start, n, deviceRate);
        blocksDone.fetch_add(1, std::memory_order_acq_rel);
    }

    // The recording queue takes the block whole or counts it as dropped.
    int s = state.load(std::memory_order_acquire);
    if (s == kStopping) {
        state.compare_exchange_strong(s, kFinishing, std::memory_order_acq_rel);
    } else if (s == kRecording && recording && n > 0) {
        const auto frames = static_cast<std::uint64_t>(n);
        const std::uint64_t w = writePos.load(std::memory_order_relaxed);
        const std::uint64_t r = readPos.load(std::memory_order_acquire);
        if (tapL == nullptr || kQueueFrames - (w - r) < frames) {
            framesDropped.fetch_add(frames, std::memory_order_relaxed);
        } else {
            float* q = masterQueue.data();
            for (std::uint64_t i = 0; i < frames; ++i) {
                const std::uint64_t at = ((w + i) & (kQueueFrames - 1)) * 2;
                q[at] = tapL[i];
                q[at + 1] = tapR[i];
            }
            writePos.store(w + frames, std::memory_order_release);
            framesWritten.fetch_add(frames, std::memory_order_relaxed);
        }
    }

    transport.advance(std::max(0, n));
    int slow = -1;
    if (stereo && n > 0)
        for (int stage = 0; stage < BlockProfile::kStages; ++stage)
            if (slow < 0
                || blockProfile.nanos[static_cast<std::size_t>(stage)]
                    > blockProfile.nanos[static_cast<std::size_t>(slow)])
                slow = stage;
    blockClock.end(
        monotonicNs(), [] { return BlockThreadNow {threadCpuNs(), threadAsKept().counts}; }, slow,
        slow >= 0 ? blockProfile.nanos[static_cast<std::size_t>(slow)] : 0);
    // A drop wakes the writer, which logs it.
    const std::uint64_t drops = blockClock.ranLong() + blockClock.startedLate();
    if (drops != dropsTold) {
        dropsTold = drops;
        writerWake.raise();
    }
}

} // namespace jorv
