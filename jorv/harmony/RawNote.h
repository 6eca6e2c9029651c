// A note as a text grid wrote it, before it is cleaned into a player's note.
#pragma once

namespace jorv::library {

struct RawNote {
    double start = 0.0; // beats from the start of the part
    double length = 0.0; // beats
    int pitch = 0; // semitones from the key's root as written; 0 for a drum hit
    float velocity = 0.0f; // 0 to 1

    friend bool operator==(const RawNote&, const RawNote&) = default;
};

} // namespace jorv::library
