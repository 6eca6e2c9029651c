// One note of a part written in scale degrees: what role it plays over the chord that
// sounds at its time, rather than a pitch.
#pragma once

#include <cstdint>

namespace jorv::harmony {

// What a degree note is; the values are stored in project files and grid texts.
enum class DegreeKind : std::uint8_t {
    degree = 0, // "@n": scale degree `value` of the chord's scale
    bass = 1, // "@B": the chord's bass (its bass note, else its root)
    approachBelow = 2, // "@>": a semitone below the next chord's bass
    approachAbove = 3, // "@<": a semitone above the next chord's bass
    hand = 4, // "@": the chord in the hand
    fixed = 5, // "=n": `value` semitones above the tonic, whatever the chord
    chordTone = 6, // "#n": the `value`-th tone of the close chord above the hand
    colour = 7, // "@c": a colour tone of the chord
    passing = 8, // "@p": a key tone between its neighbours that is no chord tone
};

struct DegreeNote {
    double start = 0.0; // beats from the start of the part
    double length = 0.0; // beats
    float velocity = 0.0f; // 0 to 1
    DegreeKind kind = DegreeKind::degree;
    std::int32_t value = 0; // degree 1-7, semitone above the tonic, or tone number 1-8
    std::int32_t octave = 0; // whole octaves added to the pitch the kind gives
    std::int32_t accidental = 0; // +1 / -1 raise or lower a degree by a semitone
    bool written = false; // written as text or by the arpeggio writer, not read from play

    friend bool operator==(const DegreeNote&, const DegreeNote&) = default;
};

} // namespace jorv::harmony
