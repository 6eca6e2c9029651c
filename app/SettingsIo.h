// Reading and writing the small JSON settings files of the support folder.
//
// Files are replaced whole: the text goes to a sibling which is then moved over the file, so a
// failed write leaves the previous file as it was. What is written here is the user's own:
// every file (and its sibling) is made readable by its owner alone, through the writers of
// jorv/library/LibraryFiles.h. Readers take what they find: every field is read with a
// fallback, and no value of any type can throw or overflow.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace jorv::ui::settings {

// Writes `text` with its line ends turned into "\r\n", as UTF-8 without a byte-order mark,
// to `file` + ".tmp", then moves it over `file`, creating the folder first. The file ends up
// with mode 0600. False when any step failed (the old file is then untouched).
bool writeWhole(const juce::File& file, const juce::String& text);

// The same bytes as the framework's File::replaceWithText(text, false, false, "\r\n") writes,
// through a hidden sibling named as the framework names it, but made exclusively and private
// (mode 0600) like writeWhole's. For the support folder's files that the framework used to
// replace: the general settings, the display mode, the recent list, caches.
bool replaceWithText(const juce::File& file, const juce::String& text);

// `text` as UTF-8 with every line end "\r\n" (an "\r\n" is kept, a lone "\n" becomes one).
std::string crlfBytes(const juce::String& text);

// The JSON text of `value` in the library's multi-line layout with at most 15 decimals.
juce::String formatJson(const juce::var& value);

// The file's JSON object; a void var when the file is missing, a folder, unreadable, larger
// than kMaxFileBytes, nested deeper than kMaxDepth, or does not hold a JSON object.
juce::var readObject(const juce::File& file);

// The JSON object of a text, read by the JSON reader of outside text (app/JsonRead.h, with its
// caps) and nested no deeper than kMaxDepth.
juce::var parseObject(const juce::String& text);

// Copies a file that could not be read to a sibling named file + ".unreadable" (replacing
// an older one, mode 0600), so that the next save does not destroy what the user had.
// Returns the copy.
juce::File keepUnreadable(const juce::File& file);

inline constexpr juce::int64 kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxDepth = 64;

// Whether `value` is a JSON object (the library also counts arrays as objects).
bool isObject(const juce::var& value);

// Fields of a JSON object with the fallback when the key is absent. Present values of
// another type convert as the JSON library converts them, with numbers outside the
// target's range held at its ends and non-finite floats giving the fallback.
int intField(const juce::var& object, const char* key, int fallback);
bool boolField(const juce::var& object, const char* key, bool fallback);
float floatField(const juce::var& object, const char* key, float fallback);
juce::String stringField(const juce::var& object, const char* key, const juce::String& fallback);

// The same conversions for a value itself.
int toInt(const juce::var& value);
bool toBool(const juce::var& value);

} // namespace jorv::ui::settings
