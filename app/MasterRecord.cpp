// Master recording: the audio host's take start and stop, the writer thread that drains the
// queue into the WAV file with a 5 ms fade at each end, and the hand-over of finished takes.
#include "app/AudioHost.h"

#include "app/Diagnostics.h"
#include "app/TempFiles.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace jorv {

void AudioHost::MasterWriter::run()
{
    while (!threadShouldExit()) {
        // A take is drained every 20 ms; with none there is nothing to do until woken.
        if (host.recordState() != kIdle)
            host.writerWake.waitFor(kWriterWakeMs);
        else
            host.writerWake.wait();
        if (threadShouldExit())
            break;
        host.reportRealtime();
        host.logDrops();
        // While held, the pass ends before recordLock is taken; an open take stays queued and is
        // looked at again on the next wake.
        if (host.holdWriter.load(std::memory_order_acquire))
            continue;
        std::lock_guard<std::mutex> hold(host.recordLock);
        host.serviceTakeLocked();
    }
}

void AudioHost::wakeWriter()
{
    writerWake.raise();
}

bool AudioHost::isMasterRecording() const
{
    // False as soon as a stop is asked for, even though the writer may still be filing the tail.
    return state.load(std::memory_order_acquire) == kRecording;
}

double AudioHost::masterRecordSeconds() const
{
    const double rate = recordRate.load(std::memory_order_relaxed);
    // Written as a negated test so that a NaN rate is turned away as well as zero.
    if (!(rate > 0.0))
        return 0.0;
    // Dropped frames count too, so the time keeps pace with the performance: at 48000 Hz, 95520
    // written and 480 dropped give 2 s.
    return static_cast<double>(
               framesWritten.load(std::memory_order_relaxed) + framesDropped.load(std::memory_order_relaxed))
        / rate;
}

bool AudioHost::startMasterRecord()
{
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr || !device->isPlaying())
        return false;

    // An earlier take must reach Idle first: one still finishing is finished here. The lock
    // is only tried, so a writer held up by a slow disk makes this fail instead of hanging.
    std::unique_lock<std::mutex> hold(recordLock, std::defer_lock);
    for (int attempt = 1;; ++attempt) {
        if (hold.try_lock()) {
            if (state.load(std::memory_order_acquire) == kFinishing)
                serviceTakeLocked();
            // Leaves the loop with the lock still held, and it stays held until the new take is
            // set up.
            if (state.load(std::memory_order_acquire) == kIdle)
                break;
            // Let go before sleeping, so the writer thread can get in and finish the earlier take.
            // A take that is still recording uses up the attempts and the start fails.
            hold.unlock();
        }
        if (attempt >= kStartAttempts)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    const double rate = device->getCurrentSampleRate();
    if (!(rate > 0.0))
        return false;
    const juce::String stem = "Jorv Studio master " + juce::Time::getCurrentTime().formatted("%Y-%m-%d %H-%M-%S");
    juce::File made;
    std::unique_ptr<juce::OutputStream> stream;
    if (openTakeFile) {
        stream = openTakeFile(stem, made);
    } else {
        juce::String why;
        const juce::File folder = ui::privateTempFolder(&why);
        if (folder == juce::File()) {
            ui::diag::log("master record: " + why);
            return false;
        }
        stream = ui::createPrivateFile(folder, stem, ".wav", made);
        if (stream == nullptr)
            ui::diag::log("master record: could not create a file in " + folder.getFullPathName());
    }
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> opened(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (opened == nullptr) {
        // On failure the stream is still owned here; it is closed before its file is deleted.
        stream.reset();
        made.deleteFile();
        return false;
    }
    stream.release(); // the writer owns it now

    writer = std::move(opened);
    takeFile = made;
    reason.clear();
    // 5 ms is 240 frames at 48000 Hz. At least 1, because the fades divide by it.
    fadeFrames = std::max(1, static_cast<int>(std::lround(rate * 0.005)));
    framesFiled = 0;
    recordRate.store(rate, std::memory_order_relaxed);
    // Empties the queue by moving the reader up to the writer, so nothing left from before enters
    // this take.
    readPos.store(writePos.load(std::memory_order_acquire), std::memory_order_release);
    framesWritten.store(0, std::memory_order_relaxed);
    framesDropped.store(0, std::memory_order_relaxed);
    // Stored last, with release: a thread that sees Recording also sees the rate, positions and
    // counters set above.
    state.store(kRecording, std::memory_order_release);
    wakeWriter(); // from sleeping to draining every 20 ms

    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    ui::diag::log("master record: started" + dot + ui::diag::fixed(rate, 0) + " Hz" + dot + takeFile.getFullPathName());
    return true;
}

void AudioHost::stopMasterRecord()
{
    // Lock-free, so the interface never waits on a writer that a slow disk holds up. The
    // writer reads the two marks only after it has seen Stopping.
    stopTime.store(clockMs(), std::memory_order_relaxed);
    blocksAtStop.store(blocksDone.load(std::memory_order_acquire), std::memory_order_relaxed);
    int expected = kRecording;
    // Only Recording may become Stopping, so a second stop, or one with no take, leaves the state
    // alone. The file is closed later, once serviceTakeLocked() sees Finishing.
    state.compare_exchange_strong(expected, kStopping, std::memory_order_acq_rel);
}

// Drains the queue in chunks and closes the take when it is finishing. The caller holds
// recordLock.
void AudioHost::serviceTakeLocked()
{
    if (writer == nullptr)
        return;

    // Stall guard: stopped, and no block since (the device went quiet): finish now.
    int s = state.load(std::memory_order_acquire);
    if (s == kStopping && clockMs() - stopTime.load(std::memory_order_relaxed) > kStallMs
        && blocksDone.load(std::memory_order_acquire) == blocksAtStop.load(std::memory_order_relaxed))
        state.compare_exchange_strong(s, kFinishing, std::memory_order_acq_rel);

    const auto fade = static_cast<std::uint64_t>(fadeFrames);
    for (;;) {
        // Read before writePos, so the count is never older than the decision to finish; the other
        // order could take a short count for the end and lose the tail.
        const bool finishing = state.load(std::memory_order_acquire) == kFinishing;
        const std::uint64_t r = readPos.load(std::memory_order_relaxed);
        const std::uint64_t available = writePos.load(std::memory_order_acquire) - r;
        // The newest fadeFrames stay queued until the end, for the fade-out.
        const std::uint64_t wanted = finishing ? available : (available > fade ? available - fade : 0);
        // With 1000 frames queued and a fade of 240, 760 may go now, in chunks of at most
        // kChunkFrames.
        const auto k
            = static_cast<int>(std::min<std::uint64_t>({static_cast<std::uint64_t>(kChunkFrames), wanted, available}));

        if (k > 0) {
            const float* q = masterQueue.data();
            for (int j = 0; j < k; ++j) {
                // Positions run on without wrapping; the mask folds them into the ring, which
                // needs kQueueFrames to be a power of two. Doubled because left and right are
                // interleaved.
                const std::uint64_t at = ((r + static_cast<std::uint64_t>(j)) & (kQueueFrames - 1)) * 2;
                scratchLeft[static_cast<std::size_t>(j)] = q[at];
                scratchRight[static_cast<std::size_t>(j)] = q[at + 1];
            }
            // Moved on only after the copy, since the slots may be overwritten from here on.
            readPos.store(r + static_cast<std::uint64_t>(k), std::memory_order_release);
            for (int j = 0; j < k; ++j) {
                const std::uint64_t p = framesFiled + static_cast<std::uint64_t>(j);
                // Fade-in from silence: with a fade of 240, frame 0 gets 0, frame 120 gets 0.5 and
                // frame 240 on gets 1.
                double g = p < fade ? static_cast<double>(p) / static_cast<double>(fade) : 1.0;
                if (finishing) {
                    // Fade-out to silence: with a fade of 240, 240 frames left gives 239/240 and
                    // the last frame gives 0. It multiplies the fade-in, so a very short take gets
                    // both.
                    const std::uint64_t left = available - static_cast<std::uint64_t>(j); // this frame included
                    if (left <= fade)
                        g *= static_cast<double>(left - 1) / static_cast<double>(fade);
                }
                scratchLeft[static_cast<std::size_t>(j)] *= static_cast<float>(g);
                scratchRight[static_cast<std::size_t>(j)] *= static_cast<float>(g);
            }
            framesFiled += static_cast<std::uint64_t>(k);
            const float* channels[2] = {scratchLeft.data(), scratchRight.data()};
            // A failed write does not end the take: draining goes on, and the reason travels with
            // the finished take.
            if (!writer->writeFromFloatArrays(channels, 2, k) && reason.isEmpty())
                reason = "the disk did not take the whole recording";
            if (finishing && static_cast<std::uint64_t>(k) == available)
                break;
        } else if (finishing && available == 0) {
            break;
        }
        // A short chunk means nothing more may be filed yet. When finishing, a short chunk is the
        // last one and has already left the loop.
        if (k < kChunkFrames)
            return;
    }
    finishTakeLocked();
}

void AudioHost::finishTakeLocked()
{
    const double rate = recordRate.load(std::memory_order_relaxed);
    const double seconds = rate > 0.0 ? static_cast<double>(framesFiled) / rate : 0.0;
    const double droppedMs
        = rate > 0.0 ? static_cast<double>(framesDropped.load(std::memory_order_relaxed)) * 1000.0 / rate : 0.0;
    // Comes before the file is deleted or handed over, as the writer holds its stream. A null
    // writer also tells serviceTakeLocked() that no take is open.
    writer.reset(); // completes the header

    MasterTake take;
    // A take without frames is still delivered, but with no file.
    if (framesFiled > 0)
        take.file = takeFile;
    else
        takeFile.deleteFile();
    take.seconds = seconds;
    take.droppedMs = droppedMs;
    take.reason = reason;

    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    ui::diag::log("master record: " + ui::diag::fixed(seconds, 2) + " s" + dot + "dropped "
        + ui::diag::fixed(droppedMs, 1) + " ms" + (reason.isNotEmpty() ? dot + reason : juce::String()) + dot
        + takeFile.getFullPathName());

    takeFile = juce::File();
    reason.clear();
    if (state.load(std::memory_order_acquire) == kFinishing)
        state.store(kIdle, std::memory_order_release);
    deliver(std::move(take));
}

// Parks the take under a number and posts only that number. Whoever removes the entry first, the
// posted call or keepUndelivered(), owns the take, so it is not handled twice.
void AudioHost::deliver(MasterTake take)
{
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> hold(deliveryLock);
        id = ++nextTake;
        undelivered.emplace_back(id, std::move(take));
    }
    if (alive == nullptr)
        return; // the host is going: the take is kept by the destructor
    const std::weak_ptr<int> token = alive;
    juce::MessageManager::callAsync([this, token, id] {
        // The host has gone, so its members must not be touched.
        if (token.lock() == nullptr)
            return;
        MasterTake got;
        bool found = false;
        {
            std::lock_guard<std::mutex> hold(deliveryLock);
            const auto it = std::find_if(
                undelivered.begin(), undelivered.end(), [id](const auto& entry) { return entry.first == id; });
            if (it != undelivered.end()) {
                got = std::move(it->second);
                undelivered.erase(it);
                found = true;
            }
        }
        if (!found)
            return;
        // Called with deliveryLock released, so a handler can take its time without holding up
        // deliver().
        if (onMasterTake) {
            onMasterTake(std::move(got));
        } else if (got.file != juce::File()) {
            const juce::File kept = ui::keepInTakes(got.file);
            ui::diag::log("master record: nobody took the take, kept at "
                + (kept != juce::File() ? kept : got.file).getFullPathName());
        }
    });
}

void AudioHost::keepUndelivered()
{
    std::vector<std::pair<std::uint64_t, MasterTake>> left;
    {
        std::lock_guard<std::mutex> hold(deliveryLock);
        // The list is taken over under the lock and the files are moved after it; a posted call
        // that comes later finds no entry and does nothing.
        left.swap(undelivered);
    }
    for (auto& entry : left) {
        const juce::File& file = entry.second.file;
        if (file == juce::File() || !file.existsAsFile())
            continue;
        const juce::File kept = ui::keepInTakes(file);
        if (kept != juce::File())
            ui::diag::log("quit: master take kept at " + kept.getFullPathName());
        else
            ui::diag::log(
                "quit: master take left at " + file.getFullPathName() + " (could not move it to the takes folder)");
    }
}

} // namespace jorv
