// Small tests on JSON values as the program's reader of outside text gives them: the
// framework counts an array as an object too, and a number may come as int, int64 or double.
// And the one way a model's reply text becomes a JSON value.
//
// Every reply is outside text, and the producer's readers (the master reply, its newer fields,
// the writers', arranger's, fills' and transitions' replies) take values from it by the same
// rules: a number counts only as a JSON number, and a strip number, a count or a length only
// below 1,000,000; a text only when it is not empty, "null" or "unknown". The newer sheet
// fields (SheetReply) also take a strip number or a richness written as a string of an
// optional minus sign and one to five digits. The master reply is parsed once and its value
// shared by both of its readers.
#pragma once

#include "app/JsonRead.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace jorv::ui {

// A JSON object (not an array).
inline bool isJsonObject(const juce::var& v)
{
    return v.getDynamicObject() != nullptr && !v.isArray();
}

// A JSON number of any of the three kinds the reader gives.
inline bool isJsonNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

// The most bytes of UTF-8 a reply may hold, the same as the chat client reads off the wire:
// a reply handed over by other means (the chat-override hook) is held to it too.
inline constexpr std::size_t kMaxReplyBytes = std::size_t {8} * 1024 * 1024;

// The failure text of a reply that is too large, too deeply nested, not JSON or not of the
// shape its reader expects.
inline constexpr const char* kUnreadableReply = "a reply came back in a shape this build could not read";

// Parses a model's reply through the reader of outside text (its nesting guard and caps),
// refusing a reply longer than kMaxReplyBytes before reading it. False leaves `out` as it was.
inline bool readReplyJson(const juce::String& text, juce::var& out)
{
    if (text.getNumBytesAsUTF8() > kMaxReplyBytes)
        return false;
    juce::String error;
    return readJson(text, out, error);
}

} // namespace jorv::ui
