// The samples browser's decoder for auditions: one thread that decodes the newest request
// only. A request waits in a single slot, so a newer one replaces it undecoded; the decode in
// hand is abandoned between chunks as soon as its generation is no longer the wanted one (a
// newer request, or a stop); a file is read for at most kMostSeconds; running out of memory
// is a failed decode like any other. Each finished decode of the wanted generation is handed
// to `onLoaded` on the message thread, unless the worker is gone by then.
//
// Threads: request and want on the message thread; the decode on the worker's own thread,
// started by the first request; the destructor stops the decode in hand and joins (no kill).
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "services/project/SampleLoad.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace jorv::ui {

class AuditionWorker {
public:
    // The longest stretch of a file an audition plays: its first ten minutes.
    static constexpr double kMostSeconds = 600.0;

    struct Request {
        juce::String path;
        int generation = 0;
        bool synced = false;
        bool inKey = false;
        int semitones = 0;
        bool oneShot = false;
    };

    // Message thread: the request's sample (null when it could not be decoded, with a reason).
    using Landing = std::function<void(const Request&, std::shared_ptr<const SampleData>, const juce::String& why)>;
    // The decode itself; loadSampleHead unless a test hands in its own.
    using Decoder
        = std::function<std::shared_ptr<const SampleData>(const juce::File&, const DecodeLimits&, juce::String*)>;

    explicit AuditionWorker(Landing onLoaded, Decoder decoder = {});
    ~AuditionWorker();
    AuditionWorker(const AuditionWorker&) = delete;
    AuditionWorker& operator=(const AuditionWorker&) = delete;

    // Message thread: decodes this request next, replacing one still waiting; its generation
    // becomes the wanted one.
    void request(Request r);
    // Message thread: the generation now wanted (a stop raises it); older work is dropped.
    void want(int generation);

    // Decodes started so far (tests).
    int decodesStarted() const { return started.load(); }

private:
    void loop();

    Landing onLoaded;
    Decoder decoder;
    std::atomic<int> wanted {0};
    std::atomic<int> started {0};
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    std::mutex lock; // guards the fields below
    std::condition_variable wake;
    std::optional<Request> waiting;
    bool quitting = false;
    std::thread thread;
};

} // namespace jorv::ui
