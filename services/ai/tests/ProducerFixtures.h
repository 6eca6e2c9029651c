// Small library rows, grooves and FX shapes for the producer's tests.
#pragma once

#include "jorv/groove/FxShape.h"
#include "jorv/groove/Groove.h"
#include "jorv/library/SampleTags.h"

#include <optional>
#include <string>

namespace jorv::test {

// A row of the instrument, of the kind when one is given, both read from its folder.
inline library::SampleTags libraryRow(const std::string& path, int instrument, std::optional<library::Kind> kind)
{
    library::SampleTags row;
    row.path = path;
    row.instrument.set(instrument, 0.9f, library::Source::Folder);
    if (kind)
        row.kind.set(*kind, 0.9f, library::Source::Folder);
    return row;
}

// A groove of 122 BPM stated, swing 54 and 58, 9.4 hits a bar.
inline groove::Groove measuredGroove(bool kick, double confidence)
{
    groove::Groove g;
    g.bpm = 122.0;
    g.bpmFrom = "stated";
    g.swing8 = 54.0;
    g.swing16 = 58.0;
    g.kick = kick;
    g.density = 9.4;
    g.confidence = confidence;
    return g;
}

inline fx::FxShape fxShape(fx::Kind kind, double seconds, double peakSeconds)
{
    fx::FxShape s;
    s.shape = kind;
    s.seconds = seconds;
    s.peakSeconds = peakSeconds;
    s.confidence = 0.8;
    return s;
}

} // namespace jorv::test
