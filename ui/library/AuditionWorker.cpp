/*
 * Decodes samples on one background thread and posts the outcome to the message thread. `request`
 * and `want` set the wanted generation; `loop` takes the job from the slot under the lock, then
 * decodes with the lock free, so neither call waits for a decode. A job's generation is compared
 * before and after its decode, and by the stop check handed to the decoder, and a stale job ends
 * without a landing.
 */
#include "ui/library/AuditionWorker.h"

#include <juce_events/juce_events.h>

#include <new>

namespace jorv::ui {

AuditionWorker::AuditionWorker(Landing landing, Decoder decode)
    : onLoaded(std::move(landing))
    , decoder(decode ? std::move(decode) : Decoder([](const juce::File& f, const DecodeLimits& l, juce::String* why) {
        return loadSampleHead(f, l, why);
    }))
{
}

AuditionWorker::~AuditionWorker()
{
    // The flag is shared with landings already queued: they can run after this object is gone, and
    // on finding it false they return at once.
    alive->store(false);
    {
        const std::lock_guard<std::mutex> hold(lock);
        quitting = true;
        waiting.reset();
    }
    wake.notify_all();
    // The decode in hand asks between chunks whether to go on: it ends within one chunk.
    if (thread.joinable())
        thread.join();
}

void AuditionWorker::request(Request r)
{
    // Set before the lock is taken, so the decode in hand can see that it is stale at its next
    // stop check.
    wanted.store(r.generation);
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (quitting)
            return;
        waiting = std::move(r);
        if (!thread.joinable())
            thread = std::thread([this] { loop(); });
    }
    wake.notify_all();
}

void AuditionWorker::want(int generation)
{
    wanted.store(generation);
    const std::lock_guard<std::mutex> hold(lock);
    if (waiting && waiting->generation != generation)
        waiting.reset();
}

void AuditionWorker::loop()
{
    for (;;) {
        Request job;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return quitting || waiting.has_value(); });
            if (quitting)
                return;
            job = std::move(*waiting);
            waiting.reset();
        }
        if (job.generation != wanted.load())
            continue;
        started.fetch_add(1);
        DecodeLimits limits;
        limits.maxSeconds = kMostSeconds;
        limits.stop = [this, generation = job.generation] {
            if (wanted.load() != generation)
                return true;
            // Takes the same lock, so the decoder must run with it released, as the scope above
            // ensures.
            const std::lock_guard<std::mutex> hold(lock);
            return quitting;
        };
        std::shared_ptr<const SampleData> sample;
        juce::String why;
        try {
            sample = decoder(juce::File(job.path), limits, &why);
        } catch (const std::bad_alloc&) {
            sample.reset();
            why = "too long for the memory this machine has free";
        }
        if (job.generation != wanted.load() || !alive->load())
            continue; // stale: released here, on the worker
        if (sample == nullptr && why.isEmpty())
            why = "could not decode";
        juce::MessageManager::callAsync(
            [alive = alive, landing = onLoaded, job = std::move(job), sample = std::move(sample), why]() mutable {
                if (!alive->load() || !landing)
                    return;
                landing(job, std::move(sample), why);
            });
    }
}

} // namespace jorv::ui
