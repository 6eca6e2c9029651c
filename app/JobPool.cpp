/*
 * Workers sleep on `wake` until a job is queued or the stop flag goes up, take the front job under
 * `lock`, and run it with the lock released, so a job may itself call addJob(). The queue, the
 * running count and the raising of the flag share that one mutex. Stopping empties the queue
 * before it joins, so a worker finishes the job in hand, finds nothing queued and leaves its loop.
 */
#include "app/JobPool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace jorv {

namespace {
thread_local const JobPool* poolOfThisThread = nullptr;
} // namespace

JobPool::JobPool(std::string poolName, int count)
    : name(std::move(poolName))
{
    const int n = std::max(1, count);
    threads.reserve(static_cast<std::size_t>(n));
    try {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this] { run(); });
    } catch (...) {
        // A joinable thread left in the vector would end the process when it goes.
        stop();
        throw;
    }
}

JobPool::~JobPool()
{
    stop();
}

void JobPool::addJob(std::function<void()> job)
{
    if (!job)
        return;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (stopping.load())
            return;
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void JobPool::requestStop()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Raised under the lock, so a worker that has just found nothing to do cannot miss it
        // before it sleeps.
        stopping.store(true);
        dropped.swap(queue);
    }
    wake.notify_all();
    // Emptying the queue may itself make the pool idle, with no job left to signal it.
    idle.notify_all();
    // The dropped jobs (and what they hold) go here, outside the lock.
}

void JobPool::stop()
{
    requestStop();
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

int JobPool::jobCount()
{
    const std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(queue.size()) + running;
}

const JobPool* JobPool::current()
{
    return poolOfThisThread;
}

bool JobPool::waitForIdle(int ms)
{
    std::unique_lock<std::mutex> hold(lock);
    const auto done = [this] { return queue.empty() && running == 0; };
    if (ms < 0) {
        idle.wait(hold, done);
        return true;
    }
    return idle.wait_for(hold, std::chrono::milliseconds(ms), done);
}

void JobPool::run()
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    poolOfThisThread = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return stopping.load() || !queue.empty(); });
            if (queue.empty())
                return; // stopping, nothing left
            job = std::move(queue.front());
            queue.pop_front();
            // Counted before the lock is released, or waitForIdle() could see an idle pool while
            // this job is in hand.
            ++running;
        }
        job();
        // What the job captured is released before the count falls, so waitForIdle() covers that
        // clean-up too.
        job = nullptr;
        {
            const std::lock_guard<std::mutex> hold(lock);
            --running;
        }
        idle.notify_all();
    }
}

} // namespace jorv
