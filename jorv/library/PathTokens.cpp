/*
 * Cuts text into words at separators and at lower-to-upper case changes, and keeps each word both
 * as written and lowered. tokenizePath keeps the file's words apart from the folders' words, while
 * condensed runs through the whole path from the outside in and joins the distinct words into one
 * line. wordsBelowRoot only shortens the path and leaves the rest to condensed. All of it works
 * byte by byte, so bytes outside ASCII are neither separators nor letters with a case and stay
 * inside their word.
 */
#include "jorv/library/PathTokens.h"

#include <unordered_set>

namespace jorv::library {

namespace {

bool isSeparator(char c)
{
    switch (c) {
    case '_':
    case '-':
    case '.':
    case ' ':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case '&':
    case '+':
    case '/':
    case '\\':
        return true;
    default:
        return false;
    }
}

bool isLowerAscii(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isUpperAscii(char c)
{
    return c >= 'A' && c <= 'Z';
}

void pushToken(std::vector<Token>& out, std::string_view piece)
{
    Token t;
    t.text.assign(piece);
    t.lower = detail::asciiLower(t.text);
    out.push_back(std::move(t));
}

// Cuts one separator-free piece where an upper-case letter follows a lower-case one.
void splitCamel(std::vector<Token>& out, std::string_view piece)
{
    std::size_t start = 0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        // "DeepHouse" gives Deep and House, while "FXLoop" and "loop120" stay whole: a run of
        // capitals or a digit makes no cut.
        if (isUpperAscii(piece[i]) && isLowerAscii(piece[i - 1])) {
            pushToken(out, piece.substr(start, i - start));
            start = i;
        }
    }
    if (start < piece.size())
        pushToken(out, piece.substr(start));
}

void appendTokens(std::vector<Token>& out, const std::string& text)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The end of the text acts as one more separator, so the last piece is emitted too; the
        // test on the line below drops the empty pieces between neighbouring separators.
        if (i == text.size() || isSeparator(text[i])) {
            if (i > start)
                splitCamel(out, std::string_view(text).substr(start, i - start));
            start = i + 1;
        }
    }
}

} // namespace

namespace detail {

std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (isUpperAscii(c))
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) {
                std::string part = path.substr(start, i - start);
                // Dot components are dropped, not resolved: "a/../b" gives a and b.
                if (part != "." && part != "..")
                    out.push_back(std::move(part));
            }
            start = i + 1;
        }
    }
    return out;
}

std::string stripExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // A leading dot marks no extension, and neither does a trailing one, so ".wav" and "kick."
    // come back unchanged.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return name;
    const std::size_t extLength = name.size() - dot - 1;
    // Only one to five ASCII letters or digits count as an extension: "kick.wav" gives "kick", but
    // "Vol.1 Drums" keeps its seven characters after the dot.
    if (extLength > 5)
        return name;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return name;
    }
    return name.substr(0, dot);
}

} // namespace detail

std::vector<Token> tokenize(const std::string& text)
{
    std::vector<Token> out;
    appendTokens(out, text);
    return out;
}

PathTokens tokenizePath(const std::string& path)
{
    PathTokens result;
    const auto parts = detail::components(path);
    // Without a component there is no last part to read, and the size minus one below would wrap
    // around.
    if (parts.empty())
        return result;
    appendTokens(result.file, detail::stripExtension(parts.back()));
    // The test comes before the decrement, so the walk starts at the file's parent and still
    // reaches index 0: "a/b/c.wav" visits b, then a.
    for (std::size_t i = parts.size() - 1; i-- > 0;)
        appendTokens(result.folders, parts[i]);
    return result;
}

std::string condensed(const std::string& path)
{
    std::string result;
    std::unordered_set<std::string> seen;
    std::vector<Token> tokens;
    for (const auto& part : detail::components(path)) {
        tokens.clear();
        appendTokens(tokens, detail::stripExtension(part));
        for (auto& t : tokens) {
            // Words are matched by their lowered form but the first spelling is kept:
            // "Drums/drums_Kick.wav" gives "Drums Kick".
            if (!seen.insert(t.lower).second)
                continue;
            if (!result.empty())
                result += ' ';
            result += t.text;
        }
    }
    return result;
}

std::string wordsBelowRoot(const std::string& root, const std::string& path)
{
    std::string trimmed = root;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    // The path needs at least a separator and one more byte after the root. An empty root, or one
    // made of separators only, falls back to the whole path.
    if (trimmed.empty() || path.size() < trimmed.size() + 2 || path.compare(0, trimmed.size(), trimmed) != 0)
        return condensed(path);
    const char next = path[trimmed.size()];
    // A shared prefix is not enough: the root "/lib/Kits" must not match "/lib/Kits2/a.wav".
    if (next != '/' && next != '\\')
        return condensed(path);
    const std::size_t lastSep = trimmed.find_last_of("/\\");
    std::string text = lastSep == std::string::npos ? trimmed : trimmed.substr(lastSep + 1);
    // With the root "/home/Packs/" the path "/home/Packs/Drums/kick.wav" becomes
    // "Packs/Drums/kick.wav", which condenses to "Packs Drums kick".
    text.append(path, trimmed.size(), std::string::npos);
    return condensed(text);
}

} // namespace jorv::library
