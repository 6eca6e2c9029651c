// Sample maps and fit contexts for the ranking and crate tests: one-bar loops at 120 BPM that
// the calculator can use, keyed to A minor, some sitting in the key and some rubbing it.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/harmony/SampleMap.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jorv::library::test {

struct Played {
    double start; // beats at 120 BPM
    double length;
    int pitch;
};

inline std::shared_ptr<const harmony::SampleMap> loopMap(
    const std::string& path, const std::vector<Played>& notes, int tonic = 9, const char* mode = "minor")
{
    harmony::SampleMap m;
    m.id = path;
    m.name = path.substr(path.rfind('/') + 1);
    m.path = path;
    m.seconds = 2.0;
    m.tempo.bpm = 120;
    m.tempo.bars = 1;
    m.tempo.beats = 4;
    m.tempo.lengthOk = true;
    harmony::MapBar bar;
    bar.beats.resize(4);
    m.bars.push_back(bar);
    for (const Played& p : notes)
        m.notes.push_back({p.start * 0.5, p.length * 0.5, p.pitch, 0.8, 0});
    harmony::KeyAnswer k;
    k.tonic = tonic;
    k.modeWord = mode;
    m.key = k;
    return std::make_shared<const harmony::SampleMap>(std::move(m));
}

// An A minor chord held for the bar: what the band already plays.
inline std::shared_ptr<const harmony::SampleMap> aMinorBed()
{
    return loopMap("/band/bed.wav", {{0, 4, 45}, {0, 4, 48}, {0, 4, 52}, {0, 4, 57}});
}

// Notes of A minor's chord: sits with the bed.
inline std::shared_ptr<const harmony::SampleMap> inKey(const std::string& path)
{
    return loopMap(path, {{0, 1, 57}, {1, 1, 60}, {2, 1, 64}, {3, 1, 60}});
}

// Semitones against every chord tone: rubs the bed.
inline std::shared_ptr<const harmony::SampleMap> offKey(const std::string& path)
{
    return loopMap(path, {{0, 2, 58}, {0, 2, 61}, {2, 2, 63}, {2, 2, 56}});
}

// A context in A minor whose map lookup answers from the given table.
inline FitContext fitContext(std::map<std::string, std::shared_ptr<const harmony::SampleMap>> maps,
    std::vector<FitAgainst> against, double weight)
{
    FitContext c;
    c.mapOf = [maps = std::move(maps)](const std::string& path) -> std::shared_ptr<const harmony::SampleMap> {
        const auto it = maps.find(path);
        return it == maps.end() ? nullptr : it->second;
    };
    c.key = *harmony::calculator::projectKey(9, "minor");
    c.against = std::move(against);
    c.weight = weight;
    return c;
}

} // namespace jorv::library::test
