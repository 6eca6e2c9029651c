// Text in UTF-8 bytes (names, paths, messages, words from files and replies) as the
// framework's strings. Strict UTF-8 comes through as it is; a byte that is not part of
// well-formed UTF-8 shows as U+FFFD, so a broken name is still shown whole and never cut
// short or misread.
//
// Bytes from outside the program (files, hand edits, network replies, drag payloads, caches,
// process output, environment values) become text only here, before anything trims, cuts,
// splits or compares them: the framework's own conversions keep malformed bytes as they are,
// and its string functions then read past the end of a character cut short.
//
// Paths are bytes too, and only path text names a file (pathFromUtf8; for paths inside the
// library, a project, a scene or an option, services/project/FileKinds.h's outsideFile): a
// row whose path is not path text stays in the library as it is but is left out of the
// passes (which log how many), the maps, picks and loads, and a project's sample shows as
// missing. Folders are listed with
// std::filesystem, as bytes, never through the framework, whose listing reads a name that is
// not UTF-8 past its end (the stores, the tagger's walk, song walks, the copy of an older
// support folder).
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace jorv::ui {

juce::String fromUtf8(std::string_view text);

// The text of a text file's bytes: a UTF-8 byte-order mark at the very start (which some
// editors write) is dropped, and the rest read by fromUtf8.
juce::String fromUtf8File(std::string_view bytes);

// The whole text of `file` read by fromUtf8File; "" when it is missing or cannot be read.
juce::String loadUtf8File(const juce::File& file);

// Bytes that name a file (a full path or a file name) as text, or nothing when they are not
// path text (strict UTF-8 without NUL): replaced or read in another encoding, they would name
// another file.
std::optional<juce::String> pathFromUtf8(std::string_view bytes);

// Text and paths the framework made of outside bytes without checking them (what another
// program drops on a window, a chosen file): their bytes read again by the rules above.
juce::String checkedText(const juce::String& text);
std::optional<juce::String> checkedPath(const juce::String& path);

} // namespace jorv::ui
