// The three providers' wire formats, as the chat client (services/ai/AiChat.h) sends and reads
// them: the request each call makes (address, headers, JSON body), which requests carry the
// low-thinking field, how the reply text is taken out of an answer, and where each
// provider's service is. Plain functions over values: nothing here touches the network.
#pragma once

#include "services/ai/AiConfig.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace jorv::ui::chat {

struct Request {
    juce::String url; // origin + path; empty when the request must not be sent
    juce::String body; // the JSON text of the request object
    std::vector<std::pair<juce::String, juce::String>> headers; // after "Content-Type"
    juce::StringArray replyPath; // steps from the answer's root to the reply text
};

// The request of one call. The key and model arrive cleaned and resolved. An empty Request
// for a provider outside the three, and for a Gemini model id that is not a safe path
// segment (see isSafeModelId).
Request build(Provider provider, const juce::String& key, const juce::String& model, const juce::String& system,
    const juce::String& user, bool lowThinking);

// Whether a call to `provider` with `model` carries the low-thinking field: always for
// Gemini, never for Anthropic; for OpenAI when the id, lower-cased, begins "gpt-5" or is "o"
// followed by a digit.
bool lowThinkingFor(Provider provider, const juce::String& model);

// Model ids that may stand in a URL path: one or more of [A-Za-z0-9._:-], and not "." or "..".
bool isSafeModelId(const juce::String& model);

// The reply text read out of a 2xx answer along `replyPath` ("*type" selects the first
// array element whose "type" is type); fences around the text are dropped. None when the
// answer is not in that shape ("unreadable envelope").
std::optional<juce::String> readReply(const juce::String& raw, const juce::StringArray& replyPath);

// The service origin of a provider: the compiled-in https origin, or a test override from
// JORV_AI_ORIGIN_OPENAI, JORV_AI_ORIGIN_ANTHROPIC or JORV_AI_ORIGIN_GEMINI, taken only when it
// names a loopback host (127.0.0.0/8, [::1] or localhost) with an optional port and no path.
juce::String serviceOrigin(Provider provider);
// The override variable of a provider.
const char* originVariable(Provider provider);
// Whether `origin` is an http(s) origin on a loopback host, with no path, query or user.
bool isLoopbackOrigin(const juce::String& origin);
// Whether `url` may carry credentials: https, or http/https to a loopback host.
bool mayCarryKey(const juce::String& url);

// The web address of OpenAI's developer platform, named by the photo-ID advice.
inline constexpr const char* kOpenAiPlatform = "https://platform.openai.com";

} // namespace jorv::ui::chat
