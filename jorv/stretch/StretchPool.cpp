#include "jorv/stretch/StretchPool.h"

#include "jorv/engine/state/PlayerState.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/WorkerThread.h"
#include "jorv/stretch/state/IStretcher.h"
#include "jorv/track/state/DeckStretchParams.h"

#include <chrono>
#include <new>

namespace jorv {

StretchPool::StretchPool() = default;

StretchPool::~StretchPool()
{
    stop();
}

bool StretchPool::watch(PlayerState& player)
{
    if (running())
        return false;
    for (const auto& w : watched_)
        if (w.player == &player)
            return false;
    Watched w;
    w.player = &player;
    watched_.push_back(w);
    player.watched.set(true);
    render_.watch(player);
    return true;
}

void StretchPool::start(unsigned outputRate)
{
    if (running_.exchange(true, std::memory_order_acq_rel))
        return;
    rate_.store(outputRate, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(passLock_);
        scratchL_.assign(kScratchFrames, 0.0f);
        scratchR_.assign(kScratchFrames, 0.0f);
    }
    try {
        thread_ = std::thread([this] { threadMain(); });
    } catch (...) {
        running_.store(false, std::memory_order_release);
        throw;
    }
    try {
        render_.start(true);
    } catch (...) {
        stop();
        throw;
    }
}

void StretchPool::stop()
{
    render_.stop();
    if (!running_.exchange(false, std::memory_order_acq_rel))
        return;
    if (thread_.joinable())
        thread_.join();
}

void StretchPool::threadMain()
{
    stretchthread::nameThisThread("jorv-stretchpool");
    while (running_.load(std::memory_order_acquire)) {
        pollOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void StretchPool::pollOnce()
{
    std::lock_guard<std::mutex> lock(passLock_);
    if (scratchL_.size() != kScratchFrames || scratchR_.size() != kScratchFrames) {
        scratchL_.assign(kScratchFrames, 0.0f);
        scratchR_.assign(kScratchFrames, 0.0f);
    }
    const unsigned rate = this->rate();
    // No output, nothing to stretch for.
    if (rate == 0)
        return;
    for (auto& w : watched_)
        serve(w, rate);
}

void StretchPool::serve(Watched& w, unsigned rate)
{
    PlayerState& player = *w.player;

    // Tempo and rate ratio are placeholders here: they are not part of the key, and the
    // player re-tunes a stretcher when it takes it.
    const auto r = static_cast<double>(rate);
    StretchParams params = player.stretchParams(120.0, r, r, 0.0f);
    // A switch back to time-stretching is queued: have its stretcher ready when it lands.
    if (params.engine == StretchEngine::Pitch && !player.poly.get() && player.stretchWaiting.get())
        params.engine = static_cast<StretchEngine>(player.engine.get());
    if (player.deck.hasSong.get() != 0)
        params = track::deckStretchParams(player, 1.0, r, r);
    const StretchKey key = IStretcher::keyFor(rate, params);

    std::unique_ptr<IStretcher> kept;
    std::unique_ptr<IStretcher> retired;
    while (player.stretcherRetire.pop(retired)) {
        if (!kept && retired && retired->key() == key)
            kept = std::move(retired);
        else
            retired.reset();
    }

    if (params.engine == StretchEngine::Pitch)
        return; // the resampler is never pooled; `kept` goes with this scope

    // At most two wait: a second only when the first has become outdated.
    const std::uint32_t waiting
        = w.handed - static_cast<std::uint32_t>(player.freshTaken.load(std::memory_order_acquire));
    if (!(waiting == 0 || (waiting == 1 && !(key == w.lastKey))))
        return;

    std::unique_ptr<IStretcher> s;
    if (kept) {
        s = std::move(kept);
        s->reset();
        s->applyRuntime(params);
    } else {
        try {
            s = makeStretcher(rate, params);
        } catch (const std::bad_alloc&) {
            return; // tried again on the next pass
        }
        if (!s)
            return;
    }
    primeForPool(*s, scratchL_.data(), scratchR_.data(), kScratchFrames);

    // A full ring refuses it and it goes with this scope; `handed` stays, so the next pass
    // tries again.
    if (!player.stretchers.push(std::move(s)))
        return;
    ++w.handed;
    w.lastKey = key;
}

} // namespace jorv
