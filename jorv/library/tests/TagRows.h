// Library rows made by hand for the store, filter and vocabulary tests.
#pragma once

#include "jorv/library/SampleTags.h"

#include <optional>
#include <string>
#include <vector>

namespace jorv::library::test {

// A row with its path and, when given, an instrument guessed from the file name.
inline SampleTags rowAt(const std::string& path, std::optional<int> instrument = std::nullopt)
{
    SampleTags r;
    r.path = path;
    if (instrument)
        r.instrument.set(*instrument, 0.95f, Source::Filename);
    return r;
}

// The same with genres and style, each from a source of its own.
inline SampleTags rowOf(const std::string& path, std::optional<int> instrument, std::optional<std::string> genre,
    std::optional<std::string> genre2 = std::nullopt, std::optional<std::string> style = std::nullopt)
{
    SampleTags r = rowAt(path, instrument);
    if (genre)
        r.genre.set(*genre, 0.9f, Source::Folder);
    if (genre2)
        r.genre2.set(*genre2, 0.8f, Source::Ai);
    if (style)
        r.style.set(*style, 0.85f, Source::Filename);
    return r;
}

using Paths = std::vector<std::string>;

inline Paths pathsOf(const std::vector<const SampleTags*>& rows)
{
    Paths out;
    for (const auto* r : rows)
        out.push_back(r->path);
    return out;
}

} // namespace jorv::library::test
