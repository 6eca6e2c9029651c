#include "services/ai/Keychain.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "platform/SecretService.h"
#include "services/ai/AiConfig.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace jorv::ui {

namespace keychain {

namespace {

namespace secrets = jorv::platform::secrets;

bool keychainSwitchedOff()
{
    return std::getenv("JORV_NO_KEYCHAIN") != nullptr;
}

std::string keychainLabelFor(const juce::String& account)
{
    juce::String name = account;
    if (const auto p = providerFromWord(account))
        name = providerName(*p);
    return (juce::String(kProductName) + ": " + name + " API key").toStdString();
}

} // namespace

Where where()
{
    if (keychainSwitchedOff())
        return Where::off;
    return secrets::probe(kCallTimeoutMs) == secrets::Result::ok ? Where::service : Where::none;
}

juce::String notice()
{
    switch (where()) {
    case Where::service:
        return {};
    case Where::off:
        return kOffNotice;
    case Where::none:
        return kNoneNotice;
    }
    return kNoneNotice;
}

Stored put(const juce::String& account, const juce::String& secret)
{
    if (keychainSwitchedOff())
        return Stored::off;
    const std::string service = kKeyService;
    secrets::Result r;
    if (secret.isEmpty()) {
        r = secrets::clear(service, account.toStdString(), kCallTimeoutMs);
        if (r == secrets::Result::notFound)
            r = secrets::Result::ok;
    } else {
        r = secrets::store(
            service, account.toStdString(), keychainLabelFor(account), secret.toStdString(), kCallTimeoutMs);
    }
    if (r != secrets::Result::ok) {
        diag::log("keychain: " + account + ": not stored (" + secrets::describe(r) + ")");
        return Stored::refused;
    }
    return Stored::confirmed;
}

bool store(const juce::String& account, const juce::String& secret)
{
    return put(account, secret) != Stored::refused;
}

juce::String load(const juce::String& account)
{
    if (keychainSwitchedOff())
        return {};
    const auto found = secrets::lookup(kKeyService, account.toStdString(), kCallTimeoutMs);
    if (found.result != secrets::Result::ok) {
        if (found.result != secrets::Result::notFound)
            diag::log("keychain: " + account + ": not read (" + secrets::describe(found.result) + ")");
        return {};
    }
    return fromUtf8(found.secret);
}

} // namespace keychain

namespace localauth {

namespace {

// The one owner check of the process: its thread is joined before the next starts and when
// the process ends (a wait still open is then abandoned, which cancels the keyring's call).
class OwnerCheck {
public:
    ~OwnerCheck()
    {
        abandon.store(true);
        std::lock_guard<std::mutex> lock(mutex);
        if (worker.joinable())
            worker.join();
    }

    bool start(std::function<void(bool)> done)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (running.load())
            return false;
        if (worker.joinable())
            worker.join();
        running.store(true);
        worker = std::thread([this, done = std::move(done)]() mutable {
            // With the keychain switched off for a test run no key is stored anywhere: there
            // is nothing for the keyring to guard, and the page says keys are kept for this
            // run only.
            bool ok = true;
            if (std::getenv("JORV_NO_KEYCHAIN") == nullptr)
                ok = platform::secrets::unlockDefault(kUnlockTimeoutMs, &abandon) == platform::secrets::Result::ok;
            running.store(false);
            juce::MessageManager::callAsync([done = std::move(done), ok] { done(ok); });
        });
        return true;
    }

private:
    std::mutex mutex;
    std::thread worker;
    std::atomic<bool> running {false};
    std::atomic<bool> abandon {false};
};

OwnerCheck& ownerCheck()
{
    static OwnerCheck check;
    return check;
}

} // namespace

void authenticate(const juce::String& reason, std::function<void(bool)> done)
{
    juce::ignoreUnused(reason); // the keyring's own prompt says what it unlocks
    auto answer = std::move(done);
    if (!ownerCheck().start(answer))
        juce::MessageManager::callAsync([answer] { answer(false); });
}

} // namespace localauth

} // namespace jorv::ui
