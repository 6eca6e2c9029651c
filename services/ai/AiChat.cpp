/*
 * Sends one system and user text to a provider's chat service and hands back the answer's text, or
 * an error worded for the user plus a CallOutcome the caller can act on. aiChatEx checks the key
 * and model, has the request built, posts it through chatPost, repeats it once if the low-thinking
 * field was refused, then masks the key, fills the outcome and unpacks the reply. A CancelToken
 * shared with another thread can break off a call by cancelling the streams attached to it. The
 * time-out and size limit are process-wide atomics that each post loads at its start.
 */
#include "services/ai/AiChat.h"

#include "app/Deadline.h"
#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "services/ai/ChatWire.h"
#include "services/ai/PrivateFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace jorv::ui {

namespace {

// Atomic because a call may read the limits on one thread while setChatLimitsForTests stores new
// ones on another.
std::atomic<int> gChatTimeoutMs {ChatLimits {}.timeoutMs};
std::atomic<int64_t> gChatMaxReplyBytes {ChatLimits {}.maxReplyBytes};

using ChatHeaders = std::vector<std::pair<juce::String, juce::String>>;

juce::String chatNameOf(Provider provider)
{
    return providerName(provider);
}

// The cast drops the fraction rather than rounding it: 1234.9 becomes "1234".
juce::String chatWholeMs(double ms)
{
    return juce::String(static_cast<juce::int64>(ms));
}

// Milliseconds below the time-out from which a request that got no answer counts as one the
// service kept waiting (rather than one that never connected).
int chatSlowThresholdMs(int timeoutMs)
{
    // With a time-out of 60000 ms the threshold is 58000. A time-out of 2000 ms or less gives 0,
    // so every request without an answer then counts as kept waiting.
    return std::max(0, timeoutMs - 2000);
}

// Seconds in a Retry-After header as milliseconds, held at the int range; 0 for a date or
// anything else that is not a plain number of seconds.
int32_t chatRetryAfterMs(const juce::String& value)
{
    const juce::String v = value.trim();
    // Digits only, so a sign, a fraction such as "1.5" and an HTTP date all end here as 0.
    if (v.isEmpty() || !v.containsOnly("0123456789"))
        return 0;
    const std::string digits = v.toStdString();
    uint64_t seconds = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    // A number too long for 64 bits leaves seconds at 0, so the error code has to be tested as
    // well. The division keeps the product below in range: 2147483 s gives 2147483000 ms, which
    // fits, while 2147484 s would pass the int limit and is held at it.
    if (res.ec == std::errc::result_out_of_range || seconds > kMax / 1000)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds * 1000);
}

// The advice for a failed status, "" when none (first matching row wins).
juce::String chatAdviceFor(Provider provider, int status, const juce::String& lowerBody)
{
    // The body must arrive in lower case, as the phrases below are matched by case. The order
    // carries meaning: rows that recognise a phrase stand before the broader status rows that
    // would otherwise claim the same answer.
    const juce::String name = chatNameOf(provider);
    if (lowerBody.contains("must be verified"))
        return name
            + " will not allow this model until the account has shown a photo ID. Either pick a model marked \"no ID "
              "check\" with PICK beside the model field, or verify the account at "
            + chat::kOpenAiPlatform + " under Settings > Organization > General.";
    if (status == 404 || lowerBody.contains("model_not_found") || lowerBody.contains("is not found"))
        return name
            + juce::String::fromUTF8(" does not know that model name. Press PICK beside the model field and choose one "
                                     "from the list rather than typing it \u2014 the name has to be the exact API id "
                                     "(\"gpt-4.1-mini\"), not the brand (\"ChatGPT\").");
    if (status == 401 || lowerBody.contains("api_key_invalid") || lowerBody.contains("api key not valid"))
        return name
            + juce::String::fromUTF8(
                " does not know this API key. Make a new one with GET A KEY and paste it the moment it appears \u2014 "
                "the key page shows the whole key only once, and the shortened copy in its list afterwards will not "
                "work. A ")
            + name + " key starts \"" + juce::String::fromUTF8(keyHint(provider)) + "\".";
    if (status == 403)
        return name
            + juce::String::fromUTF8(" knows this key but will not let it do this \u2014 usually a key made with "
                                     "restricted permissions, or a project that has not been given this model. Make a "
                                     "new key with GET A KEY and leave its permissions on \"All\".");
    // Has to stay above the 429 row: a 429 whose body says insufficient_quota is about money, and
    // waiting a moment would not help.
    if (lowerBody.contains("insufficient_quota") || lowerBody.contains("credit balance"))
        return name
            + " says the account has no credit left. Top it up on the service's own billing page; this app never "
              "bills for a model call.";
    if (status == 429)
        return name
            + juce::String::fromUTF8(
                " is rate-limiting this key \u2014 too many calls just now. Wait a moment and press CREATE again.");
    if (status >= 500)
        return name + " had a problem at their end, not here. Worth pressing CREATE again in a minute.";
    return {};
}

juce::String chatNotAnsweredText(Provider provider, double e, int timeoutMs)
{
    const juce::String name = chatNameOf(provider);
    // Time alone tells the two cases apart. With a time-out of 60000 ms, a failure after 5000 ms
    // reads as no connection and one after 58000 ms as no answer within 60 s.
    if (e < chatSlowThresholdMs(timeoutMs))
        return name + ": could not connect after " + chatWholeMs(e)
            + " ms (no network, the name did not resolve, or the connection was refused).";
    return name + ": did not answer within " + juce::String(timeoutMs / 1000)
        + juce::String::fromUTF8(" s. The request reached the service and nothing came back in time \u2014 a model "
                                 "that thinks before it writes can do this on a big batch. The batch is tried once "
                                 "more and then skipped.");
}

// One request and its answer.
bool chatPost(const juce::String& url, const ChatHeaders& headers, const juce::String& body, Provider provider,
    juce::String& reply, juce::String& error, int& status, int& retryAfterMs, CancelToken* token, bool& cancelled)
{
    // Returns true only for a complete reply with a 2xx status. On any other HTTP status the body
    // still stays in reply, because aiChatEx reads it to find out what was refused; status 0 means
    // no complete answer came.
    const juce::String name = chatNameOf(provider);
    juce::String headerText = "Content-Type: application/json";
    for (const auto& [n, v] : headers)
        headerText << "\r\n" << n << ": " << v;
    // curl would otherwise hold a larger body back for a "100 Continue" first.
    headerText << "\r\nExpect:";
    status = 0;
    retryAfterMs = 0;
    cancelled = false;
    const double t1 = juce::Time::getMillisecondCounterHiRes();
    // Both limits are loaded once, so a change made during the request cannot give its checks
    // different values.
    const int timeoutMs = gChatTimeoutMs.load();
    const int64_t maxBytes = gChatMaxReplyBytes.load();

    // Checked before the stream exists, so neither the key nor the body goes out to an address
    // that is turned down.
    if (!chat::mayCarryKey(url)) {
        error = name + ": the service address is not an https address, so the key was not sent.";
        return false;
    }
    juce::WebInputStream stream(juce::URL(url).withPOSTData(body), true);
    // No redirect is followed, so the key in the headers is not carried on to another address; a
    // 3xx answer ends below as a failed status.
    stream.withExtraHeaders(headerText).withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);

    if (token != nullptr) {
        // A cancel that falls between this check and attach is not lost, as attach looks at the
        // flag again and cancels the stream itself.
        if (token->isCancelled()) {
            cancelled = true;
            error = name + ": cancelled before the call was made.";
            return false;
        }
        token->attach(&stream);
    }

    bool answered = false;
    bool complete = false;
    bool tooBig = false;
    bool deadlineHit = false;
    juce::MemoryBlock data;
    {
        // Limits the whole exchange and not just the connecting: a service that sends its reply in
        // drips is cut off too. Declared after the stream its callback refers to, and gone at the
        // end of this block, before the stream is.
        Deadline deadline(timeoutMs, [&stream] { stream.cancel(); });
        if (stream.connect(nullptr) && stream.getStatusCode() > 0) {
            answered = true;
            status = stream.getStatusCode();
            const auto responseHeaders = stream.getResponseHeaders();
            for (const auto& headerName : responseHeaders.getAllKeys())
                if (headerName.trim().equalsIgnoreCase("Retry-After")) {
                    retryAfterMs = chatRetryAfterMs(responseHeaders[headerName]);
                    break;
                }
            // The length is -1 when the service announces none, which passes this test; the loop
            // below then counts the bytes itself.
            const juce::int64 announced = stream.getTotalLength();
            if (announced > maxBytes) {
                tooBig = true;
            } else {
                char buffer[16384];
                for (;;) {
                    const int n = stream.read(buffer, static_cast<int>(sizeof(buffer)));
                    if (n <= 0)
                        break;
                    // Tested before the append, so the collected data never grows past maxBytes. A
                    // reply of exactly maxBytes is still accepted.
                    if (static_cast<int64_t>(data.getSize()) + n > maxBytes) {
                        tooBig = true;
                        break;
                    }
                    data.append(buffer, static_cast<size_t>(n));
                }
                // read ends with 0 or less both at the end of the reply and on a broken
                // connection; isError separates the two, so a reply cut short is not taken for a
                // whole one.
                complete = !tooBig && !stream.isError();
            }
        }
        deadlineHit = deadline.hasExpired();
    }
    if (token != nullptr) {
        // The token keeps a bare pointer to this local stream, so it must be taken out before any
        // return below.
        token->detach(&stream);
        // A cancel wins over whatever arrived, even a complete reply.
        if (token->isCancelled()) {
            cancelled = true;
            error = name + ": cancelled while waiting for the reply.";
            return false;
        }
    }
    // The answer's bytes become text once, here, before anything reads, cuts or compares them.
    reply = fromUtf8(std::string_view(static_cast<const char*>(data.getData()), data.getSize()));
    const double e = juce::Time::getMillisecondCounterHiRes() - t1;
    // Too large a reply is left out here because it did get an answer and has its own error
    // further down.
    if (!answered || (!complete && !tooBig)) {
        // Headers came, the deadline did not pass and time was left, so the connection was lost
        // midway. The status goes back to 0, or a 200 whose body is missing its end would look
        // like an answered call.
        if (answered && !deadlineHit && e < chatSlowThresholdMs(timeoutMs)) {
            status = 0;
            error = name + ": the reply broke off before it was complete (" + juce::String((juce::int64)data.getSize())
                + " bytes arrived).";
            return false;
        }
        status = 0;
        retryAfterMs = 0;
        // When the deadline has passed, the time is raised to at least the time-out, so the text
        // is the one for a service that did not answer and not the one for a failed connection.
        error = chatNotAnsweredText(provider, deadlineHit ? std::max<double>(e, timeoutMs) : e, timeoutMs);
        return false;
    }
    if (tooBig) {
        error
            = name + ": the reply was larger than " + juce::String(maxBytes / (1024 * 1024)) + " MiB and was not read.";
        // The status is kept, since the service did answer, but the part already read is dropped
        // so that nobody parses half a reply.
        reply.clear();
        return false;
    }
    if (status >= 200 && status <= 299)
        return true;
    // The quoted part of the body is cut to 400 characters and its line breaks become spaces,
    // which keeps this a single line under the advice.
    const juce::String line = name + ": HTTP " + juce::String(status) + juce::String::fromUTF8(" \u2014 ")
        + withoutControls(reply.substring(0, 400));
    const juce::String advice = chatAdviceFor(provider, status, reply.toLowerCase());
    error = advice.isNotEmpty() ? advice + "\n\n" + line : line;
    return false;
}

juce::CriticalSection& chatDumpLock()
{
    // Made on first use, which the language guarantees happens once even with several threads
    // arriving together.
    static juce::CriticalSection lock;
    return lock;
}

void chatDumpExchange(
    const char* label, const juce::String& system, const juce::String& user, const juce::String& reply)
{
    // Writes nothing unless the environment variable JORV_AI_DUMP holds an absolute path.
    const char* target = std::getenv("JORV_AI_DUMP");
    if (target == nullptr || *target == '\0')
        return;
    const auto path = pathFromUtf8(target);
    if (!path || !juce::File::isAbsolutePath(*path))
        return;
    // Held until the append is done, so exchanges that finish together on different threads are
    // not mixed in the file.
    const juce::ScopedLock lock(chatDumpLock());
    juce::String text;
    text << "\n===== " << label << " =====\n--- SYSTEM ---\n"
         << system << "\n--- USER ---\n"
         << user << "\n--- REPLY ---\n"
         << reply << "\n";
    // Everything is brought to a bare line feed first and only then to CR LF. Replacing line feeds
    // directly would turn an existing CR LF into CR CR LF.
    text = text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n");
    appendPrivate(juce::File(*path), text);
}

// Whatever the key is, it never leaves in a text: an answer that repeats it has it masked.
juce::String chatMasked(const juce::String& text, const juce::String& key)
{
    if (key.length() < 8 || !text.contains(key))
        return text;
    return text.replace(key, "[API key]");
}

void chatLogLine(const juce::String& line)
{
    diag::log(withoutControls(line));
}

} // namespace

juce::String withoutControls(const juce::String& text)
{
    // Each control character, including DEL, the C1 range and the Unicode line and paragraph
    // separators, becomes one space, so the character count stays the same: "a", CR, LF, "b" gives
    // "a", two spaces, "b".
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
        out += control ? juce::juce_wchar(' ') : c;
    }
    return out;
}

ChatLimits chatLimits()
{
    return ChatLimits {gChatTimeoutMs.load(), gChatMaxReplyBytes.load()};
}

void setChatLimitsForTests(const ChatLimits& limits)
{
    // A post already running keeps the limits it loaded; the next one sees these.
    gChatTimeoutMs.store(limits.timeoutMs);
    gChatMaxReplyBytes.store(limits.maxReplyBytes);
}

// ---- the token ----------------------------------------------------------------------------

void CancelToken::cancel()
{
    // The flag is set before the lock is taken. A stream attached earlier is then found by the
    // loop, and one attached later sees the flag in attach, so none slips between.
    cancelled.exchange(true);
    {
        const juce::ScopedLock sl(lock);
        for (auto* s : streams)
            s->cancel();
    }
    // Ends a waitFor that is sleeping on another thread.
    woken.signal();
}

void CancelToken::rearm()
{
    // For use between calls only: a stream still running would be forgotten here, and a later
    // cancel would no longer reach it.
    const juce::ScopedLock sl(lock);
    streams.clear();
    cancelled.store(false);
    woken.reset();
}

bool CancelToken::waitFor(int ms)
{
    if (cancelled.load())
        return true;
    // The answer comes from the flag and not from how the wait ended: true means cancelled, false
    // that the wait is over without a cancel.
    woken.wait(static_cast<double>(ms));
    return cancelled.load();
}

void CancelToken::attach(juce::WebInputStream* stream)
{
    // The stream must stay alive until detach, as cancel calls it through this list under the same
    // lock. That lock also makes detach wait until a cancel in progress has finished with the
    // stream.
    const juce::ScopedLock sl(lock);
    streams.add(stream);
    if (cancelled.load())
        stream->cancel();
}

void CancelToken::detach(juce::WebInputStream* stream)
{
    const juce::ScopedLock sl(lock);
    streams.removeAllInstancesOf(stream);
}

// ---- the call -------------------------------------------------------------------------------

bool aiChatEx(Provider provider, const juce::String& key, const juce::String& model, const juce::String& system,
    const juce::String& user, juce::String& reply, juce::String& error, CallOutcome& outcome, CancelToken* token)
{
    // Cleared first, so an early return leaves nothing from a previous call in the outcome. A
    // missing key is reported by the error text alone, while a key that fails keyProblem also sets
    // badKey; neither gets as far as the network.
    outcome = CallOutcome {};
    const juce::String name = chatNameOf(provider);
    const juce::String k = cleanKey(key);
    if (k.isEmpty()) {
        error = "No " + name + " API key set.";
        return false;
    }
    const juce::String problem = keyProblem(provider, k);
    if (problem.isNotEmpty()) {
        error = problem;
        outcome.badKey = true;
        chatLogLine(name + juce::String::fromUTF8(": not sent \u2014 ") + problem);
        return false;
    }
    juce::String m = model.trim();
    if (m.isEmpty())
        m = defaultModel(provider, Job::tagger);
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    // Counts from before the first post, so the times logged and returned include a second one.
    auto sinceStart = [t0] { return juce::Time::getMillisecondCounterHiRes() - t0; };
    bool low = chat::lowThinkingFor(provider, m);
    chat::Request request = chat::build(provider, k, m, system, user, low);
    // An empty address is how the builder reports a model name it will not put into a request.
    if (request.url.isEmpty()) {
        error = name + ": the model name \"" + withoutControls(m.substring(0, 100))
            + "\" cannot be sent: a model name is made of letters, digits and . _ : - only.";
        chatLogLine(name + juce::String::fromUTF8(": not sent \u2014 ") + error);
        return false;
    }
    juce::String raw;
    int status = 0;
    int retryAfterMs = 0;
    bool cancelled = false;
    bool ok = chatPost(
        request.url, request.headers, request.body, provider, raw, error, status, retryAfterMs, token, cancelled);
    // Sent again once at most, and only when a 400 body names the thinking field. Other 400s, such
    // as one for an invalid key, would fail the same way again.
    if (!ok && !cancelled && low && status == 400) {
        const juce::String lower = raw.toLowerCase();
        if (lower.contains("reasoning_effort") || lower.contains("thinking_level") || lower.contains("thinkinglevel")
            || lower.contains("thinkingconfig") || lower.contains("thinking")) {
            chatLogLine(name + " " + m + ": refused the low-thinking field after " + chatWholeMs(sinceStart())
                + juce::String::fromUTF8(" ms \u2014 sent again without it"));
            // Also keeps the success line at the end from saying "low thinking" for a reply that
            // was made without it.
            low = false;
            request = chat::build(provider, k, m, system, user, false);
            error = {};
            raw = {};
            ok = chatPost(request.url, request.headers, request.body, provider, raw, error, status, retryAfterMs, token,
                cancelled);
        }
    }
    // Masked before anything below logs, dumps, parses or returns these texts, so a service that
    // repeats the key in its answer does not spread it.
    raw = chatMasked(raw, k);
    error = chatMasked(error, k);
    outcome.status = status;
    outcome.retryAfterMs = retryAfterMs;
    outcome.cancelled = cancelled;
    const juce::String lower = raw.toLowerCase();
    // An invalid key may come back as a plain 400, so the body is consulted as well as the 401.
    outcome.badKey = status == 401 || (status == 400 && lower.contains("api_key_invalid"));
    outcome.noCredit = lower.contains("insufficient_quota") || lower.contains("credit balance");
    const double e = sinceStart();
    // chatPost sets the status to 0 when no complete answer came, so a slow answer that ended in
    // an HTTP error does not count as too slow.
    outcome.tooSlow = status == 0 && !ok && !cancelled && e >= chatSlowThresholdMs(gChatTimeoutMs.load());
    outcome.elapsedMs = e;
    const char* label = providerName(provider);
    // Returns before the dump, so a cancelled call leaves only a log line.
    if (cancelled) {
        chatLogLine(name + " " + m + ": cancelled after " + chatWholeMs(sinceStart()) + " ms");
        return false;
    }
    if (!ok) {
        chatDumpExchange(label, system, user, "HTTP FAILED: " + error);
        chatLogLine(name + " " + m + ": failed after " + chatWholeMs(sinceStart())
            + juce::String::fromUTF8(" ms \u2014 ") + error.substring(0, 300));
        return false;
    }
    // A 2xx answer can still fail here when its JSON holds no text at the path the request was
    // built with; outcome.status then keeps the 2xx although the call returns false.
    const auto text = chat::readReply(raw, request.replyPath);
    if (!text) {
        error = name + juce::String::fromUTF8(": the reply was not in the shape this build expects \u2014 ")
            + withoutControls(raw.substring(0, 300));
        chatDumpExchange(label, system, user, "UNREADABLE ENVELOPE: " + raw);
        chatLogLine(name + " " + m + ": unreadable envelope after " + chatWholeMs(sinceStart())
            + juce::String::fromUTF8(" ms \u2014 ") + raw.substring(0, 200));
        return false;
    }
    reply = *text;
    outcome.replyChars = static_cast<int32_t>(std::min<int>(reply.length(), std::numeric_limits<int32_t>::max()));
    // Taken again so that it also covers unpacking the reply.
    outcome.elapsedMs = sinceStart();
    chatDumpExchange(label, system, user, reply);
    chatLogLine(name + " " + m + ": ok, " + juce::String(outcome.replyChars) + " chars in " + chatWholeMs(sinceStart())
        + " ms" + (low ? " (low thinking)" : ""));
    return true;
}

} // namespace jorv::ui
