// Bounded multi-producer single-consumer ring with a sequence number per cell: any thread
// may push, only the audio thread pops. A push into a full ring is dropped. Like SpscRing it
// may knock on a counter after every push that succeeds (knockOn, set before use).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace jorv {

template <typename T, std::size_t N> class MpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "MpscRing needs a power-of-two cell count");

public:
    static constexpr std::size_t kCells = N;

    struct Cell {
        std::atomic<std::int64_t> sequence {0};
        T event {};
    };

    MpscRing()
    {
        for (std::size_t i = 0; i < N; ++i)
            cells[i].sequence.store(static_cast<std::int64_t>(i), std::memory_order_relaxed);
    }
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    // Any thread. Returns false when the ring was full and the event was dropped.
    bool push(const T& event)
    {
        std::int64_t pos = enqueuePos.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[static_cast<std::size_t>(pos) & (N - 1)];
            const std::int64_t seq = cell.sequence.load(std::memory_order_acquire);
            const std::int64_t d = seq - pos;
            if (d == 0) {
                if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.event = event;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    if (knock != nullptr)
                        knock->fetch_add(1, std::memory_order_release);
                    return true;
                }
            } else if (d < 0) {
                return false;
            } else {
                pos = enqueuePos.load(std::memory_order_relaxed);
            }
        }
    }

    // Consumer (audio thread) only.
    bool pop(T& out)
    {
        Cell& cell = cells[static_cast<std::size_t>(dequeuePos) & (N - 1)];
        if (cell.sequence.load(std::memory_order_acquire) != dequeuePos + 1)
            return false;
        out = cell.event;
        cell.sequence.store(dequeuePos + static_cast<std::int64_t>(N), std::memory_order_release);
        ++dequeuePos;
        return true;
    }

    // Consumer (audio thread) only: nothing is ready to pop. An event whose push is still
    // being written counts as not there yet.
    bool empty() const
    {
        const Cell& cell = cells[static_cast<std::size_t>(dequeuePos) & (N - 1)];
        return cell.sequence.load(std::memory_order_acquire) != dequeuePos + 1;
    }

    void knockOn(std::atomic<std::uint32_t>* counter) { knock = counter; }

    alignas(64) std::atomic<std::int64_t> enqueuePos {0};
    std::atomic<std::uint32_t>* knock = nullptr;
    alignas(64) std::int64_t dequeuePos = 0;
    alignas(64) Cell cells[N];
};

} // namespace jorv
