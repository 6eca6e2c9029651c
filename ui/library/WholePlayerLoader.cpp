/*
 * Runs file decodes off the message thread and hands the results back to it. add pushes a job and
 * wakes loop, which calls decode once per wanted file and posts the result through callAsync. The
 * mutex covers the queue and the quitting flag, while the atomic stopping flag reaches into a
 * running decode. The shared alive flag outlives the object, so a result still in the message
 * queue can tell that its owner is gone.
 */
#include "ui/library/WholePlayerLoader.h"

#include "services/project/FileKinds.h"

#include <juce_events/juce_events.h>

#include <new>

namespace jorv::ui {

WholePlayerLoader::WholePlayerLoader(Landing landing, Decoder decode)
    : onLoaded(std::move(landing))
    , decoder(decode ? std::move(decode) : Decoder([](const juce::File& f, const DecodeLimits& l, juce::String* why) {
        return loadSampleHead(f, l, why);
    }))
{
}

WholePlayerLoader::~WholePlayerLoader()
{
    alive->store(false);
    stopping.store(true);
    {
        // quitting changes under the lock, so the worker cannot test it, miss the notify and then
        // sleep on while join waits for it.
        const std::lock_guard<std::mutex> hold(lock);
        quitting = true;
        jobs.clear();
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void WholePlayerLoader::add(Job job)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (quitting)
            return;
        jobs.push_back(std::move(job));
        if (!thread.joinable())
            thread = std::thread([this] { loop(); });
    }
    wake.notify_all();
}

std::shared_ptr<const SampleData> WholePlayerLoader::decode(const std::string& path)
{
    if (path.empty() || stopping.load())
        return nullptr;
    const auto file = outsideFile(path);
    if (!file || !file->existsAsFile())
        return nullptr;
    started.fetch_add(1);
    DecodeLimits limits;
    limits.maxSeconds = kMostSeconds;
    limits.stop = [this] { return stopping.load(); };
    try {
        return decoder(*file, limits, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void WholePlayerLoader::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return quitting || !jobs.empty(); });
            if (quitting)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        Result result;
        result.id = job.id;
        if (job.wantSample)
            result.sample = decode(job.samplePath);
        if (job.wantKit) {
            // Catches a failed allocation of the set itself; decode turns one inside a file into a
            // null pad, and the other pads still load.
            try {
                auto set = std::make_shared<KitSet>();
                for (std::size_t k = 0; k < set->pads.size(); ++k)
                    set->pads[k] = decode(job.padPaths[k]);
                result.kit = std::move(set);
            } catch (const std::bad_alloc&) {
                result.kit.reset();
            }
        }
        if (stopping.load() || !alive->load())
            return; // released here, on the worker
        // The lambda holds copies of alive and onLoaded, not this, because it may run after the
        // loader is destroyed.
        juce::MessageManager::callAsync([alive = alive, landing = onLoaded, result = std::move(result)]() mutable {
            if (!alive->load() || !landing)
                return;
            landing(std::move(result));
        });
    }
}

} // namespace jorv::ui
