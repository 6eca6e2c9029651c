// Odds lines: for every chord of the settled progression, which notes are strong choices on
// the beat, which pass off the beat and which to avoid, weighed against the chord and the key.
#pragma once

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordTrack.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jorv::harmony::calculator {

// Weights per role: 0 root, 1 third, 2 fifth, 3 other chord tone, 4 added tone, 5 ninth,
// 6 scale tone, 7 rub (a semitone above a chord tone), 8 outside the key.
struct OddsWeights {
    std::array<double, 9> onBeat {1.0, 0.8, 0.75, 0.45, 0.45, 0.2, 0.06, 0.01, 0.0};
    std::array<double, 9> offBeat {0.6, 0.55, 0.55, 0.4, 0.4, 0.35, 0.3, 0.2, 0.02};
};

struct Odd {
    std::int32_t pc = 0;
    std::int32_t role = 0;
    double share = 0.0; // of the twelve weights

    friend bool operator==(const Odd&, const Odd&) = default;
};

// A run of beats under one chord within one bar.
struct OddsSpan {
    std::int32_t bar = 1; // of its first beat, from 1
    std::int32_t first = 0; // its first beat
    std::int32_t end = 0; // one past its last beat
    BeatChord chord;
    std::string word;
    std::string numeral;
    std::vector<Odd> onBeat;
    std::vector<Odd> offBeat;
};

// One line per run of the track's chords.
std::vector<std::string> oddsLinesOf(const ChordTrack& track, const Key& key);
// The role of a pitch class against a chord in the key.
int oddsRole(int pc, const BeatChord& chord, const Key& key);
// The pitch classes with a share above 0, largest first.
std::vector<Odd> oddsFor(const BeatChord& chord, const Key& key, const std::array<double, 9>& weights);
std::vector<OddsSpan> oddsSpans(const std::vector<BeatChord>& beats);
std::string oddsLine(const OddsSpan& span);

} // namespace jorv::harmony::calculator
