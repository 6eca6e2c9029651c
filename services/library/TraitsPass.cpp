/*
 * Turns the library's unmeasured rows into audio traits through two hand-overs between threads.
 * `start` copies paths out of the store on the message thread, `run` decodes and measures them on
 * the worker, and `post` sends the results back to be merged and saved. The path list is rebuilt
 * only while the worker is stopped, so the two threads need no lock.
 */
#include "services/library/TraitsPass.h"

#include "app/Diagnostics.h"
#include "jorv/library/TextLines.h"
#include "services/library/TagLibrary.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"

#include <juce_events/juce_events.h>

namespace jorv::ui {

TraitsPass::TraitsPass()
    : juce::Thread("jorv-traits-pass")
{
}

TraitsPass::~TraitsPass()
{
    *alive = false;
    signalThreadShouldExit();
    // The walk looks at its exit flag before every file and every decoded chunk, so it ends
    // within one chunk's read. It is waited for, never killed.
    if (!waitForThreadToExit(kStopMs)) {
        diag::log("traits pass: waiting for the file in hand before quitting");
        waitForThreadToExit(-1);
    }
}

bool TraitsPass::start(TagLibrary& lib, Progress progress)
{
    if (isThreadRunning())
        return false;
    paths.clear();
    for (const auto& row : lib.store.rows)
        if (!row.bright.known())
            paths.push_back(row.path);
    if (paths.empty())
        return false;
    // Set before the thread starts, because `post` copies both members on the worker.
    library = &lib;
    onProgress = std::move(progress);
    return startThread(juce::Thread::Priority::low);
}

void TraitsPass::run()
{
    const int total = static_cast<int>(paths.size());
    int processed = 0;
    std::vector<Measured> batch;
    batch.reserve(kBatch);
    DecodeLimits limits;
    limits.maxSeconds = kMeasuredSeconds;
    limits.stop = [this] { return threadShouldExit(); };
    for (const auto& path : paths) {
        if (threadShouldExit())
            return; // the batch in hand is dropped; nothing more is posted
        // Counted before the checks, so skipped and unreadable files move the progress on too and
        // a full pass ends at `total`.
        ++processed;
        if (path.empty() || !jorv::library::detail::isPathText(path))
            continue;
        const auto file = outsideFile(path);
        if (!file || !isRegularFile(*file))
            continue;
        auto sample = loadSampleHead(*file, limits);
        if (sample == nullptr)
            continue;
        const auto traits = jorv::library::measureTraits(*sample);
        sample.reset();
        // A negative value counts as no measurement; nothing is posted for the file, so its row
        // keeps the tags it had.
        if (traits.bright < 0.0f || traits.distorted < 0.0f)
            continue;
        batch.push_back({path, traits});
        if (static_cast<int>(batch.size()) >= kBatch)
            post(batch, processed, total, false);
    }
    if (threadShouldExit())
        return;
    // Posted even when the batch is empty, since this call carries `finished` to the listener.
    post(batch, processed, total, true);
}

void TraitsPass::post(std::vector<Measured>& batch, int processed, int total, bool finished)
{
    juce::MessageManager::callAsync(
        [alive = alive, lib = library, progress = onProgress, measured = std::move(batch), processed, total, finished] {
            if (!*alive)
                return;
            std::vector<jorv::library::SampleTags> changed;
            for (const auto& m : measured) {
                // Looked up again by path, since the row may have moved or gone while the batch
                // was queued.
                const auto* row = lib->store.find(m.path);
                if (row == nullptr)
                    continue;
                auto copy = *row;
                copy.bright.set(m.traits.bright, m.traits.confidence, jorv::library::Source::Audio);
                copy.distorted.set(m.traits.distorted, m.traits.confidence, jorv::library::Source::Audio);
                changed.push_back(std::move(copy));
            }
            if (!changed.empty()) {
                // Merged after the loop, because a merge may move the rows that `find` points
                // into.
                lib->store.merge(changed);
                lib->save();
            }
            if (finished)
                diag::log("traits pass: measured " + juce::String(processed) + " of " + juce::String(total));
            if (progress)
                progress(processed, total, finished);
        });
    // A moved-from vector has no promised content, so it is replaced before the worker fills it
    // again.
    batch = {};
    batch.reserve(kBatch);
}

} // namespace jorv::ui
