// Decodes what a whole player needs before it can be moved onto a slot: its sample and its
// kit's pads. One worker thread takes the jobs in the order they came, one job per request;
// nothing is dropped for a newer request, since every request is a player the user asked to
// move. A file is read for at most kMostSeconds from its start; running out of memory is a
// failed decode (a missing sample or pad), never the end of the program. Each finished job is
// handed to `onLoaded` on the message thread unless the loader is gone by then.
//
// Threads: add on the message thread; the decoding on the worker's own thread, started by
// the first job; the destructor stops the decode in hand between chunks and joins (no kill).
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "jorv/state/sources/KitState.h"
#include "services/project/SampleLoad.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jorv::ui {

class WholePlayerLoader {
public:
    // The longest stretch of a player's file that is decoded: its first hour (a song on a
    // deck included).
    static constexpr double kMostSeconds = 3600.0;

    struct Job {
        std::uint64_t id = 0;
        std::string samplePath; // decoded when wantSample
        bool wantSample = false;
        std::array<std::string, KitSet::kPads> padPaths; // decoded when wantKit
        bool wantKit = false;
    };

    struct Result {
        std::uint64_t id = 0;
        std::shared_ptr<const SampleData> sample; // null: not wanted, missing or undecodable
        std::shared_ptr<const KitSet> kit; // a set of eight pads when wanted, else null
    };

    using Landing = std::function<void(Result)>;
    using Decoder
        = std::function<std::shared_ptr<const SampleData>(const juce::File&, const DecodeLimits&, juce::String*)>;

    explicit WholePlayerLoader(Landing onLoaded, Decoder decoder = {});
    ~WholePlayerLoader();
    WholePlayerLoader(const WholePlayerLoader&) = delete;
    WholePlayerLoader& operator=(const WholePlayerLoader&) = delete;

    // Message thread: queues a job behind the others.
    void add(Job job);

    // Files whose decode was started so far (tests).
    int decodesStarted() const { return started.load(); }

private:
    void loop();
    std::shared_ptr<const SampleData> decode(const std::string& path);

    Landing onLoaded;
    Decoder decoder;
    std::atomic<int> started {0};
    std::atomic<bool> stopping {false};
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    std::mutex lock; // guards the fields below
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool quitting = false;
    std::thread thread;
};

} // namespace jorv::ui
