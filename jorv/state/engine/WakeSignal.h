// Wakes one worker thread that sleeps while it has nothing to do.
//
// Any thread may raise the signal, the audio thread included: raise() never blocks, locks or
// allocates, and it enters the system (a semaphore post) only on the first raise since the
// worker last woke; later raises before the worker wakes cost one atomic exchange. The worker
// alone waits: wait() returns at once when the signal was raised since its last wake and
// sleeps until it is otherwise, so a raise is never lost, even one that lands while the
// worker is still busy with the work of the raise before it. Whatever a raiser wrote before
// raising is visible to the worker once its wait returns.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <semaphore.h>

namespace jorv {

class WakeSignal {
public:
    WakeSignal() { ::sem_init(&sem_, 0, 0); }
    ~WakeSignal() { ::sem_destroy(&sem_); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread.
    void raise() noexcept
    {
        if (!pending_.exchange(true, std::memory_order_acq_rel))
            ::sem_post(&sem_);
    }

    // The worker: sleeps until raised (at once when raised since the last wake).
    void wait() noexcept
    {
        while (::sem_wait(&sem_) != 0 && errno == EINTR) { }
        woke();
    }

    // The worker: as wait(), for at most `ms` milliseconds; false when nothing raised it.
    bool waitFor(int ms) noexcept
    {
        timespec until {};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        const std::int64_t ns = until.tv_nsec + static_cast<std::int64_t>(ms < 0 ? 0 : ms) * 1000000;
        until.tv_sec += static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        for (;;) {
            if (::sem_clockwait(&sem_, CLOCK_MONOTONIC, &until) == 0) {
                woke();
                return true;
            }
            if (errno != EINTR)
                return false;
        }
    }

    // Times the worker has woken to a raise; for tests that prove an idle worker sleeps.
    std::uint64_t wakes() const noexcept { return wakes_.load(std::memory_order_relaxed); }

private:
    void woke() noexcept
    {
        // Raises from here on post again; this exchange also makes the raisers' writes visible.
        pending_.exchange(false, std::memory_order_acq_rel);
        wakes_.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<bool> pending_ {false};
    std::atomic<std::uint64_t> wakes_ {0};
    sem_t sem_ {};
};

} // namespace jorv
