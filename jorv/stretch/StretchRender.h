// The bounce render threads: four threads share the watched players between them, render
// each player's newest request unless the player has moved on, hand the result over through
// the player's bounce ring, and free the bounces the audio thread gives back.
//
// A thread sleeps while its players have nothing for it. Each watched player holds its
// thread's wake signal (`PlayerState::renderWake`), which the engine raises at the end of a
// block that left a request, a retired bounce or room for a parked one (Engine's
// wakeServices); a thread that made a bounce looks again at once.
#pragma once

#include "jorv/state/engine/WakeSignal.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/state/stretch/Bounce.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace jorv {

struct PlayerState;

class StretchRender {
public:
    static constexpr int kThreads = 4;

    using RenderFn = std::function<std::unique_ptr<Bounce>(const RenderSig&, const std::shared_ptr<const SampleData>&,
        const std::atomic<std::uint32_t>*, std::uint32_t, const std::atomic<bool>*)>;

    // `render` stands in for renderBounce (tests slow it down or count its calls).
    explicit StretchRender(RenderFn render = renderBounce);
    ~StretchRender();
    StretchRender(const StretchRender&) = delete;
    StretchRender& operator=(const StretchRender&) = delete;

    // Serves `player` from now on and hands it the wake signal of the thread that serves it.
    // Only while stopped (false otherwise, and for a player already watched): the threads walk
    // the list without a lock. The destructor takes the signal back.
    bool watch(PlayerState& player);

    // Sets every watched player's renderers-running flag and, with `withThreads`, starts the
    // four threads. Nothing happens while already running. Throws std::system_error when a
    // thread cannot be made (after stopping what it started).
    void start(bool withThreads);

    // Clears the flags, cancels a render in progress (it notices within 16 of its
    // iterations) and joins the threads. Nothing happens when not running.
    void stop();

    // One pass over the watched players first, first + stride, ...; returns the bounces made.
    // The threads call it; by hand only while no thread runs (a stopped renderer, or one
    // started without threads).
    int poll(int first, int stride);

    bool running() const { return running_.load(std::memory_order_acquire); }
    std::size_t threadCount() const { return threads_.size(); }
    int rendered() const { return rendered_.load(std::memory_order_relaxed); }
    double lastCpuSeconds() const { return lastCpuSeconds_.load(std::memory_order_relaxed); }
    // Passes the threads have made since construction: idle threads make none.
    std::uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }

private:
    struct Watched {
        PlayerState* player = nullptr;
        std::unique_ptr<Bounce> pending; // made, but the bounce ring was full
        RenderSig sig;
        std::shared_ptr<const SampleData> sample;
        std::uint32_t generation = 0;
        bool dirty = false;
    };

    void serve(Watched& w, int& made);
    void threadMain(int index);

    RenderFn render_;
    std::vector<Watched> watched_;
    std::vector<std::thread> threads_;
    std::atomic<bool> running_ {false};
    // Set by stop so renders in progress give up; the renders' cancel flag.
    std::atomic<bool> cancel_ {false};
    std::atomic<double> lastCpuSeconds_ {0.0};
    std::atomic<int> rendered_ {0};
    std::array<WakeSignal, kThreads> wakes_; // thread k serves the players k, k + 4, ...
    std::atomic<std::uint64_t> passes_ {0};
};

} // namespace jorv
