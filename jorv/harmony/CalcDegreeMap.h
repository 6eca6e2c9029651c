// Degree maps: what a loop or a progression means in the project key, chord by chord and
// bar by bar, with the loop's notes named by scale degree, and the lines the AI writers read.
#pragma once

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/SampleMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jorv::harmony::calculator {

struct DegreeBeat {
    std::int32_t beat = 0; // from the loop's start
    std::string chord; // the moved chord's word, "N.C." without one
    std::string numeral; // in the project key
    std::string own; // the unmoved chord's numeral in the loop's own key
    double p = 0.0;
    bool implied = false;

    friend bool operator==(const DegreeBeat&, const DegreeBeat&) = default;
};

struct DegreeBar {
    std::int32_t bar = 1; // from 1
    std::string chord; // those of one representative beat
    std::string numeral;
    std::string own;
    bool implied = false; // the map bar's flag
    std::vector<DegreeBeat> beats; // four, or fewer in a short last bar
};

// A loop note named in the key.
struct KeyedNote {
    double start = 0.0; // beats
    double end = 0.0;
    std::int32_t pitch = 0; // after the move
    double level = 0.0;
    std::string word; // its degree word
};

struct DegreeMap {
    Move move; // the loop's move; "a progression — not moved" for a chord track
    std::string keyName;
    std::vector<DegreeBar> bars;
    std::vector<KeyedNote> notes; // empty for a progression
};

// A loop's map, after moving it onto the key.
DegreeMap degreeMap(const SampleMap& map, const Key& key);
// A progression's map; a bar shows its most frequent chord.
DegreeMap degreeMapOf(const ChordTrack& track, const Key& key);
// One line per bar: "bar 1 · Am vi (own: i) implied · A(6) C(1)".
std::vector<std::string> degreeText(const DegreeMap& map);

} // namespace jorv::harmony::calculator
