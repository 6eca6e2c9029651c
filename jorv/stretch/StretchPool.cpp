#include "jorv/stretch/StretchPool.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/WorkerThread.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/track/DeckStretchParams.h"

#include <new>

namespace jorv {

StretchPool::StretchPool() = default;

StretchPool::~StretchPool()
{
    stop();
    for (const auto& w : watched_)
        w.player->stretchWake.store(nullptr, std::memory_order_release);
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
    player.stretchWake.store(&wake_, std::memory_order_release);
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
    wake_.raise();
    if (thread_.joinable())
        thread_.join();
}

void StretchPool::threadMain()
{
    stretchthread::nameThisThread("jorv-stretchpool");
    // The first pass serves what was there before the start; later ones what woke the pool.
    while (running_.load(std::memory_order_acquire)) {
        const bool retry = pass();
        passes_.fetch_add(1, std::memory_order_relaxed);
        if (!running_.load(std::memory_order_acquire))
            break;
        if (retry)
            wake_.waitFor(kRetryMs);
        else
            wake_.wait();
    }
}

void StretchPool::pollOnce()
{
    pass();
}

bool StretchPool::pass()
{
    std::lock_guard<std::mutex> lock(passLock_);
    if (scratchL_.size() != kScratchFrames || scratchR_.size() != kScratchFrames) {
        scratchL_.assign(kScratchFrames, 0.0f);
        scratchR_.assign(kScratchFrames, 0.0f);
    }
    const unsigned rate = this->rate();
    // No output, nothing to stretch for.
    if (rate == 0)
        return false;
    bool starved = false;
    for (auto& w : watched_)
        starved = !serve(w, rate) || starved;
    return starved;
}

StretchParams StretchPool::paramsFor(const PlayerState& player, unsigned rate)
{
    // Tempo and rate ratio are placeholders here: they are not part of the key, and the
    // player re-tunes a stretcher when it takes it.
    const auto r = static_cast<double>(rate);
    if (player.deck.hasSong.get() != 0)
        return track::deckStretchParams(player, 1.0, r, r);
    StretchParams params = player.stretchParams(120.0, r, r, 0.0f);
    // A switch back to time-stretching is queued: have its stretcher ready when it lands.
    if (params.engine == StretchEngine::Pitch && !player.poly.get() && player.stretchWaiting.get())
        params.engine = static_cast<StretchEngine>(player.engine.get());
    return params;
}

StretchKey StretchPool::keyFor(const PlayerState& player, unsigned rate)
{
    // The key holds the engine kind and the spectral shape only: the engine asks for it every
    // block for every player, so it reads just the settings paramsFor would take them from.
    const auto chosen = static_cast<StretchEngine>(player.engine.get());
    StretchParams params;
    if (player.deck.hasSong.get() != 0) {
        params.engine = chosen == StretchEngine::Pitch ? StretchEngine::Signalsmith : chosen;
    } else {
        const bool poly = player.poly.get();
        params.engine = player.pitchMode.get() || poly ? StretchEngine::Pitch : chosen;
        if (params.engine == StretchEngine::Pitch && !poly && player.stretchWaiting.get())
            params.engine = chosen;
    }
    params.sigBlock = player.sigBlock.get();
    params.sigInterval = player.sigInterval.get();
    return IStretcher::keyFor(rate, params);
}

bool StretchPool::serve(Watched& w, unsigned rate)
{
    PlayerState& player = *w.player;
    const StretchParams params = paramsFor(player, rate);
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
        return true; // the resampler is never pooled; `kept` goes with this scope

    // At most two wait: a second only when the first has become outdated.
    const std::uint32_t waiting
        = w.handed - static_cast<std::uint32_t>(player.freshTaken.load(std::memory_order_acquire));
    if (!(waiting == 0 || (waiting == 1 && !(key == w.lastKey))))
        return true;

    std::unique_ptr<IStretcher> s;
    if (kept) {
        s = std::move(kept);
        s->reset();
        s->applyRuntime(params);
    } else {
        try {
            s = makeStretcher(rate, params);
        } catch (const std::bad_alloc&) {
            return false; // tried again shortly
        }
        if (!s)
            return true;
    }
    primeForPool(*s, scratchL_.data(), scratchR_.data(), kScratchFrames);

    // A full ring refuses it and it goes with this scope; `handed` stays, so the pass after
    // the player's next take tries again.
    if (!player.stretchers.push(std::move(s)))
        return true;
    ++w.handed;
    w.lastKey = key;
    return true;
}

} // namespace jorv
