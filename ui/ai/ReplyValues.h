// Small tests on JSON values as the program's reader of outside text gives them: the
// framework counts an array as an object too, and a number may come as int, int64 or double.
#pragma once

#include <juce_core/juce_core.h>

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

} // namespace jorv::ui
