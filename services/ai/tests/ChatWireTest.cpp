// The providers' wire formats: each request's address, headers and body fields in their
// order, which requests carry the low-thinking field, the reading of reply envelopes (typed
// blocks, fences, every shape that is not a reply), model ids that may stand in a path, and
// the service origins with their loopback-only test override.
#include "services/ai/ChatWire.h"
#include "app/JsonRead.h"
#include "services/ai/tests/AiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::Provider;
namespace chat = jorv::ui::chat;

juce::var parse(const juce::String& text)
{
    juce::var v;
    juce::String error;
    EXPECT_TRUE(jorv::ui::readJson(text, v, error)) << error;
    return v;
}

juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add(p.name.toString());
    return keys;
}

TEST(ChatWireTest, OpenAiRequest)
{
    const auto r = chat::build(Provider::openai, "sk-proj-k", "gpt-5.4", "sys \"q\"\n", "user", true);
    EXPECT_EQ(r.url, "https://api.openai.com/v1/chat/completions");
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Authorization");
    EXPECT_EQ(r.headers[0].second, "Bearer sk-proj-k");
    const auto body = parse(r.body);
    EXPECT_EQ(keysOf(body), juce::StringArray({"model", "reasoning_effort", "response_format", "messages"}));
    EXPECT_EQ(body["reasoning_effort"].toString(), "low");
    EXPECT_EQ(body["response_format"]["type"].toString(), "json_object");
    EXPECT_EQ(keysOf(body["messages"][0]), juce::StringArray({"role", "content"}));
    EXPECT_EQ(body["messages"][0]["content"].toString(), "sys \"q\"\n");
    EXPECT_EQ(body["messages"][1]["role"].toString(), "user");
    EXPECT_EQ(r.replyPath, juce::StringArray({"choices", "0", "message", "content"}));
    EXPECT_FALSE(
        parse(chat::build(Provider::openai, "k", "gpt-4.1", "s", "u", false).body).hasProperty("reasoning_effort"));
}

TEST(ChatWireTest, AnthropicRequestNeverThinksLow)
{
    const auto r = chat::build(Provider::anthropic, "sk-ant-k", "claude-opus-5", "sys", "user", true);
    EXPECT_EQ(r.url, "https://api.anthropic.com/v1/messages");
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[0], std::make_pair(juce::String("x-api-key"), juce::String("sk-ant-k")));
    EXPECT_EQ(r.headers[1], std::make_pair(juce::String("anthropic-version"), juce::String("2023-06-01")));
    const auto body = parse(r.body);
    EXPECT_EQ(keysOf(body), juce::StringArray({"model", "max_tokens", "system", "messages"}));
    EXPECT_TRUE(body["max_tokens"].isInt());
    EXPECT_EQ(static_cast<int>(body["max_tokens"]), 32000);
    EXPECT_EQ(body["messages"].size(), 1);
    EXPECT_FALSE(r.body.containsIgnoreCase("thinking"));
    EXPECT_EQ(r.replyPath, juce::StringArray({"content", "*text", "text"}));
}

TEST(ChatWireTest, GeminiRequestPutsTheModelInThePath)
{
    const auto r = chat::build(Provider::gemini, "AIzaK", "gemini-3.6-flash", "sys", "user", true);
    EXPECT_EQ(r.url, "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.6-flash:generateContent");
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "x-goog-api-key");
    const auto body = parse(r.body);
    EXPECT_EQ(keysOf(body), juce::StringArray({"systemInstruction", "contents", "generationConfig"}));
    EXPECT_EQ(body["systemInstruction"]["parts"][0]["text"].toString(), "sys");
    EXPECT_EQ(keysOf(body["contents"][0]), juce::StringArray({"role", "parts"}));
    EXPECT_EQ(keysOf(body["generationConfig"]), juce::StringArray({"responseMimeType", "thinkingConfig"}));
    EXPECT_EQ(body["generationConfig"]["thinkingConfig"]["thinkingLevel"].toString(), "LOW");
    const auto plain = parse(chat::build(Provider::gemini, "AIzaK", "m", "s", "u", false).body);
    EXPECT_EQ(keysOf(plain["generationConfig"]), juce::StringArray({"responseMimeType"}));
    EXPECT_FALSE(body.hasProperty("model"));

    for (const char* bad : {"../../v1/files", "gemini/x", "a b", "m?key=1", "m#f", "..", ".", "gemini%2f", ""})
        EXPECT_TRUE(chat::build(Provider::gemini, "AIzaK", bad, "s", "u", true).url.isEmpty()) << bad;
    EXPECT_TRUE(chat::build(static_cast<Provider>(5), "k", "m", "s", "u", true).url.isEmpty());
}

TEST(ChatWireTest, LowThinkingRule)
{
    struct Case {
        Provider provider;
        const char* model;
        bool low;
    };
    for (const Case& c : {Case {Provider::openai, "gpt-5.4", true}, Case {Provider::openai, "GPT-5.4-MINI", true},
             Case {Provider::openai, "gpt-4.1", false}, Case {Provider::openai, "gpt-4.1-mini", false},
             Case {Provider::openai, "o3", true}, Case {Provider::openai, "o4-mini", true},
             Case {Provider::openai, "o", false}, Case {Provider::openai, "omni", false},
             Case {Provider::anthropic, "gpt-5", false}, Case {Provider::gemini, "anything", true}})
        EXPECT_EQ(chat::lowThinkingFor(c.provider, c.model), c.low) << c.model;
}

TEST(ChatWireTest, ReadingReplies)
{
    const juce::StringArray openai {"choices", "0", "message", "content"};
    const juce::StringArray anthropic {"content", "*text", "text"};
    const juce::StringArray gemini {"candidates", "0", "content", "parts", "0", "text"};
    struct Case {
        const char* raw;
        juce::StringArray path;
        std::optional<juce::String> text;
    };
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":"  {\"a\":1}  "}}]})", openai, juce::String(R"({"a":1})")},
        {R"({"choices":[{"message":{"content":null}}]})", openai, std::nullopt},
        {R"({"choices":[]})", openai, std::nullopt},
        {R"({"choices":{"0":{"message":{"content":"x"}}}})", openai, juce::String("x")},
        {R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"B"}]})", anthropic,
            juce::String("B")},
        {R"({"content":[7,{"type":"Text","text":"no"}]})", anthropic, std::nullopt},
        {R"({"content":[{"type":"thinking","thinking":"hm"}]})", anthropic, std::nullopt},
        {R"({"candidates":[]})", gemini, std::nullopt},
        {R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})", gemini, std::nullopt},
        {R"({"candidates":[{"content":{"parts":[{"text":"G"}]}}]})", gemini, juce::String("G")},
        {"<html><body>oops</body></html>", openai, std::nullopt},
        {"", openai, std::nullopt},
        {R"({"choices":[{"message":{"content":5}}]})", openai, std::nullopt},
        {R"({"choices":[{"message":{"content":"```json\n{\"x\":2}\n```"}}]})", openai, juce::String(R"({"x":2})")},
        {R"({"choices":[{"message":{"content":"```"}}]})", openai, juce::String()},
        {R"({"choices":[{"message":{"content":"see ```json\n{}\n```"}}]})", openai,
            juce::String("see ```json\n{}\n```")},
        {R"({"choices":[{"message":{"content":"```\n{\"y\":1}"}}]})", openai, juce::String(R"({"y":1})")},
    };
    for (const auto& c : cases) {
        const auto got = chat::readReply(c.raw, c.path);
        ASSERT_EQ(got.has_value(), c.text.has_value()) << c.raw;
        if (got)
            EXPECT_EQ(*got, *c.text) << c.raw;
    }
    // Nested past the reader's depth limit: unreadable, not a crash.
    const juce::String deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    EXPECT_FALSE(chat::readReply(deep, openai));
}

TEST(ChatWireTest, OriginsAreHttpsUnlessALoopbackOverride)
{
    using jorv::test::ScopedEnv;
    {
        ScopedEnv clear("JORV_AI_ORIGIN_OPENAI", std::nullopt);
        EXPECT_EQ(chat::serviceOrigin(Provider::openai), "https://api.openai.com");
    }
    struct Case {
        const char* value;
        bool taken;
    };
    for (const Case& c : {Case {"http://127.0.0.1:8080", true}, Case {"http://127.1.2.3:1/", true},
             Case {"http://[::1]:9000", true}, Case {"https://localhost", true}, Case {"http://10.0.0.1:80", false},
             Case {"http://127.0.0.1.evil.com", false}, Case {"http://user@127.0.0.1:80", false},
             Case {"http://127.0.0.1:80/v1", false}, Case {"ftp://127.0.0.1", false},
             Case {"http://127.0.0.256", false}, Case {"https://api.example.com", false},
             Case {"http://127.0.0.1:99999", false}, Case {"127.0.0.1:80", false}}) {
        ScopedEnv set("JORV_AI_ORIGIN_ANTHROPIC", std::string(c.value));
        const juce::String origin = chat::serviceOrigin(Provider::anthropic);
        if (c.taken)
            EXPECT_EQ(origin, juce::String(c.value).trimCharactersAtEnd("/")) << c.value;
        else
            EXPECT_EQ(origin, "https://api.anthropic.com") << c.value;
    }
    EXPECT_TRUE(chat::mayCarryKey("https://api.openai.com/v1/chat/completions"));
    EXPECT_TRUE(chat::mayCarryKey("http://127.0.0.1:5/v1/messages"));
    EXPECT_FALSE(chat::mayCarryKey("http://api.openai.com/v1/chat/completions"));
    EXPECT_FALSE(chat::mayCarryKey("file:///etc/passwd"));
}

} // namespace
