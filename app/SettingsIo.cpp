/*
 * Turns settings values into JSON text and files, and reads them back without trusting their
 * shape. Writing passes through crlfBytes and then a library call that replaces the file. Reading
 * checks size, syntax, object type and depth, and yields a void var on failure. The field readers
 * accept that void var, since settingsHas then reports every key absent and the fallback is
 * returned.
 */
#include "app/SettingsIo.h"

#include "app/JsonNesting.h"
#include "app/JsonRead.h"
#include "jorv/library/LibraryFiles.h"
#include "app/Utf8Text.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace jorv::ui::settings {

namespace {

int settingsClampToInt(double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // Both int limits are exact as doubles, so the comparisons are exact and the cast only sees
    // values strictly between them.
    constexpr double lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<int>::max());
    if (v <= lo)
        return std::numeric_limits<int>::min();
    if (v >= hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v); // truncates, as the library does
}

int settingsClampToInt(juce::int64 v)
{
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

std::filesystem::path settingsPath(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

// False for anything but a JSON object, so callers may pass a void var. A key holding null counts
// as present: intField then gives 0, not its fallback.
bool settingsHas(const juce::var& object, const char* key)
{
    const auto* o = isObject(object) ? object.getDynamicObject() : nullptr;
    return o != nullptr && o->hasProperty(juce::Identifier(key));
}

} // namespace

std::string crlfBytes(const juce::String& text)
{
    // One pass over the bytes: the framework's replace copies the whole text for every line.
    const char* bytes = text.toRawUTF8();
    const std::size_t size = text.getNumBytesAsUTF8();
    std::string out;
    // Room for one added byte per 32 bytes of text, so 3200 bytes reserve 3302; text with shorter
    // lines still works, the string just grows.
    out.reserve(size + size / 32 + 2);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        // A lone "\r" falls to the other branch and is kept as it is. For "\r\n" the index also
        // skips the "\n", which would otherwise produce a second line end.
        if (c == '\n' || (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')) {
            out += "\r\n";
            i += c == '\r' ? 1 : 0;
        } else {
            out += c;
        }
    }
    return out;
}

bool writeWhole(const juce::File& file, const juce::String& text)
{
    // The error text is dropped here; the caller learns only whether the write succeeded.
    std::string error;
    return library::replaceFile(settingsPath(file), crlfBytes(text), library::kTempSuffix, error);
}

bool replaceWithText(const juce::File& file, const juce::String& text)
{
    std::string error;
    return library::replaceFileThroughHiddenSibling(settingsPath(file), crlfBytes(text), error);
}

juce::String formatJson(const juce::var& value)
{
    return juce::JSON::toString(value, false, 15);
}

juce::var parseObject(const juce::String& text)
{
    // The reader refuses an oversized text before reading it; the settings files' own,
    // smaller depth limit is checked once the text is known to be within its caps.
    juce::var parsed;
    juce::String error;
    if (!readJson(text, parsed, error) || !isObject(parsed) || !jsonNestingWithin(text, kMaxDepth))
        return {};
    return parsed;
}

juce::var readObject(const juce::File& file)
{
    // The size is checked before loading, so an oversized file is never read into memory.
    if (!file.existsAsFile() || file.getSize() > kMaxFileBytes)
        return {};
    return parseObject(loadUtf8File(file));
}

juce::File keepUnreadable(const juce::File& file)
{
    const juce::File copy = file.getSiblingFile(file.getFileName() + ".unreadable");
    std::string error;
    // A missing file or a failed copy gives an empty File, so the caller can tell that nothing was
    // kept.
    if (!file.existsAsFile() || !library::copyFile(settingsPath(file), settingsPath(copy), library::kTempSuffix, error))
        return {};
    return copy;
}

bool isObject(const juce::var& value)
{
    return !value.isArray() && value.getDynamicObject() != nullptr;
}

int toInt(const juce::var& value)
{
    if (value.isInt())
        return static_cast<int>(value);
    if (value.isInt64())
        return settingsClampToInt(static_cast<juce::int64>(value));
    if (value.isDouble())
        return settingsClampToInt(static_cast<double>(value));
    if (value.isBool())
        return static_cast<bool>(value) ? 1 : 0;
    // Text is read up to its first character that is not part of a whole number: " 12.9" gives 12,
    // and "abc" gives 0.
    if (value.isString())
        return settingsClampToInt(value.toString().trim().getLargeIntValue());
    return 0;
}

bool toBool(const juce::var& value)
{
    if (value.isDouble()) {
        const double d = value;
        return d != 0.0; // NaN counts as set, as a plain conversion would
    }
    // Text counts as set when it starts with a non-zero whole number or is "true" in any case: "2"
    // and "TRUE" are true, "0" and "no" are false.
    if (value.isString())
        return value.toString().trim().getLargeIntValue() != 0 || value.toString().equalsIgnoreCase("true");
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<bool>(value);
    return false;
}

int intField(const juce::var& object, const char* key, int fallback)
{
    return settingsHas(object, key) ? toInt(object[key]) : fallback;
}

bool boolField(const juce::var& object, const char* key, bool fallback)
{
    return settingsHas(object, key) ? toBool(object[key]) : fallback;
}

float floatField(const juce::var& object, const char* key, float fallback)
{
    if (!settingsHas(object, key))
        return fallback;
    const juce::var& v = object[key];
    // Stays 0 for a present null, object or array, so those give 0 rather than the fallback.
    double d = 0.0;
    if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
        d = static_cast<double>(v);
    else if (v.isString())
        d = jsonTextNumber(v.toString().toRawUTF8());
    // Must come before the clamp, which would turn an infinity into the largest float and let NaN
    // through.
    if (!std::isfinite(d))
        return fallback;
    constexpr double big = static_cast<double>(std::numeric_limits<float>::max());
    // Converting a double beyond float's range is undefined, so 1e39 is first held at about
    // 3.4e38.
    return static_cast<float>(std::clamp(d, -big, big));
}

juce::String stringField(const juce::var& object, const char* key, const juce::String& fallback)
{
    if (!settingsHas(object, key))
        return fallback;
    const juce::var& v = object[key];
    // A present null, object or array gives empty text, not the fallback; the fallback is for an
    // absent key alone.
    if (v.isObject() || v.isArray() || v.isVoid() || v.isUndefined())
        return {};
    return v.toString();
}

} // namespace jorv::ui::settings
