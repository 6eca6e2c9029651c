// Builds and primes spectral stretchers off the audio thread: for every watched player one
// primed stretcher of the player's current key waits in its fresh-stretcher ring, so a key
// change on the audio side swaps one in at once. Takes back the stretchers the audio thread
// retires (re-priming one of the current key, destroying the rest) and owns the bounce
// render threads, which it starts and stops with its own thread.
//
// The pool thread sleeps while it has nothing to do. Each watched player holds the pool's
// wake signal (`PlayerState::stretchWake`); the engine raises it at the end of a block in
// which a player's key changed, a stretcher was taken or one was retired (Engine's
// wakeServices), and setRate and stop raise it too. Every pass looks at every player, so
// one wake serves all that happened since the last.
//
// The resampler is never pooled: it needs no priming and players build it themselves.
#pragma once

#include "jorv/state/engine/WakeSignal.h"
#include "jorv/stretch/StretchRender.h"
#include "jorv/state/stretch/StretchParams.h"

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
    // A pass that ran out of memory is tried again after this long.
    static constexpr int kRetryMs = 50;

    StretchPool();
    ~StretchPool();
    StretchPool(const StretchPool&) = delete;
    StretchPool& operator=(const StretchPool&) = delete;

    // Serves `player`: sets its watched flag, hands it the pool's wake signal and watches it
    // in the renderers. Only while stopped (false otherwise, and for a player already
    // watched). The destructor takes the signal back.
    bool watch(PlayerState& player);

    // Stores `outputRate` as the pool's rate and starts the pool thread, then the render
    // threads. Nothing happens while running: a running pool keeps its rate. Throws
    // std::system_error when a thread cannot be made (after stopping what it started).
    void start(unsigned outputRate);

    // Stops the render threads, then the pool thread. Nothing happens when not running.
    void stop();

    // One pass over the watched players. The pool thread makes one whenever it is woken; a
    // pool that is never started (the offline bounce's) is driven by calling it directly.
    void pollOnce();

    // The output rate of every stretcher the pool builds (48000 until set). Setting it on a
    // running pool takes effect at a pass it wakes at once.
    void setRate(unsigned outputRate)
    {
        rate_.store(outputRate, std::memory_order_relaxed);
        wake_.raise();
    }
    unsigned rate() const { return rate_.load(std::memory_order_relaxed); }

    bool running() const { return running_.load(std::memory_order_acquire); }
    StretchRender& renderers() { return render_; }

    // The parameters the pool builds `player`'s stretcher with at `rate`, and their key: the
    // player's own (a deck's when it holds a song), on the engine a pending switch to
    // time-stretching will choose. Allocation-free; the engine compares the key every block.
    static StretchParams paramsFor(const PlayerState& player, unsigned rate);
    static StretchKey keyFor(const PlayerState& player, unsigned rate);

    // Passes the pool thread has made since it was built: an idle pool makes none.
    std::uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }

private:
    struct Watched {
        PlayerState* player = nullptr;
        StretchKey lastKey {48000, 0, 0}; // key of the last stretcher handed over
        std::uint32_t handed = 0; // stretchers handed over so far
    };

    // One pass; true when a stretcher could not be built for want of memory.
    bool pass();
    // False when the stretcher could not be built for want of memory.
    bool serve(Watched& w, unsigned rate);
    void threadMain();

    StretchRender render_;
    std::vector<Watched> watched_;
    std::thread thread_;
    std::atomic<bool> running_ {false};
    std::atomic<unsigned> rate_ {48000};
    WakeSignal wake_;
    std::atomic<std::uint64_t> passes_ {0};
    std::vector<float> scratchL_;
    std::vector<float> scratchR_;
    // A pass by hand never overlaps the pool thread's.
    std::mutex passLock_;
};

} // namespace jorv
