// The musician's own words: instruments of their own under one of the eighteen, and words
// that name a bundle of genres, style words and a tempo window. Kept apart from the
// program's built-in vocabularies so that no word means two things.
#pragma once

#include "jorv/library/PathTokens.h"
#include "jorv/library/SampleTags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

struct UserInstrument {
    std::string name;
    int parent = -1; // index 0-17 of the instrument it sits under
    std::vector<std::string> aliases;
    bool operator==(const UserInstrument&) const = default;
};

struct Concept {
    std::string name;
    int band = 0; // 0 the genre chip row, 1 the style chip row
    std::vector<std::string> aliases;
    std::optional<std::string> genre;
    std::optional<std::string> genre2;
    std::vector<std::string> style;
    std::optional<int> bpmLo;
    std::optional<int> bpmHi;

    // Whether a row is an instance of the word.
    bool matches(const SampleTags& row) const;
    // One line such as "soul + mellow, up to 90 bpm".
    std::string definition() const;
    bool operator==(const Concept&) const = default;
};

enum class VocabKind : std::int32_t { Instrument = 0, Word = 1 };

struct UserVocab {
    std::vector<UserInstrument> instruments;
    std::vector<Concept> concepts;

    // Lookups compare canonical words byte for byte; pointers stay valid until the next change.
    const UserInstrument* instrument(std::string_view name) const;
    const Concept* conceptNamed(std::string_view name) const;
    const UserInstrument* instrumentForWord(std::string_view word) const;
    std::vector<const UserInstrument*> childrenOf(int instrument) const;

    // Why the word may not be used; empty when it may.
    std::string reasonRefused(std::string_view word, VocabKind kind) const;
    // Empty when added, else the refusal text; a refused entry changes nothing.
    std::string add(UserInstrument entry);
    std::string add(Concept entry);
    // Removes entries by name (not by alias); true when anything went.
    bool remove(std::string_view word);

    bool empty() const { return instruments.empty() && concepts.empty(); }

    // The text of "vocabulary.txt".
    std::string toText() const;
    // Reads what it can of such a text, line by line; never fails.
    static UserVocab fromText(std::string_view text);

    bool operator==(const UserVocab&) const = default;
};

// Letters and digits only, ASCII lower case: "Top-Loops" → "toploops".
std::string canonicalWord(std::string_view text);
// Whether the tokens say the word, as one token or as two neighbouring ones.
bool tokensSay(const std::vector<Token>& tokens, std::string_view word);

} // namespace jorv::library
