/*
 * Runs a single thread that separates queued stem sets one step at a time, while callers request,
 * measure and drop sets under a shared mutex. A new set enters both the cache and the queue; the
 * thread picks the most urgent queued set, advances its job without the lock, and picks again.
 * Dropping a set only marks it cancelled and removes its cache entry, and the thread later takes
 * it off the queue. Whether anyone outside still uses a set is worked out from its reference
 * count, so each reference the worker takes must be matched by the queued or running flag or by an
 * extra owner passed in.
 */
#include "jorv/stems/StemWorker.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/StemJob.h"

#include <algorithm>
#include <new>

namespace jorv::stems {

StemWorker::StemWorker(StemModelFactory factory, std::size_t budget)
    : factory_(std::move(factory))
    , budget_(budget)
{
    // Started last, once every member it reads exists. It runs at the default priority,
    // below the audio thread.
    thread_ = std::thread([this] { run(); });
}

StemWorker::~StemWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the flag under the mutex means the thread cannot miss it between testing its
        // wait condition and going to sleep.
        stop_ = true;
        for (const auto& s : queue_)
            s->cancelled.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    // The join must finish before the members are destroyed, because the thread uses the queue,
    // mutex and factory until it returns.
    thread_.join();
}

std::string StemWorker::modelName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modelName_;
}

bool StemWorker::isCached(const StemSet* set) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(sets_.begin(), sets_.end(), [set](const auto& s) { return s.get() == set; });
}

std::size_t StemWorker::cachedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t total = 0;
    for (const auto& s : sets_)
        total += stemSetWeight(*s);
    return total;
}

// Subtracts the references the worker can account for from the total. A cached set that is queued
// and has a job accounts for 3, so a count of 4 means one outside holder. Callers hold the mutex
// and pass as extraOwners any copies they hold themselves.
bool StemWorker::heldLocked(const std::shared_ptr<StemSet>& set, long extraOwners) const
{
    // The worker's own references: the cache entry, the queue's and the running job's.
    const long own = 1 + (set->queued.load(std::memory_order_acquire) ? 1 : 0)
        + (set->running.load(std::memory_order_acquire) ? 1 : 0) + extraOwners;
    return set.use_count() - own > 0;
}

std::shared_ptr<StemSet> StemWorker::request(std::shared_ptr<const SampleData> sample, bool loop, bool speculative)
{
    if (sample == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++tick_;
        for (const auto& s : sets_)
            if (s->sample == sample && !s->cancelled.load(std::memory_order_acquire)
                && !s->failed.load(std::memory_order_acquire)) {
                // The newer tick also raises the set's priority if it is still queued, since the
                // thread compares lastUse when it picks.
                s->lastUse = tick_;
                if (!speculative)
                    s->speculative = false;
                return s;
            }
    }
    // The stem arrays are allocated here, outside the lock.
    auto set = std::make_shared<StemSet>(std::move(sample), loop);
    set->speculative = speculative;
    // Declared outside the locked block so that evicted sets, whose arrays can be large, are freed
    // after the mutex is released.
    std::vector<std::shared_ptr<StemSet>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++tick_;
        set->lastUse = tick_;
        // The flag and the queue entry change under one lock, so heldLocked never counts one
        // without the other.
        set->queued.store(true, std::memory_order_release);
        sets_.push_back(set);
        queue_.push_back(set);
        dropped = evictLocked(set.get());
    }
    wake_.notify_all();
    return set;
}

std::size_t StemWorker::externallyHeldBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t total = 0;
    for (const auto& s : sets_)
        if (heldLocked(s, 0))
            total += stemSetWeight(*s);
    return total;
}

std::shared_ptr<StemSet> StemWorker::cancelIfUnheldLocked(const StemSet* set, long extraOwners)
{
    const auto it = std::find_if(sets_.begin(), sets_.end(), [set](const auto& s) { return s.get() == set; });
    // Completion is tested under the same lock as the holders, and a finished set is kept for a
    // later request of the same sample.
    if (it == sets_.end() || heldLocked(*it, extraOwners) || (*it)->complete())
        return nullptr;
    (*it)->cancelled.store(true, std::memory_order_release);
    auto out = std::move(*it);
    sets_.erase(it);
    return out;
}

void StemWorker::cancelIfUnheld(std::shared_ptr<const StemSet> set)
{
    if (set == nullptr)
        return;
    std::shared_ptr<StemSet> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The extra owner is the reference passed in as the parameter, which would otherwise make
        // every set look held.
        dropped = cancelIfUnheldLocked(set.get(), 1);
    }
    wake_.notify_all();
    // Whatever is released last happens here, outside the lock.
    set.reset();
    dropped.reset();
}

// Drops the least recently requested sets until the total fits. At 24 bytes a frame, a minute at
// 44.1 kHz weighs 63,504,000 bytes, so the default budget holds 25 of them. Held sets are skipped,
// so the total can stay above the budget.
std::vector<std::shared_ptr<StemSet>> StemWorker::evictLocked(const StemSet* keep)
{
    std::vector<std::shared_ptr<StemSet>> dropped;
    std::size_t total = 0;
    for (const auto& s : sets_)
        total += stemSetWeight(*s);
    if (total <= budget_)
        return dropped;
    std::vector<std::shared_ptr<StemSet>> candidates;
    for (const auto& s : sets_)
        if (s.get() != keep)
            candidates.push_back(s);
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    for (auto& c : candidates) {
        if (total <= budget_)
            break;
        // The candidate list holds one more reference of its own.
        if (heldLocked(c, 1))
            continue;
        c->cancelled.store(true, std::memory_order_release);
        // The candidate's own reference keeps the set alive after this erase, which the weight
        // calculation below depends on.
        sets_.erase(std::find(sets_.begin(), sets_.end(), c));
        total -= stemSetWeight(*c);
        dropped.push_back(std::move(c));
    }
    return dropped;
}

std::shared_ptr<StemSet> StemWorker::unqueueLocked(const StemSet* set)
{
    const auto it = std::find_if(queue_.begin(), queue_.end(), [set](const auto& s) { return s.get() == set; });
    if (it == queue_.end())
        return nullptr;
    auto out = std::move(*it);
    queue_.erase(it);
    // Cleared under the lock that removed the entry. The reference still travels with the return
    // value, so until it is released the set counts as held, which errs towards keeping it.
    out->queued.store(false, std::memory_order_release);
    return out;
}

struct StemWorker::Running {
    // A plain address that adds no reference; the queue entry keeps the set alive for as long as
    // this record exists.
    const StemSet* set = nullptr;
    std::unique_ptr<detail::Job> job;
};

void StemWorker::run()
{
    std::unique_ptr<StemModel> model;
    bool modelMade = false;
    bool succeeded = false; // a segment has succeeded on this thread
    std::unique_ptr<detail::SegmentDsp> transform;
    std::vector<Running> running;

    // Only this thread takes sets off the queue, so a set stays alive while it is queued and
    // the thread refers to it by address; its one counted reference beyond the queue's is
    // its job's. Holding no other copy keeps the "held" count of the message thread exact.
    const auto remove = [&](StemSet* set) {
        const auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.set == set; });
        if (it != running.end()) {
            set->running.store(false, std::memory_order_release);
            running.erase(it);
        }
        std::shared_ptr<StemSet> unqueued;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            unqueued = unqueueLocked(set);
        }
    };

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            phase_.store(0, std::memory_order_release);
            if (transform != nullptr) {
                // Its pages go back to the system as soon as there is nothing to do.
                lock.unlock();
                transform.reset();
                lock.lock();
                // The queue is tested again because a request may have arrived while the lock was
                // released.
                continue;
            }
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        }
        if (stop_)
            break;

        // Not speculative beats speculative; then the latest request; then the earliest queued.
        auto pickAt = queue_.begin();
        // A normal request with lastUse 5 beats a preload with lastUse 9. The strict comparison
        // leaves a tie with the set queued first. Picking afresh on each pass is what lets a new
        // request overtake a set already under way.
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (((*pickAt)->speculative && !(*it)->speculative)
                || ((*pickAt)->speculative == (*it)->speculative && (*it)->lastUse > (*pickAt)->lastUse))
                pickAt = it;
        StemSet* pick = pickAt->get();
        const bool hasJob
            = std::any_of(running.begin(), running.end(), [&](const Running& r) { return r.set == pick; });
        std::shared_ptr<StemSet> forJob;
        if (!hasJob && !pick->cancelled.load(std::memory_order_acquire)) {
            // The flag is raised and the reference copied under one lock, so heldLocked already
            // expects the job's reference before the job exists.
            pick->running.store(true, std::memory_order_release);
            forJob = *pickAt;
        }
        lock.unlock();

        // Cancellation can arrive after the lock is released, so it is tested again before any
        // costly work, and the reference meant for the job is given back.
        if (pick->cancelled.load(std::memory_order_acquire)) {
            if (forJob != nullptr) {
                pick->running.store(false, std::memory_order_release);
                forJob.reset();
            }
            remove(pick);
            lock.lock();
            continue;
        }
        phase_.store(succeeded ? 2 : 1, std::memory_order_release);
        if (!modelMade) {
            // Set before the factory runs, so a load that throws or returns null is not retried;
            // every later set then fails at the null test below.
            modelMade = true;
            phase_.store(1, std::memory_order_release);
            try {
                model = factory_ ? factory_() : nullptr;
            } catch (const std::exception& e) {
                detail::say(std::string("load threw ") + e.what());
                model = nullptr;
            }
            // The outer lock is released at this point, which it must be, as this mutex cannot be
            // locked twice by one thread.
            std::lock_guard<std::mutex> named(mutex_);
            modelName_ = model != nullptr ? model->name() : "none";
        }
        const auto fail = [&] {
            forJob.reset();
            // Without a job in the list, remove would leave the running flag set, so it is cleared
            // here. The failed mark is stored before remove, which may release the last reference.
            if (std::none_of(running.begin(), running.end(), [&](const Running& r) { return r.set == pick; }))
                pick->running.store(false, std::memory_order_release);
            pick->failed.store(true, std::memory_order_release);
            remove(pick);
        };
        if (model == nullptr) {
            fail();
            lock.lock();
            continue;
        }
        try {
            if (transform == nullptr)
                transform = std::make_unique<detail::SegmentDsp>();
            if (forJob != nullptr) {
                // The job takes over the reference rather than adding one. If storing the job
                // throws, unwinding destroys it and releases the set's reference.
                auto job = std::make_unique<detail::Job>(std::move(forJob));
                running.push_back({pick, std::move(job)});
            }
        } catch (const std::bad_alloc&) {
            // Out of memory for this set: it fails, and the thread carries on with the rest.
            fail();
            lock.lock();
            continue;
        }

        const auto found
            = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.set == pick; });
        detail::Job& job = *found->job;
        const bool ok = job.step([&](int, const float* in, float* out) {
            // The address of the cancel flag goes along so that the transform can look at it
            // during the run.
            const bool ran = transform->run(*model, in, out, &pick->cancelled);
            if (ran) {
                succeeded = true;
                phase_.store(2, std::memory_order_release);
            }
            return ran;
        });
        const bool cancelled = pick->cancelled.load(std::memory_order_acquire);
        // An unfinished set keeps both its queue entry and its job, so it resumes with the same
        // job when it is next picked.
        if (ok && !job.done() && !cancelled) {
            lock.lock();
            continue;
        }
        // A step that stops because of cancellation is not recorded as a failure.
        if (!ok && !cancelled)
            pick->failed.store(true, std::memory_order_release);
        remove(pick);
        lock.lock();
    }
    lock.unlock();
    // Jobs, transform and model are destroyed on the thread that made them, without the lock. Sets
    // still queued are released later, with the worker's members.
    running.clear();
    transform.reset();
    model.reset();
}

} // namespace jorv::stems
