// The hearing cache and the master player's listener.
//
// Every per-sample document of the program sits in the support folder's "hearing" folder and
// is named by the sample file's cache key: a hash of the file's full path, size and
// modification time (milliseconds), so that a changed file gets new documents and the old ones
// are simply no longer read. The hearing text of a key is "<key>.txt" ("jorv-hearing 1", CR LF
// line ends); the sample map, groove and FX-shape documents sit beside it.
//
// `MasterListen` is the thread ("jorv-master-listen") that hears the MASTER player's sample
// with the note model, one request at a time: a new request abandons the one being heard,
// `cancel` drops both, and only the newest is ever delivered, on the message thread. A
// hearing is made once per sample version: it is written to the cache and read from there
// the next time. A model run that fails (not cancelled) writes nothing, so the sample is heard
// again at its next request. While the model runs `busy` is set, and the hearing pass holds
// its own model work back.
//
// Threads: `request` and `cancel` on the message thread; the statics on any thread. The
// destructor cancels and joins the thread, never killing it; no callback runs after it.
#pragma once

#include "jorv/harmony/Hearing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {
class NoteModel;
}

namespace jorv::ui {

class MasterListen : public juce::Thread {
public:
    static constexpr int kStopMs = 4000;
    // A hearing file longer than this counts as damaged (the sample is heard again).
    static constexpr juce::int64 kMaxHearingFileBytes = juce::int64 {64} << 20;

    using Callback
        = std::function<void(int player, unsigned generation, std::optional<harmony::Hearing> hearing, bool fromCache)>;
    using ModelMaker = std::function<std::unique_ptr<harmony::NoteModel>(int threads)>;

    struct Job {
        int player = 0;
        std::shared_ptr<const SampleData> sample;
        std::string key; // the sample file's cache key; may be empty (nothing is written)
        unsigned generation = 0; // the requester's number, handed back unchanged
        Callback callback;
    };

    MasterListen();
    ~MasterListen() override;
    MasterListen(const MasterListen&) = delete;
    MasterListen& operator=(const MasterListen&) = delete;

    // The support folder's "hearing" folder (not created here).
    static juce::File hearingFolder();
    // The cache key of a sample file; empty for a missing file or a folder.
    static std::string cacheKey(const juce::File& file);
    // The hearing text of a key (whether or not the key is empty).
    static juce::File cacheFile(const std::string& key);
    // The cached hearing of a key: none for an empty key, a missing file, a folder or a text
    // that does not decode.
    static std::optional<harmony::Hearing> readCache(const std::string& key);
    // Replaces the hearing text of a non-empty key whole (folder made first, CR LF line
    // ends); false when it could not be written.
    static bool writeCache(const std::string& key, const harmony::Hearing& hearing);

    // Queues a hearing, replacing a pending one and abandoning the one being heard; starts
    // the thread on first use. The callback is called later on the message thread, or never
    // when the job is replaced or cancelled.
    void request(
        int player, std::shared_ptr<const SampleData> sample, std::string key, unsigned generation, Callback callback);
    // Drops the pending job and abandons the one being heard.
    void cancel();
    // Cancels for good and asks the thread to end (message thread): no job starts after it,
    // so the destructor's join is short. The owner calls it early at teardown.
    void requestStop();

    // True exactly while the note model runs; read by the hearing pass from its thread.
    std::atomic<bool> busy {false};

    // How the note model is made (the embedded model by default); tests give their own.
    // Set before the first request.
    ModelMaker makeModel;

    void run() override;

private:
    void deliver(Job job, std::optional<harmony::Hearing> hearing, bool fromCache);

    juce::CriticalSection lock;
    std::optional<Job> pending;
    std::atomic<bool> cancelFlag {false};
    juce::WaitableEvent wake;
    std::unique_ptr<harmony::NoteModel> model;
    bool modelTried = false;
    bool stopping = false; // requestStop was called: requests are dropped (message thread)
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace hearingcache {

// "<path>|<size>|<mtimeMs>|v1", the text a cache key hashes.
std::string keyText(const std::string& fullPath, std::int64_t size, std::int64_t mtimeMs);
// The 64-bit FNV-1a hash of the bytes as 16 lower-case hexadecimal digits and "-v1".
std::string keyOf(const std::string& keyText);
// Size in bytes and modification time in whole milliseconds since 1970 (seconds × 1000 plus
// nanoseconds / 1,000,000); both 0 when the file's status cannot be read.
std::pair<std::int64_t, std::int64_t> sizeAndTime(const juce::File& file);

} // namespace hearingcache

} // namespace jorv::ui
