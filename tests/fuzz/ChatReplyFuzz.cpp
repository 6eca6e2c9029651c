// The chat client's reading of an answer (ChatWire's readReply along each of the three
// providers' reply paths) on any bytes, taken as text the way the client takes an answer's
// body: it returns, and a reply it reads is trimmed. And the same bytes, as the text of a
// reply put in each provider's envelope by a JSON writer, come out as they went in (trimmed;
// fenced texts aside, whose fences are dropped).
#include "services/ai/ChatWire.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace chat = jorv::ui::chat;
    using jorv::ui::Provider;
    const juce::String text = jorv::fuzz::textOf(data, size);

    for (const Provider provider : {Provider::openai, Provider::anthropic, Provider::gemini}) {
        const chat::Request request = chat::build(provider, "key", "model-1", "system", "user", false);
        require(!request.replyPath.isEmpty(), "every provider has a reply path");
        if (const auto reply = chat::readReply(text, request.replyPath))
            require(*reply == reply->trim(), "a reply is trimmed");

        // The text in the provider's envelope, written the way a service writes it.
        juce::var envelope(text);
        for (int i = request.replyPath.size(); --i >= 0;) {
            const juce::String& step = request.replyPath[i];
            if (step.startsWithChar('*')) {
                auto* item = new juce::DynamicObject();
                item->setProperty("type", step.substring(1));
                item->setProperty("text", envelope["text"]);
                envelope = juce::var(juce::Array<juce::var> {juce::var(item)});
            } else if (step.containsOnly("0123456789")) {
                envelope = juce::var(juce::Array<juce::var> {envelope});
            } else {
                auto* object = new juce::DynamicObject();
                object->setProperty(juce::Identifier(step), envelope);
                envelope = juce::var(object);
            }
        }
        const auto reply = chat::readReply(juce::JSON::toString(envelope, true), request.replyPath);
        require(reply.has_value(), "a reply in its envelope is read");
        if (!text.trim().startsWith("```"))
            require(*reply == text.trim(), "a reply comes out as it went in");
    }
    return 0;
}
