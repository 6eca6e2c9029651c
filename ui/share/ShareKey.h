// The user's share-service credential, read from the desktop's keyring (the Secret Service
// item {service "Jorv Studio share", account "default"}) on a thread of its own, so the
// message thread never waits on the keyring. A missing keyring, a missing item and a locked
// keyring each give their own sentence. The credential is handed on and never logged, shown
// or written anywhere.
#pragma once

#include "platform/SecretService.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace jorv::ui {

inline constexpr const char* kShareKeyService = "Jorv Studio share";
inline constexpr const char* kShareKeyAccount = "default";

struct ShareKeyAnswer {
    std::string key; // empty when refused
    juce::String refusal; // the sentence the sheet shows; empty when the key was read
    juce::String logWords; // why, for the log ("no item", "locked", ...)
    bool ok() const { return refusal.isEmpty(); }
};

// The refusal for a keyring answer other than ok: which of no keyring, no item, or a locked
// (or silent) keyring it was.
ShareKeyAnswer shareKeyRefusal(platform::secrets::Result result);

// Reads the credential, waiting up to `timeoutMs` (blocking: call it off the message thread).
ShareKeyAnswer readShareKey(int timeoutMs);

// Tests answer in place of the keyring while set; set it back to empty when done.
void setShareKeySourceForTests(std::function<ShareKeyAnswer()> source);

// One read at a time on a thread of its own; the answer comes back on the message thread and
// is dropped once the reader is gone. The destructor joins the thread (the keyring call ends
// within its time-out; it is never killed).
class ShareKeyReader {
public:
    ShareKeyReader();
    ~ShareKeyReader();

    // False while a read is under way (nothing is started).
    bool start(std::function<void(const ShareKeyAnswer&)> done);
    bool busy() const { return running->load(); }

private:
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<std::atomic<bool>> running;
    std::thread worker;
};

} // namespace jorv::ui
