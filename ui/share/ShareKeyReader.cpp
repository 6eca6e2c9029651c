/*
 * Runs one blocking key read on a worker thread and delivers it through a closure on the message
 * thread, with shared flags standing in for the reader once it is gone. A test source, when set,
 * replaces the keyring read.
 */
#include "ui/share/ShareKeyReader.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace jorv::ui {

namespace {

constexpr int kKeyringMs = 5000;

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::function<ShareKey()>& testSource()
{
    static std::function<ShareKey()> source;
    return source;
}

ShareKey readKey()
{
    {
        const std::lock_guard<std::mutex> hold(sourceLock());
        if (const auto& source = testSource())
            return source();
    }
    return shareKey(kKeyringMs);
}

} // namespace

void ShareKeyReader::setSourceForTests(std::function<ShareKey()> source)
{
    const std::lock_guard<std::mutex> hold(sourceLock());
    testSource() = std::move(source);
}

ShareKeyReader::ShareKeyReader()
    : alive(std::make_shared<std::atomic<bool>>(true))
    , running(std::make_shared<std::atomic<bool>>(false))
{
}

ShareKeyReader::~ShareKeyReader()
{
    // The flag drops first, so an answer queued during the join is discarded when its closure
    // runs.
    alive->store(false);
    if (worker.joinable())
        worker.join();
}

bool ShareKeyReader::start(std::function<void(const ShareKey&)> done)
{
    if (running->load())
        return false;
    if (worker.joinable())
        worker.join();
    running->store(true);
    worker = std::thread([flag = alive, busy = running, done = std::move(done)]() mutable {
        auto answer = std::make_shared<ShareKey>(readKey());
        juce::MessageManager::callAsync([flag, busy, answer, done = std::move(done)] {
            // Cleared before `done` is called, so the callback may itself start the next read.
            busy->store(false);
            if (flag->load())
                done(*answer);
        });
    });
    return true;
}

} // namespace jorv::ui
