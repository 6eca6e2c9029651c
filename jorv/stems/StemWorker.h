// The one background thread that makes stems.
//
// It keeps every stem set it has made in a cache bounded by a memory budget, queues the
// sets still to be separated, and advances the most urgent one segment at a time through
// its job, so a newly requested set overtakes preloads after at most one segment. The model
// is made lazily on the worker's thread the first time there is work (and never again);
// the segment transform's memory is held only while there is work.
//
// Threads: `request`, `externallyHeldBytes` and `cancelIfUnheld` are called from the
// message thread (through the stem router) and never wait for a segment; the model call
// runs without the lock.
#pragma once

#include "jorv/stems/StemModel.h"
#include "jorv/stems/StemSet.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jorv {
struct SampleData;
} // namespace jorv

namespace jorv::stems {

inline constexpr std::size_t kStemCacheBudget = 1'610'612'736; // 1.5 GiB

// Bytes a set weighs in the worker's and router's budgets: six float channels.
inline std::size_t stemSetWeight(const StemSet& set)
{
    return static_cast<std::size_t>(std::max(0, set.frames)) * 24;
}

class StemWorker {
public:
    // Starts the thread. `factory` (may be empty) makes the model when work first arrives.
    explicit StemWorker(StemModelFactory factory, std::size_t budget = kStemCacheBudget);
    // Cancels what is queued, lets the model call in progress end, and joins the thread.
    ~StemWorker();
    StemWorker(const StemWorker&) = delete;
    StemWorker& operator=(const StemWorker&) = delete;

    // The stem set of a sample object (the same object gives the same set, whatever `loop`
    // says), made and queued when there is none that is still good. A normal request clears
    // a preload's `speculative` mark. Empty for an empty sample.
    std::shared_ptr<StemSet> request(std::shared_ptr<const SampleData> sample, bool loop, bool speculative = false);

    // Σ weight of the cached sets somebody outside the worker holds.
    std::size_t externallyHeldBytes() const;

    // Cancels and drops an unfinished set nobody holds; a complete set stays cached. The
    // reference passed in is the caller's last and does not count as holding the set.
    void cancelIfUnheld(std::shared_ptr<const StemSet> set);

    // 0 idle, 1 starting (no segment has succeeded yet: the model is being made), 2 working.
    int phase() const { return phase_.load(std::memory_order_acquire); }
    // The model's name, "none" without a model, empty before the first job.
    std::string modelName() const;

    std::size_t budget() const { return budget_; }
    // Whether a set is in the cache, and the cache's total weight.
    bool isCached(const StemSet* set) const;
    std::size_t cachedBytes() const;

private:
    struct Running;

    void run();
    bool heldLocked(const std::shared_ptr<StemSet>& set, long extraOwners) const;
    // Takes an unheld, unfinished set out of the cache (cancelled); returns the cache's entry.
    std::shared_ptr<StemSet> cancelIfUnheldLocked(const StemSet* set, long extraOwners);
    // Brings the cache under the budget, never dropping `keep` or a held set; returns what
    // it dropped, to be released outside the lock.
    std::vector<std::shared_ptr<StemSet>> evictLocked(const StemSet* keep);
    // Takes a set off the queue (the reference is handed back to release outside the lock).
    std::shared_ptr<StemSet> unqueueLocked(const StemSet* set);

    StemModelFactory factory_;
    std::size_t budget_ = kStemCacheBudget;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<StemSet>> sets_; // the cache, in order of making
    std::vector<std::shared_ptr<StemSet>> queue_; // still to separate, in order of request
    std::uint64_t tick_ = 0;
    bool stop_ = false;
    std::atomic<int> phase_ {0};
    std::string modelName_;
    std::thread thread_;
};

} // namespace jorv::stems
