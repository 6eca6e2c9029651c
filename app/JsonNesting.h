// Deeply nested JSON costs recursion in whatever walks the value afterwards (and in JUCE's
// own parser, which recursed once per level), so a damaged or hostile text of a few megabytes
// of brackets could overflow the stack. The JSON reader (app/JsonRead.h) asks this first, and
// a caller with a smaller limit of its own may ask it too.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace jorv::ui {

// Whether no bracket of `text` outside a string opens more than `limit` levels deep.
// Strings are read as the reader reads them: in double or single quotes, with backslash escapes.
inline bool jsonNestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (inString) {
            if (c == '\\') {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            } else if (c == quote) {
                inString = false;
            }
        } else if (c == '"' || c == '\'') {
            inString = true;
            quote = c;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
    return true;
}

} // namespace jorv::ui
