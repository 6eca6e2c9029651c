/*
 * Splits a row's style text into words and translates sources and kinds into the words used for
 * them. toString and parseSource share one table, so a source's word reads back as the same
 * source.
 */
#include "jorv/library/SampleTags.h"

#include <array>

namespace jorv::library {

namespace {
// Indexed by the number of each Source: a new one needs its word at the matching position and a
// larger array size.
constexpr std::array<const char*, 7> kSourceWords {"default", "folder", "filename", "duration", "ai", "user", "audio"};
}

std::vector<std::string> SampleTags::styleTags() const
{
    std::vector<std::string> words;
    if (!style.value)
        return words;
    const std::string& text = *style.value;
    std::size_t start = 0;
    // After a trailing space start equals the size; the search then finds nothing and the loop
    // ends without adding an empty word.
    while (start <= text.size()) {
        const std::size_t end = text.find(' ', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            words.emplace_back(text, start, stop - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

bool SampleTags::hasStyle(std::string_view word) const
{
    // Whole words are compared, so "house" is not found in "deephouse".
    for (const auto& w : styleTags())
        if (w == word)
            return true;
    return false;
}

const char* toString(Source source)
{
    const auto i = static_cast<std::int32_t>(source);
    if (i < 0 || i >= static_cast<std::int32_t>(kSourceWords.size()))
        return "?";
    return kSourceWords[static_cast<std::size_t>(i)];
}

bool parseSource(std::string_view text, Source& out)
{
    for (std::size_t i = 0; i < kSourceWords.size(); ++i) {
        if (text == kSourceWords[i]) {
            out = static_cast<Source>(i);
            return true;
        }
    }
    return false;
}

const char* toString(Kind kind)
{
    return kind == Kind::Loop ? "loop" : "one-shot";
}

} // namespace jorv::library
