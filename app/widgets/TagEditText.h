// Text rules shared by the two tag editors' models: blanks trimmed, a typed whole number, a
// genre list item.
#pragma once

#include "jorv/library/GenreStyle.h"

#include <optional>
#include <string>
#include <string_view>

namespace jorv::ui::tagedit {

// `s` without leading and trailing spaces, tabs and line ends.
inline std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The leading digits of the trimmed text as a whole number (0 when there are none); none for
// an empty text.
inline std::optional<int> wholeNumber(std::string_view text)
{
    const std::string_view t = trim(text);
    if (t.empty())
        return std::nullopt;
    long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        if (v > 1000000)
            break; // far outside any tempo; stays refused
    }
    return static_cast<int>(v);
}

// The genre of a genre field's item: item 0 is "—" (none), item i is kGenres[i - 1].
inline std::optional<std::string> genreAt(int item)
{
    if (item < 1 || item > jorv::library::kGenreCount)
        return std::nullopt;
    return std::string(jorv::library::kGenres[static_cast<std::size_t>(item - 1)]);
}

} // namespace jorv::ui::tagedit
