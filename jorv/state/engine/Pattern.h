// Notes and the immutable note list handed to the sequencer.
#pragma once

#include <cstdint>
#include <vector>

namespace jorv {

// Field names are the keys under which notes are saved.
struct Note {
    double start = 0.0; // beats from the pattern's start
    double len = 0.0; // beats
    std::int32_t semi = 0; // semitone offset, pad index or slice index, by the player's mode
    float vel = 1.0f; // 0-1

    friend bool operator==(const Note&, const Note&) = default;
};

// Shared as std::shared_ptr<const Pattern>; never changed once handed over.
struct Pattern {
    std::vector<Note> notes;
    double lengthBeats = 0.0; // the sequencer counts a length below 4 beats as 4
};

} // namespace jorv
