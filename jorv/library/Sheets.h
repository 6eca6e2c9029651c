// The prompt documents compiled into the program: the genre sheets ("genres/<name>.md"), the
// writers' role files ("prompts/roles/<role>.md"), the producer's and the writers' system
// prompts ("prompts/producer.md", "prompts/writer.md"). The files live in the source tree
// under genres/ and prompts/ and are turned into a constant table when the program is built;
// every lookup goes to that table only, never to a file.
//
// A document holds a note for human readers, a line "---" and then the body that is sent; a
// document without such a line is sent whole. Placeholders in a body are keys between braces.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::library {

struct ProducerDoc {
    const char* path; // such as "genres/house.md"
    const char* text; // UTF-8 with LF line ends, followed by a NUL byte
    std::size_t length; // bytes of text, the NUL not counted
};

using DocTable = std::span<const ProducerDoc>;

namespace detail {
// How many documents the program carries: fifteen genre sheets, five role files and the
// producer's and the writers' prompts.
inline constexpr std::size_t kProducerDocCount = 22;

// The embedded documents: the genre sheets, then the role files, then the two prompts, each
// group in byte order of its paths.
extern const DocTable kProducerDocs;
} // namespace detail

// The text of the document at exactly this path (case-sensitive); an empty view when none.
std::string_view producerDoc(std::string_view path);
std::string_view producerDoc(DocTable docs, std::string_view path);

// The names of the genre sheets ("house", "drum-and-bass", ...) in byte order.
std::vector<std::string> genreSheetNames();
std::vector<std::string> genreSheetNames(DocTable docs);

// "genres/" + name + ".md", taken as given; empty for an empty or unknown name.
std::string_view genreSheet(std::string_view name);
std::string_view genreSheet(DocTable docs, std::string_view name);

// "prompts/roles/" + role + ".md"; empty for an empty or unknown role.
std::string_view roleDoc(std::string_view role);
std::string_view roleDoc(DocTable docs, std::string_view role);

// What is sent of a document: everything after its first "---" line (a line that is three
// hyphens once blanks are trimmed), trimmed; the whole text trimmed when it has no such line.
std::string promptBody(std::string_view document);

// Every "{key}" of each pair, in the order given, replaced by its value. The search goes on
// after an inserted value, so a value is never filled into itself; later pairs see the
// values of earlier ones. Keys without a pair stay as they are.
std::string fillPrompt(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

} // namespace jorv::library
