// A record published by one writer thread and copied whole by readers on any thread.
//
// The writer makes the sequence odd, stores the record, and makes it even again; a reader
// copies the record between two loads of an even, unchanged sequence and retries otherwise.
// The record is kept in relaxed atomic words, so a reader racing the writer reads stale or
// mixed words (which it then discards) but never performs a data race.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace jorv {

template <typename T> class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T>, "SeqLocked holds plain records");
    static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

public:
    SeqLocked() { store(T {}); }
    explicit SeqLocked(const T& initial) { store(initial); }
    SeqLocked(const SeqLocked&) = delete;
    SeqLocked& operator=(const SeqLocked&) = delete;

    // Single writer at a time. Wait-free; never allocates.
    void publish(const T& value)
    {
        const std::uint32_t s = seq.load(std::memory_order_relaxed);
        seq.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        store(value);
        seq.store(s + 2, std::memory_order_release);
    }

    // One attempt; false when a write overlapped the copy.
    bool tryRead(T& out) const
    {
        const std::uint32_t before = seq.load(std::memory_order_acquire);
        if (before & 1u)
            return false;
        std::uint64_t words[kWords];
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = data[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq.load(std::memory_order_relaxed) != before)
            return false;
        std::memcpy(&out, words, sizeof(T));
        return true;
    }

    // Up to `attempts` tries; true with the copy in `out`, false with `out` left as it was
    // (a reader that must not spin while the writer keeps writing).
    bool readWithin(T& out, int attempts) const
    {
        for (int i = 0; i < attempts; ++i)
            if (tryRead(out))
                return true;
        return false;
    }

    // Retries until a consistent copy is made (a write takes a few stores, so this is short).
    T read() const
    {
        T out;
        while (!tryRead(out)) { }
        return out;
    }

    // Even while stable, odd while a write is in progress.
    std::uint32_t sequence() const { return seq.load(std::memory_order_acquire); }

private:
    void store(const T& value)
    {
        std::uint64_t words[kWords] {};
        std::memcpy(words, &value, sizeof(T));
        for (std::size_t i = 0; i < kWords; ++i)
            data[i].store(words[i], std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> seq {0};
    std::atomic<std::uint64_t> data[kWords];
};

} // namespace jorv
