// A watch on one blocking network request: the overall deadline of the request and its
// owner's cancel flag, without a forced thread kill.
//
// The framework's web streams block in connect and read; a reply that trickles in, a byte at a
// time, or a service that never answers would hold the worker for as long as it likes. The
// watch runs a thread of its own that waits until the time is up or the cancel flag is set,
// then calls `onExpiry` once (which cancels the stream, so the blocked call returns); the
// worker's own loop reads hasExpired() / wasCancelled() between chunks. Ending the watch (its
// destructor) wakes and joins that thread. JUCE-free.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace jorv::ui {

class Deadline {
public:
    // `onExpiry` runs on the watch's thread, at most once, while the watch is alive.
    // `cancel`, when given, must outlive the watch.
    Deadline(int ms, std::function<void()> onExpiry, const std::atomic<bool>* cancel = nullptr);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // The time ran out before the watch ended.
    bool hasExpired();
    // The cancel flag was set before the time ran out and the watch ended.
    bool wasCancelled();

    // How often the watch looks at a cancel flag.
    static constexpr int kCancelPollMs = 10;

private:
    void watch(int ms, const std::function<void()>& onExpiry, const std::atomic<bool>* cancel);

    std::mutex lock;
    std::condition_variable changed;
    bool over = false;
    bool expired = false;
    bool cancelled = false;
    std::thread worker;
};

} // namespace jorv::ui
