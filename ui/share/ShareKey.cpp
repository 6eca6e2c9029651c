/*
 * Fetches the share credential and turns each failure of the lookup into an answer with a sentence
 * for the user and a few words for the log. A read uses the source set by a test when there is
 * one, else asks the keyring, and blocks its caller either way. The reader class runs that read on
 * a worker thread and queues the answer to the message thread. Two shared flags outlive the
 * reader, so a closure still queued after its destruction can run without touching it.
 */
#include "ui/share/ShareKey.h"

#include "platform/SecretService.h"

#include <juce_events/juce_events.h>

namespace jorv::ui {

namespace {

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::function<ShareKeyAnswer()>& testSource()
{
    static std::function<ShareKeyAnswer()> source;
    return source;
}

ShareKeyAnswer refused(const char* sentence, const char* why)
{
    ShareKeyAnswer a;
    a.refusal = sentence;
    a.logWords = why;
    return a;
}

} // namespace

ShareKeyAnswer shareKeyRefusal(platform::secrets::Result result)
{
    namespace secrets = platform::secrets;
    switch (result) {
    case secrets::Result::notFound:
        return refused("No share key is stored in the keyring on this computer, so nothing was sent.", "no item");
    case secrets::Result::noService:
        return refused("There is no keyring (Secret Service) on this computer to hold the share key, so nothing "
                       "was sent.",
            "no secret service");
    // ok lands on the locked-keyring sentence too, so a caller must rule it out first, as
    // readShareKey does.
    case secrets::Result::ok:
    case secrets::Result::refused:
    case secrets::Result::timedOut:
        break;
    }
    return refused("The keyring is locked, so the share key could not be read and nothing was sent. Unlock it and "
                   "press SHARE again.",
        result == secrets::Result::timedOut ? "keyring did not answer" : "keyring locked");
}

ShareKeyAnswer readShareKey(int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> hold(sourceLock());
        // The source runs with the lock held, so it must not call setShareKeySourceForTests, which
        // takes the same non-recursive mutex.
        if (const auto& source = testSource())
            return source();
    }
    auto found = platform::secrets::lookup(kShareKeyService, kShareKeyAccount, timeoutMs);
    if (found.result != platform::secrets::Result::ok)
        return shareKeyRefusal(found.result);
    if (found.secret.empty())
        return refused("The keyring holds an empty share key, so nothing was sent.", "empty item");
    ShareKeyAnswer a;
    a.key = std::move(found.secret);
    return a;
}

void setShareKeySourceForTests(std::function<ShareKeyAnswer()> source)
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
    // Cleared before the join, because the worker may still queue its closure while this waits;
    // that closure then skips `done`.
    alive->store(false);
    if (worker.joinable())
        worker.join();
}

bool ShareKeyReader::start(std::function<void(const ShareKeyAnswer&)> done)
{
    if (running->load())
        return false;
    // A thread that has finished stays joinable, and assigning over a joinable std::thread
    // terminates the program.
    if (worker.joinable())
        worker.join();
    running->store(true);
    worker = std::thread([flag = alive, running = running, done = std::move(done)]() mutable {
        auto answer = std::make_shared<ShareKeyAnswer>(readShareKey(5000));
        juce::MessageManager::callAsync([flag, running, answer, done = std::move(done)] {
            running->store(false);
            if (flag->load())
                done(*answer);
        });
    });
    return true;
}

} // namespace jorv::ui
