/*
 * Finds or requests a stem set for a player, records it as held and queues it for the audio side.
 * A choice with stems, a prefetch and a preload all end in get, which shares a usable set another
 * player holds before it asks the worker for a new one. Sets leave through choose, unload, drain
 * or the limit in hold, each time by way of release. Calling drain regularly matters, as it takes
 * back returned sets and moves waiting ones into the ring.
 */
#include "jorv/stems/StemRouter.h"

#include "jorv/state/engine/PlayerState.h"

#include <algorithm>
#include <unistd.h>

namespace jorv::stems {

std::size_t quarterOfPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return kStemCacheBudget; // unknown: as much as the worker's own cache
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4;
}

StemRouter::StemRouter(StemWorker& worker, std::size_t budget)
    : worker_(worker)
    , budget_(budget)
{
}

const StemRouter::Player* StemRouter::findSlot(int index) const
{
    const auto i = static_cast<std::size_t>(std::max(0, index));
    return i < players_.size() ? &players_[i] : nullptr;
}

// Growing the vector can move every Player, so a reference from an earlier call may dangle after a
// call with a higher index.
StemRouter::Player& StemRouter::slot(int index, PlayerState* state)
{
    const auto i = static_cast<std::size_t>(std::max(0, index));
    if (i >= players_.size())
        players_.resize(i + 1);
    if (state != nullptr)
        players_[i].state = state;
    return players_[i];
}

bool StemRouter::memoryFull(int index) const
{
    const Player* p = findSlot(index);
    return p != nullptr && p->memoryFull;
}

std::shared_ptr<const StemSet> StemRouter::heldFor(int index) const
{
    const Player* p = findSlot(index);
    return p != nullptr && !p->held.empty() ? p->held.back() : nullptr;
}

void StemRouter::release(std::shared_ptr<const StemSet> set)
{
    worker_.cancelIfUnheld(std::move(set));
}

void StemRouter::hold(Player& p, const std::shared_ptr<const StemSet>& set)
{
    if (std::find(p.held.begin(), p.held.end(), set) == p.held.end())
        p.held.push_back(set);
    // Adding C to A, B gives A, B, C, and A is let go. The set is taken out of the list before
    // release, so the router's list no longer counts as a holder when the worker looks.
    while (p.held.size() > 2) {
        auto oldest = std::move(p.held.front());
        p.held.erase(p.held.begin());
        release(std::move(oldest));
    }
}

void StemRouter::flush(Player& p)
{
    if (p.state == nullptr)
        return;
    std::size_t moved = 0;
    // Stops at the first set the ring refuses; that one and those behind it stay in pending, in
    // order, for the next handOver or drain.
    while (moved < p.pending.size() && p.state->stemSets.push(p.pending[moved]))
        ++moved;
    p.pending.erase(p.pending.begin(), p.pending.begin() + static_cast<std::ptrdiff_t>(moved));
}

void StemRouter::handOver(Player& p, std::shared_ptr<const StemSet> set)
{
    // Behind any set already waiting, so the player receives sets in the order given.
    p.pending.push_back(std::move(set));
    flush(p);
}

void StemRouter::choose(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, int mask, bool loop)
{
    state.stems.set(mask & 15);
    Player& p = slot(index, &state);
    if ((mask & 15) != 0 && sample != nullptr) {
        prefetch(index, state, std::move(sample), loop);
        return;
    }
    // Reached for mask 0 or when there is no sample; without a sample every held set is let go.
    p.memoryFull = false;
    // Sets of this very sample stay, so choosing stems again later costs nothing.
    std::vector<std::shared_ptr<const StemSet>> keep;
    std::vector<std::shared_ptr<const StemSet>> let;
    for (auto& s : p.held)
        (sample != nullptr && s->sample == sample ? keep : let).push_back(std::move(s));
    // The loop above left empty pointers in held, so it is replaced before anything is released.
    p.held = std::move(keep);
    for (auto& s : let)
        release(std::move(s));
}

void StemRouter::prefetch(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, bool loop)
{
    get(index, state, std::move(sample), loop, false);
}

void StemRouter::preload(int index, PlayerState& state, std::shared_ptr<const SampleData> sample)
{
    get(index, state, std::move(sample), false, true);
}

void StemRouter::get(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, bool loop, bool ahead)
{
    if (sample == nullptr)
        return;
    // Creates the slot before the search, so that players_ is not resized while it is walked and
    // the indexing further down is in range.
    slot(index, &state);
    // Two players playing the same sample object share one set.
    std::shared_ptr<const StemSet> found;
    // The search covers this player's own sets as well. Cancelled and failed sets are passed over,
    // so asking again for such a sample leads to a new request.
    for (const auto& p : players_) {
        for (const auto& s : p.held)
            if (s->sample == sample && !s->cancelled.load(std::memory_order_acquire)
                && !s->failed.load(std::memory_order_acquire)) {
                found = s;
                break;
            }
        if (found != nullptr)
            break;
    }
    Player& p = players_[static_cast<std::size_t>(std::max(0, index))];
    if (found != nullptr) {
        if (!ahead) {
            // Asked for now: no longer a preload, and the latest request.
            if (found->speculative)
                worker_.request(sample, loop);
            p.memoryFull = false;
        }
        hold(p, found);
        handOver(p, std::move(found));
        return;
    }
    // Six floats per frame, left and right of three stems: 1,000,000 frames weigh 24,000,000
    // bytes. A negative length counts as 0, since it would turn into a huge unsigned number.
    const std::size_t weight = static_cast<std::size_t>(std::max(0, sample->frames)) * 24;
    // Filling the budget exactly is still allowed. A refused preload leaves the flag alone, so it
    // reports only on stems asked for now.
    if (budget_ < worker_.externallyHeldBytes() + weight) {
        if (!ahead)
            p.memoryFull = true;
        return;
    }
    if (!ahead)
        p.memoryFull = false;
    std::shared_ptr<const StemSet> set = worker_.request(std::move(sample), ahead ? false : loop, ahead);
    if (set == nullptr)
        return;
    // Comes before handOver, which moves the pointer away and would leave hold an empty one.
    hold(p, set);
    handOver(p, std::move(set));
}

void StemRouter::unload(int index)
{
    const auto i = static_cast<std::size_t>(std::max(0, index));
    if (i >= players_.size())
        return;
    Player& p = players_[i];
    // Waiting copies go first, so they no longer keep a set alive when it is released below. Sets
    // already in the ring are not touched here.
    p.pending.clear();
    p.memoryFull = false;
    while (!p.held.empty()) {
        auto newest = std::move(p.held.back());
        p.held.pop_back();
        release(std::move(newest));
    }
}

void StemRouter::drain(PlayerState& state)
{
    // Each pop fills the pointer and release moves it out again, until the retire ring is empty.
    std::shared_ptr<const StemSet> back;
    while (state.stemRetire.pop(back))
        release(std::move(back));
    for (auto& p : players_)
        if (p.state == &state)
            flush(p);
}

} // namespace jorv::stems
