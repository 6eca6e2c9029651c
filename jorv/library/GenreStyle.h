// The two fixed vocabularies a row's genre and style fields may hold, and the mapping of
// any word (from a path, the AI, the user or an old file) onto them.
#pragma once

#include "jorv/library/PathTokens.h"
#include "jorv/library/SampleTags.h"

#include <array>
#include <string>
#include <vector>

namespace jorv::library {

struct WordAlias {
    const char* alias;
    const char* canonical;
};

inline constexpr int kGenreCount = 19;
inline constexpr int kStyleCount = 138;
// Most style words a row's style field holds.
inline constexpr int kMaxStyleWords = 5;

extern const std::array<const char*, kGenreCount> kGenres;
extern const std::array<WordAlias, 40> kGenreAliases;
// The canonical style words, ended by a null pointer.
extern const std::array<const char*, kStyleCount + 1> kStyles;
extern const std::array<WordAlias, 78> kStyleAliases;

// One of kGenres as written there, or empty.
std::string canonicalGenre(const std::string& word);
// One of kStyles as written there, or empty; several words are never split.
std::string canonicalStyle(const std::string& word);
// At most five distinct canonical style words, in order of first appearance, joined by spaces.
std::string canonicalStyleTags(const std::vector<std::string>& words);

Field<std::string> detectGenre(const std::vector<Token>& file, const std::vector<Token>& folders);
Field<std::string> detectStyle(const std::vector<Token>& file, const std::vector<Token>& folders);

namespace detail {
// Lower-cased with spaces, hyphens, underscores and ampersands removed.
std::string foldWord(std::string_view word);
} // namespace detail

} // namespace jorv::library
