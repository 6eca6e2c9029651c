// Cutting file names, folder names and typed text into words: every guess the library
// makes from a name starts from these tokens.
#pragma once

#include <string>
#include <vector>

namespace jorv::library {

struct Token {
    std::string text; // as written
    std::string lower; // ASCII A-Z lowered byte by byte; detectors compare this
    bool operator==(const Token&) const = default;
};

struct PathTokens {
    std::vector<Token> file; // words of the file name without its extension
    std::vector<Token> folders; // words of every folder, nearest folder first
};

std::vector<Token> tokenize(const std::string& text);
PathTokens tokenizePath(const std::string& path);
// The distinct words of a path in order of first appearance: the line the AI tagger sends
// in place of a path.
std::string condensed(const std::string& path);
// Like `condensed`, but the folders above the library root (not the root's own name) are left out.
std::string wordsBelowRoot(const std::string& root, const std::string& path);

namespace detail {
std::vector<std::string> components(const std::string& path);
std::string stripExtension(const std::string& name);
// ASCII-only lower-casing; bytes of UTF-8 sequences are kept as they are.
std::string asciiLower(std::string text);
} // namespace detail

} // namespace jorv::library
