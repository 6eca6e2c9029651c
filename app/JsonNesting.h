// JUCE's JSON parser recurses once per nesting level, so a damaged or hostile file of a few
// megabytes of brackets would overflow the stack. Every reader of JSON text asks this first.
// Header-only so that both the project files here and the settings files of the program's
// shell can use it without linking each other.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace jorv::ui {

// Whether no bracket of `text` outside a string opens more than `limit` levels deep.
// Strings are read as the parser reads them: in double or single quotes, with backslash escapes.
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
