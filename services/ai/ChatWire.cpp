/*
 * Turns one chat call into the address, headers and JSON body a provider expects, and later takes
 * the reply text out of its answer. build() stores in the request the path that readReply() has to
 * walk, so the request shape and the reply shape of a provider stay together in one case. The
 * address starts with serviceOrigin(), which reads the environment at each call and accepts only a
 * loopback override. isLoopbackOrigin() and mayCarryKey() both rest on wireSplitUrl(), so they
 * agree on what the host of a URL is.
 */
#include "services/ai/ChatWire.h"

#include "app/JsonRead.h"
#include "app/Utf8Text.h"

#include <charconv>
#include <cstdlib>

namespace jorv::ui::chat {

namespace {

juce::var wireObject(std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    // The var takes over the reference-counted object at once, so it is released with the last var
    // that holds it.
    juce::var v(o);
    for (const auto& [name, value] : members)
        o->setProperty(name, value);
    return v;
}

juce::var wireArray(std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (const auto& i : items)
        a.add(i);
    return juce::var(a);
}

const char* wireCompiledOrigin(Provider provider)
{
    switch (provider) {
    case Provider::openai:
        return "https://api.openai.com";
    case Provider::anthropic:
        return "https://api.anthropic.com";
    case Provider::gemini:
        return "https://generativelanguage.googleapis.com";
    }
    return "";
}

// The five-digit limit comes first so that getIntValue cannot overflow; 65535, the largest value
// asked for, just fits. Leading zeros count as digits, and empty text is refused.
bool wireIsDecimal(const juce::String& s, int maxValue)
{
    if (s.isEmpty() || s.length() > 5 || !s.containsOnly("0123456789"))
        return false;
    return s.getIntValue() <= maxValue;
}

bool wireIsLoopbackHost(const juce::String& host)
{
    // wireSplitUrl leaves the brackets on an IPv6 host, so they are part of the comparison.
    if (host.equalsIgnoreCase("localhost") || host == "[::1]")
        return true;
    juce::StringArray parts;
    parts.addTokens(host, ".", "");
    // Exactly four parts are needed, so a name that merely begins like an address, such as
    // 127.0.0.1.example with its five parts, is not loopback.
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& p : parts)
        if (!wireIsDecimal(p, 255) || p.length() > 3)
            return false;
    return true;
}

// The origin part of an http(s) URL ("scheme://host[:port]") and the rest; false when the
// URL is not http(s) or carries a user part.
bool wireSplitUrl(const juce::String& url, juce::String& scheme, juce::String& host, juce::String& rest)
{
    const int sep = url.indexOf("://");
    if (sep <= 0)
        return false;
    scheme = url.substring(0, sep).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    const juce::String after = url.substring(sep + 3);
    int end = after.indexOfAnyOf("/?#");
    if (end < 0)
        end = after.length();
    juce::String authority = after.substring(0, end);
    rest = after.substring(end);
    // In an authority with '@' the real host stands behind it, so reading the front part as the
    // host would name the wrong machine.
    if (authority.isEmpty() || authority.containsChar('@'))
        return false;
    // An IPv6 address contains colons itself, so the port can be looked for only after the closing
    // bracket.
    if (authority.startsWithChar('[')) {
        const int close = authority.indexOfChar(']');
        if (close < 0)
            return false;
        host = authority.substring(0, close + 1);
        authority = authority.substring(close + 1);
    } else {
        const int colon = authority.indexOfChar(':');
        host = colon < 0 ? authority : authority.substring(0, colon);
        authority = colon < 0 ? juce::String() : authority.substring(colon);
    }
    // By now `authority` holds only what followed the host: nothing, or a colon and a port up to
    // 65535. A colon without digits is refused.
    if (authority.isNotEmpty() && !(authority.startsWithChar(':') && wireIsDecimal(authority.substring(1), 65535)))
        return false;
    return host.isNotEmpty();
}

} // namespace

bool isSafeModelId(const juce::String& model)
{
    // The empty id needs its own test because containsOnly is true for empty text; "." and ".."
    // consist of allowed characters but would be read as path steps in a URL.
    if (model.isEmpty() || model == "." || model == "..")
        return false;
    return model.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._:-");
}

bool lowThinkingFor(Provider provider, const juce::String& model)
{
    switch (provider) {
    case Provider::gemini:
        return true;
    case Provider::anthropic:
        return false;
    case Provider::openai: {
        const juce::String m = model.toLowerCase();
        if (m.startsWith("gpt-5"))
            return true;
        // "o3-mini" qualifies through its second character and "omni" does not; the length test
        // keeps m[1] inside the text.
        return m.length() >= 2 && m[0] == 'o' && juce::CharacterFunctions::isDigit(m[1]);
    }
    }
    return false;
}

Request build(Provider provider, const juce::String& key, const juce::String& model, const juce::String& system,
    const juce::String& user, bool lowThinking)
{
    Request r;
    switch (provider) {
    case Provider::openai: {
        // `body` owns the object while `o` goes on filling it, which lets the optional field be
        // added between the others.
        auto* o = new juce::DynamicObject();
        juce::var body(o);
        o->setProperty("model", model);
        if (lowThinking)
            o->setProperty("reasoning_effort", "low");
        o->setProperty("response_format", wireObject({{"type", "json_object"}}));
        o->setProperty("messages",
            wireArray({wireObject({{"role", "system"}, {"content", system}}),
                wireObject({{"role", "user"}, {"content", user}})}));
        r.url = serviceOrigin(provider) + "/v1/chat/completions";
        r.body = juce::JSON::toString(body);
        r.headers = {{"Authorization", "Bearer " + key}};
        r.replyPath = juce::StringArray {"choices", "0", "message", "content"};
        return r;
    }
    case Provider::anthropic: {
        // The system text is a member of its own here, not a message, and lowThinking has no
        // effect on this body.
        juce::var body = wireObject({{"model", model}, {"max_tokens", 32000}, {"system", system},
            {"messages", wireArray({wireObject({{"role", "user"}, {"content", user}})})}});
        r.url = serviceOrigin(provider) + "/v1/messages";
        r.body = juce::JSON::toString(body);
        r.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
        // The content array can hold blocks of other types ahead of the text, so the text block is
        // chosen by type and not by position.
        r.replyPath = juce::StringArray {"content", "*text", "text"};
        return r;
    }
    case Provider::gemini: {
        // Only here does the model id become part of the URL; in the other two cases it is a JSON
        // string. The returned request has an empty url, which means it must not be sent.
        if (!isSafeModelId(model))
            return {};
        auto* config = new juce::DynamicObject();
        juce::var generation(config);
        config->setProperty("responseMimeType", "application/json");
        if (lowThinking)
            config->setProperty("thinkingConfig", wireObject({{"thinkingLevel", "LOW"}}));
        juce::var body
            = wireObject({{"systemInstruction", wireObject({{"parts", wireArray({wireObject({{"text", system}})})}})},
                {"contents",
                    wireArray({wireObject({{"role", "user"}, {"parts", wireArray({wireObject({{"text", user}})})}})})},
                {"generationConfig", generation}});
        r.url = serviceOrigin(provider) + "/v1beta/models/" + model + ":generateContent";
        r.body = juce::JSON::toString(body);
        r.headers = {{"x-goog-api-key", key}};
        r.replyPath = juce::StringArray {"candidates", "0", "content", "parts", "0", "text"};
        return r;
    }
    }
    // Reached only for a value outside the three providers, with the request still empty.
    return r;
}

std::optional<juce::String> readReply(const juce::String& raw, const juce::StringArray& replyPath)
{
    juce::var value;
    juce::String error;
    if (!readJson(raw, value, error))
        return std::nullopt;
    // Each step replaces `value` by one of its children; a step that finds nothing ends the walk
    // without a reply.
    for (const auto& step : replyPath) {
        if (value.isArray()) {
            const auto* items = value.getArray();
            if (step.startsWithChar('*')) {
                const juce::String type = step.substring(1);
                const juce::var* found = nullptr;
                // The first match wins; elements that are not objects, or whose "type" is not a
                // string, are passed over.
                for (const auto& item : *items)
                    if (item.isObject() && !item.isArray() && item["type"].isString()
                        && item["type"].toString() == type) {
                        found = &item;
                        break;
                    }
                if (found == nullptr)
                    return std::nullopt;
                const juce::var next = *found; // a copy: `found` points into `value`
                value = next;
                continue;
            }
            const std::string digits = step.toStdString();
            long long index = 0;
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // A step that is not a number counts as 0 on an array, so a property name met there
            // takes the first element. An empty array still fails the range test below.
            if (res.ec != std::errc())
                index = 0;
            if (index < 0 || index >= items->size())
                return std::nullopt;
            const juce::var next = (*items)[static_cast<int>(index)];
            value = next;
            continue;
        }
        if (!value.isObject() || value.isArray() || !value.hasProperty(juce::Identifier(step)))
            return std::nullopt;
        const juce::var next = value[juce::Identifier(step)];
        value = next;
    }
    // Numbers, objects and null are not converted to text; they count as an unreadable answer.
    if (!value.isString())
        return std::nullopt;
    juce::String text = value.toString().trim();
    const juce::String fence = "```";
    if (text.startsWith(fence)) {
        // The whole first line goes, with any language word after the fence: "```json", "{}" and
        // "```" on three lines become "{}". A fence without a line break leaves empty text, which
        // is still returned as a reply.
        const int lineEnd = text.indexOfChar('\n');
        text = lineEnd < 0 ? juce::String() : text.substring(lineEnd + 1);
        if (text.endsWith(fence))
            text = text.dropLastCharacters(3);
        text = text.trim();
    }
    return text;
}

const char* originVariable(Provider provider)
{
    switch (provider) {
    case Provider::openai:
        return "JORV_AI_ORIGIN_OPENAI";
    case Provider::anthropic:
        return "JORV_AI_ORIGIN_ANTHROPIC";
    case Provider::gemini:
        return "JORV_AI_ORIGIN_GEMINI";
    }
    return "";
}

bool isLoopbackOrigin(const juce::String& origin)
{
    juce::String scheme, host, rest;
    if (!wireSplitUrl(origin, scheme, host, rest))
        return false;
    // A single slash is accepted as no path; serviceOrigin() cuts it off afterwards.
    return (rest.isEmpty() || rest == "/") && wireIsLoopbackHost(host);
}

bool mayCarryKey(const juce::String& url)
{
    juce::String scheme, host, rest;
    if (!wireSplitUrl(url, scheme, host, rest))
        return false;
    // wireSplitUrl has already lower-cased the scheme and refused all but http and https, so the
    // host decides only for plain http.
    return scheme == "https" || wireIsLoopbackHost(host);
}

juce::String serviceOrigin(Provider provider)
{
    const char* name = originVariable(provider);
    if (*name != '\0') {
        if (const char* value = std::getenv(name)) {
            const juce::String origin = fromUtf8(value).trim();
            // An override that fails this test is ignored without a message and the compiled-in
            // origin is used.
            if (isLoopbackOrigin(origin))
                return origin.trimCharactersAtEnd("/");
        }
    }
    return wireCompiledOrigin(provider);
}

} // namespace jorv::ui::chat
