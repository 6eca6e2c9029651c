// Library rows and NOWs for the sample browser's tests, built from a few plain values.
#pragma once

#include "jorv/library/SampleTags.h"
#include "services/library/SampleMatch.h"

#include <string>

namespace jorv::ui::test {

// A row guessed from its file name: instrument -1 and tempo 0 unknown; kind 0 loop, 1
// one-shot, -1 unknown; a null text leaves its field unknown.
inline library::SampleTags tagsOf(const std::string& path, int instrument, int kind, int bpm, const char* root,
    const char* scale, library::Source rootSource = library::Source::Filename, const char* genre = nullptr,
    const char* style = nullptr)
{
    using library::Source;
    library::SampleTags row;
    row.path = path;
    if (instrument >= 0)
        row.instrument.set(instrument, 0.9f, Source::Filename);
    if (kind >= 0)
        row.kind.set(kind == 1 ? library::Kind::OneShot : library::Kind::Loop, 0.9f, Source::Filename);
    if (bpm > 0)
        row.bpm.set(bpm, 0.9f, Source::Filename);
    if (root != nullptr)
        row.root.set(root, 0.9f, rootSource);
    if (scale != nullptr)
        row.scale.set(scale, 0.9f, Source::Filename);
    if (genre != nullptr)
        row.genre.set(genre, 0.9f, Source::Filename);
    if (style != nullptr)
        row.style.set(style, 0.9f, Source::Filename);
    return row;
}

// NOW at a tempo and key; minor unless the scale word is "major" or "mixolydian".
inline samplematch::Now nowAt(double bpm, int root, const std::string& scale)
{
    samplematch::Now n;
    n.bpm = bpm;
    n.root = root;
    n.scale = scale;
    n.minor = scale != "major" && scale != "mixolydian";
    return n;
}

} // namespace jorv::ui::test
