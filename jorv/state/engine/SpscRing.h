// Bounded single-producer single-consumer ring: objects cross between exactly two threads
// without locks or allocation. N is a power of two; the ring holds at most N - 1 items so
// that head == tail means empty.
//
// A ring may knock: after knockOn(counter), every push that succeeds adds one to the counter
// once the item is in, so a consumer that sleeps over several rings watches one counter
// rather than every ring. Set it before either thread uses the ring.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace jorv {

template <typename T, std::size_t N> class SpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "SpscRing needs a power-of-two slot count");

public:
    static constexpr std::size_t kSlots = N;
    static constexpr std::size_t kCapacity = N - 1;

    SpscRing() = default;
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Producer only. A full ring refuses the push and leaves the item with the caller.
    bool push(T&& item)
    {
        const std::size_t h = head.load(std::memory_order_relaxed);
        const std::size_t next = (h + 1) & (N - 1);
        if (next == tail.load(std::memory_order_acquire))
            return false;
        slots[h] = std::move(item);
        head.store(next, std::memory_order_release);
        if (knock != nullptr)
            knock->fetch_add(1, std::memory_order_release);
        return true;
    }

    // Producer only; for values copied through the ring.
    bool push(const T& item)
    {
        T copy(item);
        return push(std::move(copy));
    }

    // Consumer only. Moves the oldest item out and leaves its slot empty, so the ring never
    // keeps a share of what it handed on.
    bool pop(T& out)
    {
        const std::size_t t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire))
            return false;
        out = std::move(slots[t]);
        slots[t] = T {};
        tail.store((t + 1) & (N - 1), std::memory_order_release);
        return true;
    }

    // Exact on either end's own thread; a snapshot from anywhere else.
    bool empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_acquire); }
    std::size_t size() const
    {
        return (head.load(std::memory_order_acquire) - tail.load(std::memory_order_acquire)) & (N - 1);
    }
    static constexpr std::size_t capacity() { return kCapacity; }

    void knockOn(std::atomic<std::uint32_t>* counter) { knock = counter; }

    // Indices on lines of their own so the producer and the consumer never share one; the
    // knock is the producer's, on its line.
    alignas(64) std::atomic<std::size_t> head {0};
    std::atomic<std::uint32_t>* knock = nullptr;
    alignas(64) std::atomic<std::size_t> tail {0};
    alignas(64) T slots[N] {};
};

} // namespace jorv
