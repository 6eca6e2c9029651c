/*
 * Renders bounces in the background for a set of watched players. Players are registered while
 * stopped, and start then fixes the list, so the threads can walk it without a lock. Each pass
 * goes through serve for one player at a time: free spent bounces, retry a parked one, take the
 * newest request, render it and push the result. Because the threads take disjoint strides of the
 * list, a Watched entry is touched by one thread only, and its fields need no atomics.
 */
#include "jorv/stretch/StretchRender.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/stretch/WorkerThread.h"

#include <algorithm>
#include <string>

namespace jorv {

// An empty function falls back to renderBounce, since calling an empty std::function would throw.
StretchRender::StretchRender(RenderFn render)
    : render_(render ? std::move(render) : RenderFn(renderBounce))
{
}

StretchRender::~StretchRender()
{
    // The threads must be joined before the wake pointers are withdrawn, because wakes_ dies with
    // this object. Watched players must outlive it, as they are written to here.
    stop();
    for (const auto& w : watched_)
        w.player->renderWake.store(nullptr, std::memory_order_release);
}

bool StretchRender::watch(PlayerState& player)
{
    if (running())
        return false;
    for (const auto& w : watched_)
        if (w.player == &player)
            return false;
    Watched w;
    w.player = &player;
    // The index is taken before the push, so it is the new entry's own: the sixth player has index
    // 5 and gets wake 1, matching thread 1's pass over 1, 5, 9.
    player.renderWake.store(&wakes_[watched_.size() % kThreads], std::memory_order_release);
    watched_.push_back(std::move(w));
    return true;
}

void StretchRender::start(bool withThreads)
{
    if (running_.exchange(true, std::memory_order_acq_rel))
        return;
    cancel_.store(false, std::memory_order_release);
    for (auto& w : watched_)
        w.player->renderersRunning.set(true);
    if (!withThreads)
        return;
    try {
        threads_.reserve(kThreads);
        for (int k = 0; k < kThreads; ++k)
            threads_.emplace_back([this, k] { threadMain(k); });
    } catch (...) {
        stop();
        throw;
    }
}

void StretchRender::stop()
{
    if (!running_.exchange(false, std::memory_order_acq_rel))
        return;
    cancel_.store(true, std::memory_order_release);
    for (auto& w : watched_)
        w.player->renderersRunning.set(false);
    // Raised only after running_ is false, so a woken thread leaves its loop instead of sleeping
    // again and blocking the join.
    for (auto& wake : wakes_)
        wake.raise();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

int StretchRender::poll(int first, int stride)
{
    // A negative first would turn into a huge index, and a stride of 0 would never end the loop.
    if (first < 0 || stride < 1)
        return 0;
    int made = 0;
    for (std::size_t i = static_cast<std::size_t>(first); i < watched_.size(); i += static_cast<std::size_t>(stride))
        serve(watched_[i], made);
    return made;
}

void StretchRender::serve(Watched& w, int& made)
{
    PlayerState& player = *w.player;

    // The audio thread's finished bounces are freed here, never where they played.
    std::unique_ptr<Bounce> spent;
    while (player.bounceRetire.pop(spent))
        spent.reset();

    if (w.pending && player.bounces.push(std::move(w.pending)))
        w.pending.reset();

    // Only the newest request counts; the ones before it are already out of date.
    RenderRequest request;
    while (player.renderRequests.pop(request)) {
        w.sig = request.sig;
        w.sample = std::move(request.sample);
        w.generation = request.generation;
        w.dirty = true;
    }

    // While a bounce is parked the request stays dirty and unrendered, so a player has at most one
    // parked bounce and newer requests can still replace the waiting one.
    if (!w.dirty || w.pending)
        return;
    const RenderSig sig = w.sig;
    const std::shared_ptr<const SampleData> sample = std::move(w.sample);
    w.sample.reset();
    w.dirty = false;
    // A request older than the player's signature is dropped: the voice has moved on and
    // asks again once its new signature has settled.
    if (player.sigGeneration.load(std::memory_order_acquire) != w.generation)
        return;
    std::unique_ptr<Bounce> bounce = render_(sig, sample, &player.sigGeneration, w.generation, &cancel_);
    // The request was already consumed, so one cancelled by stop is not rendered after a restart
    // unless it is asked for again.
    if (!bounce)
        return;
    ++made;
    lastCpuSeconds_.store(bounce->cpuSeconds, std::memory_order_relaxed);
    rendered_.fetch_add(1, std::memory_order_relaxed);
    // Parking relies on a failed push leaving bounce untouched.
    if (!player.bounces.push(std::move(bounce)))
        w.pending = std::move(bounce);
}

void StretchRender::threadMain(int index)
{
    stretchthread::nameThisThread("jorv-render-" + std::to_string(index));
    stretchthread::lowerThisThreadPriority();
    WakeSignal& wake = wakes_[static_cast<std::size_t>(index)];
    while (running_.load(std::memory_order_acquire)) {
        const int made = poll(index, kThreads);
        passes_.fetch_add(1, std::memory_order_relaxed);
        if (made == 0 && running_.load(std::memory_order_acquire))
            wake.wait();
    }
}

} // namespace jorv
