// The chat client driven through the loopback chat service (tests/support/FakeChatServer):
// each provider's request on the wire and its reply read back, every failure with its text,
// advice, outcome flags, log line and dump, the one resend without the low-thinking field,
// cancelling (before a call, and ten calls waiting on one token), and the hostile answers: a
// slow body and a silent service (the deadline), a body cut short, a redirect (never
// followed), a huge body (refused unread), a deeply nested one, an HTML page and an error
// body that is not UTF-8 (made text before it is cut for the failure text). A key never
// reaches the log, the dump or the settings file, even when the service repeats it.
#include "services/ai/AiChat.h"
#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "jorv/library/TextLines.h"
#include "services/ai/tests/AiTestSupport.h"
#include "tests/support/FakeChatServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using jorv::test::FakeChatServer;
using jorv::test::HttpReply;
using jorv::test::HttpRequest;
using jorv::test::Wire;
using jorv::ui::CallOutcome;
using jorv::ui::Provider;

constexpr const char* kOpenAiKey = "sk-proj-TESTKEY0123456789abcdef";
constexpr const char* kAnthropicKey = "sk-ant-TESTKEY0123456789abcdef";
constexpr const char* kGeminiKey = "AIzaTESTKEY0123456789abcdef";

const char* keyFor(Provider p)
{
    return p == Provider::openai ? kOpenAiKey : p == Provider::anthropic ? kAnthropicKey : kGeminiKey;
}

struct ScopedLimits {
    explicit ScopedLimits(jorv::ui::ChatLimits limits) { jorv::ui::setChatLimitsForTests(limits); }
    ~ScopedLimits() { jorv::ui::setChatLimitsForTests({}); }
};

struct AiChatTest : ::testing::Test {
    jorv::test::ScopedHome home;
    jorv::test::ScopedEnv noKeychain {"JORV_NO_KEYCHAIN", "1"};
    jorv::test::ScopedEnv noDump {"JORV_AI_DUMP", std::nullopt};
    FakeChatServer server;
    jorv::test::ScopedChatOrigins origins {server.origin()};

    struct Call {
        bool ok = false;
        juce::String reply = "untouched";
        juce::String error;
        CallOutcome outcome;
    };
    static Call call(Provider p, const juce::String& model = {}, jorv::ui::CancelToken* token = nullptr,
        const juce::String& key = {})
    {
        Call c;
        c.ok = jorv::ui::aiChatEx(p, key.isEmpty() ? juce::String(keyFor(p)) : key, model, "the system prompt",
            "the user prompt", c.reply, c.error, c.outcome, token);
        return c;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
};

TEST_F(AiChatTest, EachProvidersRequestGoesOutAndItsReplyComesBack)
{
    ASSERT_TRUE(server.ok());
    server.setHandler(
        FakeChatServer::answering([](const HttpRequest& r) { return "{\"for\":\"" + r.model() + "\"}"; }));
    struct Case {
        Provider provider;
        const char* model;
        const char* path;
        const char* keyHeader;
        const char* logLine;
    };
    for (const Case& c : {
             Case {Provider::openai, "", "/v1/chat/completions", "Authorization", "OpenAI gpt-4.1-mini"},
             Case {Provider::anthropic, " claude-opus-5 ", "/v1/messages", "x-api-key", "Claude claude-opus-5"},
             Case {Provider::gemini, "gemini-3.7-flash", "/v1beta/models/gemini-3.7-flash:generateContent",
                 "x-goog-api-key", "Gemini gemini-3.7-flash"},
         }) {
        server.clearRequests();
        const auto result = call(c.provider, c.model);
        ASSERT_TRUE(result.ok) << result.error;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, c.path);
        EXPECT_EQ(r.header("Content-Type").value_or(""), "application/json");
        EXPECT_TRUE(r.header(c.keyHeader).has_value());
        EXPECT_EQ(r.apiKey(), keyFor(c.provider));
        EXPECT_EQ(r.systemPrompt(), "the system prompt");
        EXPECT_EQ(r.userPrompt(), "the user prompt");
        EXPECT_EQ(result.reply, "{\"for\":\"" + juce::String(r.model()) + "\"}");
        EXPECT_EQ(result.outcome.status, 200);
        EXPECT_EQ(result.outcome.replyChars, result.reply.length());
        EXPECT_GT(result.outcome.elapsedMs, 0.0);
        const juce::String okLine
            = juce::String(c.logLine) + ": ok, " + juce::String(result.reply.length()) + " chars in ";
        EXPECT_TRUE(log().contains(okLine)) << okLine << "\n" << log();
    }
    EXPECT_TRUE(log()
                    .fromFirstOccurrenceOf("Gemini gemini-3.7-flash: ok", false, false)
                    .upToFirstOccurrenceOf("\n", false, false)
                    .endsWith(" ms (low thinking)"));
    server.clearRequests();
    EXPECT_TRUE(call(Provider::openai, "gpt-4.1").ok);
    EXPECT_EQ(server.requests()[0].model(), "gpt-4.1");
    EXPECT_FALSE(server.requests()[0].lowThinking());
}

TEST_F(AiChatTest, StatusFailuresGiveAdviceFlagsAndTheStatusLine)
{
    struct Case {
        Provider provider;
        HttpReply reply;
        const char* adviceStart; // "" for none
        bool badKey;
        bool noCredit;
        int retryAfterMs;
    };
    const Case cases[] = {
        {Provider::openai, FakeChatServer::error(Wire::openai, 401, "Incorrect API key provided", "invalid_api_key"),
            "OpenAI does not know this API key.", true, false, 0},
        {Provider::gemini, FakeChatServer::error(Wire::gemini, 400, "API key not valid.", "API_KEY_INVALID"),
            "Gemini does not know this API key.", true, false, 0},
        {Provider::anthropic, FakeChatServer::error(Wire::anthropic, 403, "forbidden", "permission_error"),
            "Claude knows this key but will not let it do this", false, false, 0},
        {Provider::openai, FakeChatServer::error(Wire::openai, 404, "The model does not exist", "model_not_found"),
            "OpenAI does not know that model name.", false, false, 0},
        {Provider::openai, FakeChatServer::error(Wire::openai, 429, "You exceeded your quota", "insufficient_quota"),
            "OpenAI says the account has no credit left.", false, true, 0},
        {Provider::anthropic, FakeChatServer::error(Wire::anthropic, 400, "Your credit balance is too low"),
            "Claude says the account has no credit left.", false, true, 0},
        {Provider::openai, FakeChatServer::rateLimited(Wire::openai, "7"), "OpenAI is rate-limiting this key", false,
            false, 7000},
        {Provider::openai, FakeChatServer::rateLimited(Wire::openai, "Wed, 21 Oct 2026 07:28:00 GMT"),
            "OpenAI is rate-limiting this key", false, false, 0},
        {Provider::openai, FakeChatServer::rateLimited(Wire::openai, "99999999999999999999"),
            "OpenAI is rate-limiting this key", false, false, 2147483647},
        {Provider::gemini, FakeChatServer::error(Wire::gemini, 502, "bad gateway"), "Gemini had a problem at their end",
            false, false, 0},
        {Provider::openai,
            FakeChatServer::error(Wire::openai, 403, "Your organization must be verified to use gpt-5.4"),
            "OpenAI will not allow this model until the account has shown a photo ID.", false, false, 0},
        {Provider::openai, FakeChatServer::error(Wire::openai, 418, "teapot"), "", false, false, 0},
    };
    for (const auto& c : cases) {
        server.setHandler([reply = c.reply](const HttpRequest&) { return reply; });
        const auto result = call(c.provider);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reply, "untouched");
        EXPECT_EQ(result.outcome.status, c.reply.status) << c.adviceStart;
        EXPECT_EQ(result.outcome.badKey, c.badKey) << c.adviceStart;
        EXPECT_EQ(result.outcome.noCredit, c.noCredit) << c.adviceStart;
        EXPECT_EQ(result.outcome.retryAfterMs, c.retryAfterMs) << c.adviceStart;
        EXPECT_FALSE(result.outcome.tooSlow);
        const juce::String line = juce::String(jorv::ui::providerName(c.provider)) + ": HTTP "
            + juce::String(c.reply.status) + juce::String::fromUTF8(" \u2014 ") + juce::String(c.reply.body);
        if (*c.adviceStart == '\0') {
            EXPECT_EQ(result.error, line);
        } else {
            EXPECT_TRUE(result.error.startsWith(c.adviceStart)) << result.error;
            EXPECT_TRUE(result.error.endsWith("\n\n" + line)) << result.error;
        }
    }
    server.setHandler([](const HttpRequest& r) { return FakeChatServer::error(r.wire, 401, "no"); });
    const auto gemini = call(Provider::gemini);
    EXPECT_TRUE(gemini.error.contains(juce::String::fromUTF8("A Gemini key starts \"AIza\u2026\"."))) << gemini.error;
}

TEST_F(AiChatTest, LongBodiesAreCutInTheTextAndTheLog)
{
    HttpReply reply = FakeChatServer::error(Wire::openai, 418, std::string(2000, 'x'));
    server.setHandler([reply](const HttpRequest&) { return reply; });
    const auto result = call(Provider::openai);
    const juce::String prefix = juce::String::fromUTF8("OpenAI: HTTP 418 \u2014 ");
    EXPECT_EQ(result.error, prefix + juce::String(reply.body.substr(0, 400)));
    const juce::String logged = log()
                                    .fromFirstOccurrenceOf("OpenAI gpt-4.1-mini: failed after ", false, false)
                                    .upToFirstOccurrenceOf("\n", false, false);
    EXPECT_EQ(logged.fromFirstOccurrenceOf(juce::String::fromUTF8(" ms \u2014 "), false, false),
        result.error.substring(0, 300));
}

// An error body that is not UTF-8 is made text before it is cut: the failure text holds its
// first 400 characters, each malformed byte shown as U+FFFD, and never bytes from past its end.
TEST_F(AiChatTest, AnErrorBodyThatIsNotUtf8IsCutOnItsCharacters)
{
    const std::string bad = "\xef\xbf\xbd";
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "\xe2\x82\xac";
        return s;
    }();
    struct Case {
        const char* what;
        std::string body;
        std::string shown; // the failure text after the status line
    };
    const Case cases[] = {
        {"a lead byte ends the body", std::string(399, 'x') + "\xf0", std::string(399, 'x') + bad},
        {"a character cut short", "x\xe2\x82", "x" + bad + bad},
        {"overlong '<'", "\xc0\xbcscript\xc0\xbe", bad + bad + "script" + bad + bad},
        {"a surrogate", "a\xed\xa0\x80z", "a" + bad + bad + bad + "z"},
        {"Latin-1", "Caf\xe9", "Caf" + bad},
        {"cut on characters, not bytes", euros, euros.substr(0, 400 * 3)},
        {"cut after bad bytes", std::string(500, '\xff'),
            [&] {
                std::string s;
                for (int i = 0; i < 400; ++i)
                    s += bad;
                return s;
            }()},
    };
    for (const Case& c : cases) {
        HttpReply reply;
        reply.status = 500;
        reply.body = c.body;
        server.setHandler([reply](const HttpRequest&) { return reply; });
        const auto result = call(Provider::openai);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.outcome.status, 500) << c.what;
        const std::string error = result.error.toStdString();
        EXPECT_TRUE(jorv::library::detail::isPathText(error)) << c.what << ": the failure text is whole UTF-8";
        const std::string line = "OpenAI: HTTP 500 \xe2\x80\x94 ";
        ASSERT_NE(error.find(line), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.substr(error.find(line) + line.size()), c.shown) << c.what;
    }
}

TEST_F(AiChatTest, ARefusedLowThinkingFieldIsSentOnceMoreWithoutIt)
{
    int seen = 0;
    server.setHandler([&seen](const HttpRequest& r) {
        ++seen;
        if (r.lowThinking())
            return FakeChatServer::error(r.wire, 400, "Unsupported parameter: 'reasoning_effort'");
        return FakeChatServer::success(r.wire, "{\"ok\":1}");
    });
    const auto result = call(Provider::openai, "gpt-5.4-mini");
    ASSERT_TRUE(result.ok) << result.error;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].lowThinking());
    EXPECT_FALSE(requests[1].lowThinking());
    EXPECT_TRUE(log().contains("OpenAI gpt-5.4-mini: refused the low-thinking field after "));
    const juce::String okLine = log()
                                    .fromFirstOccurrenceOf("OpenAI gpt-5.4-mini: ok,", false, false)
                                    .upToFirstOccurrenceOf("\n", false, false);
    EXPECT_FALSE(okLine.contains("low thinking"));

    // A second refusal is an ordinary failure, and the error of the first is gone.
    server.clearRequests();
    server.setHandler([](const HttpRequest& r) { return FakeChatServer::error(r.wire, 400, "thinkingConfig is bad"); });
    const auto twice = call(Provider::gemini, "gemini-3.8-flash");
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(twice.outcome.status, 400);

    // Anthropic never carries the field, so its 400 is not sent again.
    server.clearRequests();
    server.setHandler(
        [](const HttpRequest& r) { return FakeChatServer::error(r.wire, 400, "thinking is not allowed"); });
    EXPECT_FALSE(call(Provider::anthropic).ok);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(AiChatTest, KeysAreCheckedBeforeAnythingIsSent)
{
    for (const juce::String& key : {juce::String(" \n\t"), juce::String("\x01\x02")}) {
        const auto before = log();
        const auto result = call(Provider::openai, {}, nullptr, key);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "No OpenAI API key set.");
        EXPECT_FALSE(result.outcome.badKey);
        EXPECT_EQ(log(), before) << "no log line";
    }
    const auto wrong = call(Provider::openai, {}, nullptr, kAnthropicKey);
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.outcome.badKey);
    EXPECT_TRUE(wrong.error.startsWith("The OpenAI box holds a Claude key"));
    EXPECT_TRUE(log().contains(juce::String::fromUTF8("OpenAI: not sent \u2014 The OpenAI box holds a Claude key")));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AiChatTest, ATokenCancelledBeforeTheCallSendsNothing)
{
    jorv::test::ScopedEnv dump("JORV_AI_DUMP", home.home().getChildFile("dump.txt").getFullPathName().toStdString());
    jorv::ui::CancelToken token;
    token.cancel();
    token.cancel(); // harmless twice
    const auto result = call(Provider::anthropic, {}, &token);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Claude: cancelled before the call was made.");
    EXPECT_TRUE(result.outcome.cancelled);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(home.home().getChildFile("dump.txt").exists());
    EXPECT_TRUE(log().contains("Claude claude-haiku-4-5: cancelled after "));
    EXPECT_TRUE(token.waitFor(60000)); // a cancelled token's wait ends at once

    token.rearm();
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(token.waitFor(1));
    EXPECT_TRUE(call(Provider::anthropic, {}, &token).ok);
}

TEST_F(AiChatTest, CancellingEndsTenCallsWaitingOnOneTokenThreads)
{
    server.setHandler([](const HttpRequest&) { return FakeChatServer::silent(); });
    jorv::ui::CancelToken token;
    std::vector<Call> results(10);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = call(Provider::openai, {}, &token); });
    ASSERT_TRUE(server.waitForRequests(10));
    token.cancel();
    for (auto& t : threads)
        t.join();
    for (const auto& r : results) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "OpenAI: cancelled while waiting for the reply.");
        EXPECT_TRUE(r.outcome.cancelled);
        EXPECT_FALSE(r.outcome.tooSlow);
    }
}

TEST_F(AiChatTest, RetryWaitsWakeOnCancelThreads)
{
    jorv::ui::CancelToken token;
    std::thread waiter([&token] { EXPECT_TRUE(token.waitFor(600000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    token.cancel();
    waiter.join(); // would hang for ten minutes without the wake
}

TEST_F(AiChatTest, SlowAndSilentServicesMeetTheDeadline)
{
    ScopedLimits limits({4000, 8 * 1024 * 1024});
    for (const HttpReply& reply :
        {FakeChatServer::silent(), FakeChatServer::slow(Wire::openai, std::string(400, 'x'), 1, 200)}) {
        server.setHandler([reply](const HttpRequest&) { return reply; });
        const auto result = call(Provider::openai);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith("OpenAI: did not answer within 4 s.")) << result.error;
        EXPECT_TRUE(result.outcome.tooSlow);
        EXPECT_EQ(result.outcome.status, 0);
        EXPECT_GE(result.outcome.elapsedMs, 2000.0);
        EXPECT_LT(result.outcome.elapsedMs, 60000.0);
    }
}

TEST_F(AiChatTest, HostileAnswersFailCleanly)
{
    const std::string origin = server.origin();
    struct Case {
        const char* what;
        HttpReply reply;
        const char* errorStart;
        int status;
    };
    const Case cases[] = {
        {"truncated", FakeChatServer::truncated(Wire::openai, "{\"a\":1}", 20),
            "OpenAI: the reply broke off before it was complete", 0},
        {"redirect", FakeChatServer::redirect(origin + "/v1/chat/completions?again=1"), "OpenAI: HTTP 307", 307},
        {"huge", FakeChatServer::huge(9u * 1024u * 1024u), "OpenAI: the reply was larger than 8 MiB", 200},
        {"nested", FakeChatServer::deeplyNested(5000), "OpenAI: the reply was not in the shape this build expects",
            200},
        {"html", FakeChatServer::htmlPage(), "OpenAI: the reply was not in the shape this build expects", 200},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        server.setHandler([reply = c.reply](const HttpRequest&) { return reply; });
        const auto result = call(Provider::openai);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_TRUE(result.error.startsWith(c.errorStart)) << c.what << ": " << result.error;
        EXPECT_EQ(result.outcome.status, c.status) << c.what;
        EXPECT_FALSE(result.outcome.tooSlow) << c.what;
        EXPECT_EQ(server.requestCount(), 1u) << c.what << ": a redirect is never followed";
        EXPECT_LE(result.error.length(), 2000) << c.what;
    }
}

TEST_F(AiChatTest, NoServiceMeansCouldNotConnect)
{
    FakeChatServer closed;
    const std::string deadOrigin = closed.origin();
    closed.stop();
    jorv::test::ScopedChatOrigins dead(deadOrigin);
    const auto result = call(Provider::gemini);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith("Gemini: could not connect after ")) << result.error;
    EXPECT_TRUE(result.error.endsWith(" ms (no network, the name did not resolve, or the connection was refused)."));
    EXPECT_EQ(result.outcome.status, 0);
    EXPECT_FALSE(result.outcome.tooSlow);
}

TEST_F(AiChatTest, TheDumpIsPrivateWholeAndCrLf)
{
    const juce::File dump = home.home().getChildFile("dump.txt");
    jorv::test::ScopedEnv on("JORV_AI_DUMP", dump.getFullPathName().toStdString());
    server.setHandler(FakeChatServer::answering([](const HttpRequest&) { return "line one\nline two"; }));
    ASSERT_TRUE(call(Provider::openai).ok);
    EXPECT_EQ(jorv::test::modeOf(dump), 0600u);
    server.setHandler([](const HttpRequest&) { return FakeChatServer::htmlPage(); });
    EXPECT_FALSE(call(Provider::openai).ok);
    server.setHandler([](const HttpRequest& r) { return FakeChatServer::error(r.wire, 500, "down"); });
    EXPECT_FALSE(call(Provider::openai).ok);
    const juce::String text = dump.loadFileAsString();
    EXPECT_TRUE(text.startsWith("\r\n===== OpenAI =====\r\n--- SYSTEM ---\r\nthe system prompt\r\n--- USER ---\r\n"
                                "the user prompt\r\n--- REPLY ---\r\nline one\r\nline two\r\n"))
        << text;
    EXPECT_TRUE(text.contains("--- REPLY ---\r\nUNREADABLE ENVELOPE: <!DOCTYPE html>"));
    EXPECT_TRUE(text.contains("--- REPLY ---\r\nHTTP FAILED: OpenAI had a problem at their end"));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));

    // A dump whose folder does not exist: the call behaves the same and nothing is made.
    const juce::File nowhere = home.home().getChildFile("no/such/folder/dump.txt");
    jorv::test::ScopedEnv missing("JORV_AI_DUMP", nowhere.getFullPathName().toStdString());
    server.setHandler(FakeChatServer::answering([](const HttpRequest&) { return "fine"; }));
    EXPECT_TRUE(call(Provider::openai).ok);
    EXPECT_FALSE(nowhere.getParentDirectory().exists());
}

// A dump file that was there before, open to others (made by hand, or by an older version):
// the exchange is appended to what it held, and the file is the user's alone from then on.
TEST_F(AiChatTest, AnEarlierDumpOpenToOthersIsNarrowedAndAppendedTo)
{
    const juce::File dump = home.home().getChildFile("dump.txt");
    ASSERT_TRUE(dump.replaceWithText("earlier\r\n"));
    ASSERT_EQ(::chmod(dump.getFullPathName().toRawUTF8(), 0644), 0);
    jorv::test::ScopedEnv on("JORV_AI_DUMP", dump.getFullPathName().toStdString());
    server.setHandler(FakeChatServer::answering([](const HttpRequest&) { return "fine"; }));
    ASSERT_TRUE(call(Provider::openai).ok);
    EXPECT_EQ(jorv::test::modeOf(dump), 0600u);
    EXPECT_TRUE(dump.loadFileAsString().startsWith("earlier\r\n\r\n===== OpenAI =====\r\n"));
}

// The service repeats the key and sends control characters: neither reaches a file or a text.
TEST_F(AiChatTest, NoKeyAndNoControlCharacterLeavesTheCall)
{
    const juce::File dump = home.home().getChildFile("dump.txt");
    jorv::test::ScopedEnv on("JORV_AI_DUMP", dump.getFullPathName().toStdString());
    server.setHandler([](const HttpRequest& r) {
        HttpReply reply;
        reply.status = 401;
        reply.headers.emplace_back("Content-Type", "text/plain");
        reply.body = "bad key " + r.apiKey() + "\x1b[31m\r\nInjected: line\x07";
        return reply;
    });
    for (auto p : {Provider::openai, Provider::anthropic, Provider::gemini}) {
        const auto result = call(p);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.contains(keyFor(p)));
        EXPECT_FALSE(result.error.fromFirstOccurrenceOf("HTTP 401", false, false).containsAnyOf("\x1b\r\n\x07"))
            << result.error;
    }
    server.setHandler(FakeChatServer::answering([](const HttpRequest& r) { return "echo " + r.apiKey(); }));
    const auto echoed = call(Provider::openai);
    EXPECT_TRUE(echoed.ok);
    EXPECT_FALSE(echoed.reply.contains(kOpenAiKey));
    for (const auto& line : juce::StringArray::fromLines(log()))
        EXPECT_FALSE(line.containsAnyOf("\x1b\x07\r")) << line;
    for (const char* key : {kOpenAiKey, kAnthropicKey, kGeminiKey}) {
        EXPECT_TRUE(jorv::test::filesContaining(home.home(), key).isEmpty()) << key;
    }
    EXPECT_TRUE(dump.existsAsFile());
}

} // namespace
