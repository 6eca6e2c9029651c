// A pool of worker threads that run queued jobs in the order they were added, and that its
// owner stops by joining.
//
// `requestStop` drops the jobs still queued and raises the flag that running jobs may read
// (`stopFlag`); `stop`, and the destructor, then wait for every thread to end, however long
// its job takes: no thread is ever killed. The framework's own pool kills a thread that has
// not ended half a second after it was asked to, even an idle one a loaded machine had not
// yet woken, and a killed thread ends the whole process.
//
// Threads: `addJob`, `requestStop` and `waitForIdle` from any thread; `stop` and the
// destructor from any thread but the pool's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jorv {

class JobPool {
public:
    // Starts `threads` threads (at least one) named `name` (the first 15 bytes). Throws
    // std::system_error when a thread cannot be made, after joining those it made.
    JobPool(std::string name, int threads);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Queues a job; dropped once the pool is stopping.
    void addJob(std::function<void()> job);
    // Drops the queued jobs and raises the stop flag, without waiting.
    void requestStop();
    // requestStop, then waits for every thread to end.
    void stop();
    // Waits up to `ms` milliseconds (less than 0: for ever) until no job is queued or running;
    // true when that is so.
    bool waitForIdle(int ms);

    // Raised by requestStop: long jobs look at it between their steps.
    const std::atomic<bool>& stopFlag() const { return stopping; }

    // Jobs queued or running.
    int jobCount();
    int threadCount() const { return static_cast<int>(threads.size()); }

    // The pool whose thread calls, or null on any other thread.
    static const JobPool* current();

private:
    void run();

    std::string name;
    std::mutex lock;
    std::condition_variable wake; // a job was queued, or the pool stops
    std::condition_variable idle; // a job ended
    std::deque<std::function<void()>> queue;
    int running = 0;
    std::atomic<bool> stopping {false};
    std::vector<std::thread> threads;
};

} // namespace jorv
