// The chat client: the one way the program asks a chat model anything.
//
// aiChatEx is a blocking call made on the caller's worker thread. It sends a system prompt
// and a user prompt to the chosen provider with the user's API key and gives back either the
// reply text or one failure text ready to be shown, with a CallOutcome that tells the caller
// what kind of failure it was (so the caller can decide whether to wait and try again). It
// retries nothing itself beyond one resend without the low-thinking field when the service
// refuses that field. A CancelToken lets another thread end the calls that wait on it.
//
// Safety: requests go only to the providers' https origins (a loopback-only override exists
// for tests: services/ai/ChatWire.h), follow no redirects (a 3xx is a status failure), carry a model
// id in a URL path only when it is made of [A-Za-z0-9._:-]; replies are read up to 8 MiB
// within an overall deadline and parsed by the reader for outside text. No key is ever
// written to the log, the exchange dump or an error text; control characters in shown texts
// and log lines become spaces.
//
// A call leaves at most two lines in the diagnostics log (none when no key is set), and with
// JORV_AI_DUMP naming a file every exchange is appended to it (the file made 0600 first).
#pragma once

#include "services/ai/AiConfig.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace jorv::ui {

// What a chat call came to. Every field is zero or false on entry and rewritten on every path.
struct CallOutcome {
    int32_t status = 0; // status of the answer to the last request sent; 0 when none arrived
    int32_t retryAfterMs = 0; // "Retry-After" in whole seconds times 1000; 0 when absent or a date
    double elapsedMs = 0.0; // from the start of the call to the end of the last request (or reading)
    int32_t replyChars = 0; // characters of the reply handed back; 0 unless the call succeeded
    bool cancelled = false; // ended because its token was cancelled
    bool badKey = false; // the key was refused, by the check before sending or by the service
    bool noCredit = false; // the answer says the account has no credit or quota left
    bool tooSlow = false; // nothing came back before the request's deadline
};

// Belongs to the caller; shared by the calls it is passed to. cancel() may come from any
// thread: it ends every call now waiting on the token at once and makes every later call
// given it fail before sending, until the owner re-arms it while none of its calls runs.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel();
    bool isCancelled() const { return cancelled.load(); }
    // Lowers the flag and forgets the streams; only while none of the owner's calls runs.
    void rearm();
    // Waits up to `ms` milliseconds, waking at once when the token is cancelled (for the
    // callers' waits between attempts). True when the token is cancelled.
    bool waitFor(int ms);

    // The stream of a call now waiting on this token; asked to cancel at once when the token
    // already is. detach() removes it before the stream is destroyed.
    void attach(juce::WebInputStream* stream);
    void detach(juce::WebInputStream* stream);

private:
    std::atomic<bool> cancelled {false};
    juce::CriticalSection lock;
    juce::Array<juce::WebInputStream*> streams;
    juce::WaitableEvent woken {true};
};

// Asks `provider` for a reply. True: `reply` holds the reply text (`error` untouched except
// that a resend without the low-thinking field empties it). False: `error` holds one
// failure text, beginning with the provider's display name, and `reply` keeps what it held.
// An empty `model` sends the provider's default tagger model. `token` may be null.
bool aiChatEx(Provider provider, const juce::String& key, const juce::String& model, const juce::String& system,
    const juce::String& user, juce::String& reply, juce::String& error, CallOutcome& outcome,
    CancelToken* token = nullptr);

// Limits of one request. The defaults are the program's; tests shorten them.
struct ChatLimits {
    int timeoutMs = 240000; // connection time-out and the overall deadline of one request
    int64_t maxReplyBytes = 8 * 1024 * 1024; // larger answers are refused unread
};
ChatLimits chatLimits();
void setChatLimitsForTests(const ChatLimits& limits);

// `text` with every control character (below U+0020, U+007F to U+009F, line and paragraph
// separators) replaced by a space, for log lines and texts shown to the user.
juce::String withoutControls(const juce::String& text);

} // namespace jorv::ui
