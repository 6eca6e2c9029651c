// The one reader of JSON text that comes from outside the program: files (projects,
// favourites, settings, presets, kits, caches), network replies and drag payloads. JUCE's own
// parser hangs, reads past the end of its text and overflows on damaged or hostile input, so
// nothing from outside goes to it: this reader parses with nlohmann::json's event parser,
// behind the nesting guard and the caps below, and builds the juce::var the code above expects.
//
// What it gives, for text the framework's parser read correctly, is what that parser gave:
// - The text holds one object or array (what follows it is not read); text of nothing but
//   white space reads as a void value and is no error.
// - Objects keep their members in the order of the text; of a repeated name the later value
//   is kept, in the place of the first. A member named "" is refused.
// - null reads as a void value; true and false as bools; strings as text.
// - Whole numbers read as int when they fit in 32 bits, else as int64, and beyond 64 bits as
//   double. Other numbers read as double. A number too large for a double reads as the
//   largest double of its sign and one too small as zero, so no value is ever infinite or
//   NaN: the field readers then hold it at the ends of their ranges.
// - Forms the framework read besides strict JSON are taken too, so files it accepted still
//   load: strings in single quotes, the escape "\'", and the escape "\a" that its writer puts
//   out for the bell character. Everything else that is not JSON is refused.
//
// Failures are returned: false, `out` untouched and `error` a short message, "<line>:<column>:
// error: <what>" where the place is known. Thread-safe; no state.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

namespace jorv::ui {

// Caps on one text. More bytes (of UTF-8), deeper nesting, or more distinct member names
// than these is refused before or while parsing. The names cap bounds the framework's
// process-wide pool of names, which grows by a sorted insertion per new name.
inline constexpr std::size_t kJsonMaxBytes = 16u * 1024u * 1024u;
inline constexpr int kJsonMaxDepth = 256;
inline constexpr int kJsonMaxNames = 10000;
// No object may hold more members than this (the framework looks each one up by a linear
// search, so more would cost quadratic time).
inline constexpr int kJsonMaxMembers = 1024;

// Parses `text` into `out`; see above.
bool readJson(const juce::String& text, juce::var& out, juce::String& error);

// The whole text of a file for readJson. A file larger than kJsonMaxBytes is refused with
// readJson's message before any of it is read; a file that cannot be read gives "".
bool loadJsonText(const juce::File& file, juce::String& text, juce::String& error);

// The decimal number at the start of a text, for field readers that take a numeric string:
// leading white space, an optional sign, digits with an optional point and exponent; 0 when
// there is none. Out-of-range values are held as readJson holds them; words such as "inf"
// and "nan" are no number.
double jsonTextNumber(std::string_view text);

} // namespace jorv::ui
