/*
 * Looks up documents in a table by exact path, lists the genre names in it and prepares a
 * document's text for use. The overloads without a table pass the built-in one to the same code.
 * The view from genreSheet or roleDoc can go through promptBody, which drops the note, and then
 * through fillPrompt, which puts in the values. Lookups return views into the document's own text,
 * while the last two return new strings.
 */
#include "jorv/library/Sheets.h"

#include <algorithm>

namespace jorv::library {

namespace {

constexpr std::string_view kGenrePrefix = "genres/";
constexpr std::string_view kRolePrefix = "prompts/roles/";
constexpr std::string_view kSuffix = ".md";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view lookUp(DocTable docs, std::string_view prefix, std::string_view name)
{
    if (name.empty())
        return {};
    std::string path;
    path.reserve(prefix.size() + name.size() + kSuffix.size());
    path.append(prefix).append(name).append(kSuffix);
    // The path is a local string, but the returned view refers to the document's text and so
    // outlives it.
    return producerDoc(docs, path);
}

} // namespace

std::string_view producerDoc(std::string_view path)
{
    return producerDoc(detail::kProducerDocs, path);
}

std::string_view producerDoc(DocTable docs, std::string_view path)
{
    for (const ProducerDoc& doc : docs)
        if (path == doc.path)
            return std::string_view(doc.text, doc.length);
    return {};
}

std::vector<std::string> genreSheetNames()
{
    return genreSheetNames(detail::kProducerDocs);
}

std::vector<std::string> genreSheetNames(DocTable docs)
{
    std::vector<std::string> names;
    for (const ProducerDoc& doc : docs) {
        const std::string_view path = doc.path;
        // The strict comparison leaves out a bare "genres/.md" and keeps the length below from
        // wrapping around. For "genres/house.md" it is 15 - 7 - 3 = 5, which gives "house".
        if (path.size() > kGenrePrefix.size() + kSuffix.size() && path.starts_with(kGenrePrefix)
            && path.ends_with(kSuffix))
            names.emplace_back(path.substr(kGenrePrefix.size(), path.size() - kGenrePrefix.size() - kSuffix.size()));
    }
    // Sorting here makes the result independent of the table's order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string_view genreSheet(std::string_view name)
{
    return genreSheet(detail::kProducerDocs, name);
}

std::string_view genreSheet(DocTable docs, std::string_view name)
{
    return lookUp(docs, kGenrePrefix, name);
}

std::string_view roleDoc(std::string_view role)
{
    return roleDoc(detail::kProducerDocs, role);
}

std::string_view roleDoc(DocTable docs, std::string_view role)
{
    return lookUp(docs, kRolePrefix, role);
}

std::string promptBody(std::string_view document)
{
    std::size_t start = 0;
    while (start < document.size()) {
        const std::size_t end = document.find('\n', start);
        const std::string_view line
            = document.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Only the first such line divides the document; later ones remain in the body.
        if (trimmed(line) == "---") {
            // A divider on the last line means an empty body, not a document without a divider.
            if (end == std::string_view::npos)
                return {};
            return std::string(trimmed(document.substr(end + 1)));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::string(trimmed(document));
}

std::string fillPrompt(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values) {
        const std::string token = "{" + key + "}";
        std::size_t at = text.find(token);
        while (at != std::string::npos) {
            text.replace(at, token.size(), value);
            // Going on behind the inserted text ends the loop even if a value contains its own
            // key: "{a}" filled with "x{a}" is replaced once.
            at = text.find(token, at + value.size());
        }
    }
    return text;
}

} // namespace jorv::library
