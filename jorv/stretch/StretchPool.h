// Builds and primes spectral stretchers off the audio thread: for every watched player one
// primed stretcher of the player's current key waits in its fresh-stretcher ring, so a key
// change on the audio side swaps one in at once. Takes back the stretchers the audio thread
// retires (re-priming one of the current key, destroying the rest) and owns the bounce
// render threads, which it starts and stops with its own thread.
//
// The resampler is never pooled: it needs no priming and players build it themselves.
#pragma once

#include "jorv/stretch/StretchRender.h"
#include "jorv/stretch/state/StretchParams.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace jorv {

struct PlayerState;

class StretchPool {
public:
    static constexpr int kScratchFrames = 4096;

    StretchPool();
    ~StretchPool();
    StretchPool(const StretchPool&) = delete;
    StretchPool& operator=(const StretchPool&) = delete;

    // Serves `player`: sets its watched flag and watches it in the renderers. Only while
    // stopped (false otherwise, and for a player already watched).
    bool watch(PlayerState& player);

    // Stores `outputRate` as the pool's rate and starts the pool thread, then the render
    // threads. Nothing happens while running: a running pool keeps its rate. Throws
    // std::system_error when a thread cannot be made (after stopping what it started).
    void start(unsigned outputRate);

    // Stops the render threads, then the pool thread. Nothing happens when not running.
    void stop();

    // One pass over the watched players. The pool thread calls it every millisecond; a pool
    // that is never started (the offline bounce's) is driven by calling it directly.
    void pollOnce();

    // The output rate of every stretcher the pool builds (48000 until set). Setting it on a
    // running pool takes effect at the next pass.
    void setRate(unsigned outputRate) { rate_.store(outputRate, std::memory_order_relaxed); }
    unsigned rate() const { return rate_.load(std::memory_order_relaxed); }

    bool running() const { return running_.load(std::memory_order_acquire); }
    StretchRender& renderers() { return render_; }

private:
    struct Watched {
        PlayerState* player = nullptr;
        StretchKey lastKey {48000, 0, 0}; // key of the last stretcher handed over
        std::uint32_t handed = 0; // stretchers handed over so far
    };

    void serve(Watched& w, unsigned rate);
    void threadMain();

    StretchRender render_;
    std::vector<Watched> watched_;
    std::thread thread_;
    std::atomic<bool> running_ {false};
    std::atomic<unsigned> rate_ {48000};
    std::vector<float> scratchL_;
    std::vector<float> scratchR_;
    // A pass by hand never overlaps the pool thread's.
    std::mutex passLock_;
};

} // namespace jorv
