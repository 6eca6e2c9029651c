/*
 * Hears one audio sample at a time on a background thread and keeps each finished hearing on disk,
 * so that an unchanged file need not go through the note model twice. A request leaves its job in
 * a single slot; the thread takes it, tries the cache, runs the model only on a miss, then posts
 * the result to the message thread. The slot and the cancel flag change together under one lock,
 * which ties a raised flag to the job already running and not to the one waiting.
 */
#include "services/ai/MasterListen.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/NoteModel.h"

#include <juce_events/juce_events.h>

#include <array>
#include <charconv>
#include <sys/stat.h>

namespace jorv::ui {

namespace hearingcache {

// Size 1200 and time 5000 for "/a/b.wav" give "/a/b.wav|1200|5000|v1". A 64-bit number needs at
// most 20 characters with its sign, so the 24-byte buffer cannot run out.
std::string keyText(const std::string& fullPath, std::int64_t size, std::int64_t mtimeMs)
{
    std::string text = fullPath;
    std::array<char, 24> digits {};
    text += '|';
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), size).ptr;
    text.append(digits.data(), end);
    text += '|';
    end = std::to_chars(digits.data(), digits.data() + digits.size(), mtimeMs).ptr;
    text.append(digits.data(), end);
    text += "|v1";
    return text;
}

std::string keyOf(const std::string& keyText)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : keyText) {
        // The unsigned cast keeps a byte above 127 from being sign-extended, which would flip the
        // hash's upper bits and change the file names.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key(16, '0');
    // Filled from the right, lowest four bits first, so the text reads with the highest digit in
    // front and keeps its leading zeros.
    for (int i = 15; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
        hash >>= 4;
    }
    return key + "-v1";
}

std::pair<std::int64_t, std::int64_t> sizeAndTime(const juce::File& file)
{
    struct stat st { };
    if (::stat(file.getFullPathName().toRawUTF8(), &st) != 0)
        return {0, 0};
    // Widened to 64 bits before multiplying; 12 s and 345,678,901 ns give 12,345 ms.
    const std::int64_t ms
        = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 1000000;
    return {static_cast<std::int64_t>(st.st_size), ms};
}

} // namespace hearingcache

MasterListen::MasterListen()
    : juce::Thread("jorv-master-listen")
    , makeModel([](int threads) { return harmony::NoteModel::create(threads); })
{
}

MasterListen::~MasterListen()
{
    *alive = false;
    requestStop();
    // The model run polls the cancel flag: the thread is waited for, never killed under it.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("master: waiting for the listener to finish");
        waitForThreadToExit(-1);
    }
    // Freed only after the join, because the thread uses the model without a lock.
    model.reset();
    pending.reset();
}

juce::File MasterListen::hearingFolder()
{
    return productSupportFolder(kProductName).getChildFile("hearing");
}

std::string MasterListen::cacheKey(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    const auto [size, ms] = hearingcache::sizeAndTime(file);
    return hearingcache::keyOf(hearingcache::keyText(file.getFullPathName().toStdString(), size, ms));
}

juce::File MasterListen::cacheFile(const std::string& key)
{
    return hearingFolder().getChildFile(juce::String(key) + ".txt");
}

std::optional<harmony::Hearing> MasterListen::readCache(const std::string& key)
{
    if (key.empty())
        return std::nullopt;
    const juce::File file = cacheFile(key);
    // The size is checked before loading, so an oversized file never reaches memory; exactly 64
    // MiB is still accepted.
    if (!file.existsAsFile() || file.getSize() > kMaxHearingFileBytes)
        return std::nullopt;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return std::nullopt;
    return harmony::decode(std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

bool MasterListen::writeCache(const std::string& key, const harmony::Hearing& hearing)
{
    if (key.empty())
        return false;
    const juce::File file = cacheFile(key);
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    return settings::replaceWithText(file, juce::String(harmony::encode(hearing)));
}

void MasterListen::request(
    int player, std::shared_ptr<const SampleData> sample, std::string key, unsigned generation, Callback callback)
{
    if (stopping)
        return;
    {
        const juce::ScopedLock hold(lock);
        // Stops the run in progress, not the new job: the thread lowers the flag again when it
        // takes this one.
        cancelFlag = true;
        pending = Job {player, std::move(sample), std::move(key), generation, std::move(callback)};
    }
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::low);
    wake.signal();
}

void MasterListen::cancel()
{
    const juce::ScopedLock hold(lock);
    pending.reset();
    cancelFlag = true;
}

void MasterListen::requestStop()
{
    stopping = true;
    // Raised before the lock is taken: the thread looks at it under the lock before it takes
    // a job (and clears the cancel flag for it), so no job can start after this.
    signalThreadShouldExit();
    {
        const juce::ScopedLock hold(lock);
        pending.reset();
        cancelFlag = true;
    }
    // The idle thread sleeps on this event without a timeout, so it must be signalled to notice
    // the exit request.
    wake.signal();
}

void MasterListen::run()
{
    while (!threadShouldExit()) {
        std::optional<Job> job;
        {
            const juce::ScopedLock hold(lock);
            if (threadShouldExit())
                break;
            // The local job is empty here, so the swap also clears the slot and no job is taken
            // twice.
            job.swap(pending);
            if (job)
                cancelFlag = false;
        }
        if (!job) {
            // A signal sent between the swap and this wait is held by the event, so a request
            // arriving just then is not missed.
            wake.wait(-1);
            continue;
        }

        // Tried before the sample and model checks, so a cached hearing is delivered even with a
        // null sample or no model.
        if (auto cached = readCache(job->key)) {
            deliver(std::move(*job), std::move(cached), true);
            continue;
        }
        if (job->sample == nullptr) {
            deliver(std::move(*job), std::nullopt, false);
            continue;
        }
        // Creation is tried once, at the first job that needs it; after a failure, later uncached
        // jobs get an empty result at once.
        if (!modelTried) {
            modelTried = true;
            model = makeModel ? makeModel(4) : nullptr;
            if (model == nullptr)
                diag::log("master: no listener in this build (JORV_WITH_LISTENER=OFF)");
        }
        if (model == nullptr) {
            deliver(std::move(*job), std::nullopt, false);
            continue;
        }

        busy = true;
        const double started = juce::Time::getMillisecondCounterHiRes();
        bool failed = false;
        harmony::Hearing hearing = harmony::listenAudio(*job->sample, *model, cancelFlag, &failed);
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        busy = false;
        // Skips the cache as well as the callback, so a hearing cut short by cancelling is never
        // stored as the sample's own.
        if (cancelFlag)
            continue;

        const juce::String player(job->player + 1);
        if (failed) {
            // Nothing is kept of a failed run: the sample is heard again at its next request.
            diag::log("master: the note model failed on player " + player + "; nothing was kept");
            deliver(std::move(*job), std::nullopt, false);
            continue;
        }
        diag::log("master: heard player " + player + " in " + juce::String(elapsed) + " ms, "
            + juce::String(static_cast<int>(hearing.notes.size())) + " notes, "
            + (hearing.tonal ? "tonal" : "not tonal"));
        // A cancel arriving from here on still leaves the finished hearing in the cache; only its
        // delivery is dropped. The key must be used before the job is moved away below.
        if (!job->key.empty())
            writeCache(job->key, hearing);
        deliver(std::move(*job), std::move(hearing), false);
    }
}

void MasterListen::deliver(Job job, std::optional<harmony::Hearing> hearing, bool fromCache)
{
    if (!fromCache && cancelFlag)
        return;
    // The lambda owns the job, the result and a share of the alive flag, and never touches the
    // listener itself, so it can run after the listener is destroyed and then simply returns.
    juce::MessageManager::callAsync(
        [alive = alive, job = std::move(job), hearing = std::move(hearing), fromCache]() mutable {
            if (!*alive || !job.callback)
                return;
            job.callback(job.player, job.generation, std::move(hearing), fromCache);
        });
}

} // namespace jorv::ui
