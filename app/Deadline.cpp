/*
 * Runs a thread for each watch that sleeps until the deadline, a set cancel flag or destruction,
 * and calls the callback for the first two only.
 */
#include "app/Deadline.h"

#include <algorithm>
#include <chrono>

namespace jorv::ui {

// The thread is the last member declared, so the lock and the flags exist before it starts.
Deadline::Deadline(int ms, std::function<void()> onExpiry, const std::atomic<bool>* cancel)
    : worker([this, ms, expire = std::move(onExpiry), cancel] { watch(ms, expire, cancel); })
{
}

Deadline::~Deadline()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        over = true;
    }
    changed.notify_all();
    worker.join();
}

bool Deadline::hasExpired()
{
    const std::lock_guard<std::mutex> hold(lock);
    return expired;
}

bool Deadline::wasCancelled()
{
    const std::lock_guard<std::mutex> hold(lock);
    return cancelled;
}

void Deadline::watch(int ms, const std::function<void()>& onExpiry, const std::atomic<bool>* cancel)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        if (over)
            return;
        // Looked at before the clock, so a flag already set wins even at 0 ms.
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= end) {
            expired = true;
            break;
        }
        // Without a flag to look at, one wait to the end; with one, slices of kCancelPollMs.
        auto until = end;
        // Setting the flag wakes nobody, hence the slices: 25 ms are waited as about 10, 10 and 5.
        if (cancel != nullptr)
            until = std::min(end, now + std::chrono::milliseconds(kCancelPollMs));
        changed.wait_until(hold, until, [this] { return over; });
    }
    // Released first, so the callback can call hasExpired(), which takes this lock, without a
    // deadlock.
    hold.unlock();
    if (onExpiry)
        onExpiry();
}

} // namespace jorv::ui
