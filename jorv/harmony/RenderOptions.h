// The role a degree part plays and how it is rendered into notes.
#pragma once

#include <cstdint>

namespace jorv::harmony {

// Only `bass` changes how notes are read and voiced; `chords` differs from `melody` only
// through the options its callers choose.
enum class Role : std::int32_t {
    bass = 0,
    chords = 1,
    melody = 2,
};

struct RenderOptions {
    bool stackNotes = false; // a step may sound several pitches at once
    bool keepRegister = false; // keep rendered octaves; false folds every pitch above the tonic
    bool noAnticipation = false; // never judge a note shortly before a change by the next chord
    bool holdThroughChanges = false; // a written note held across a change keeps its first pitches
    std::int32_t scaleMode = -1; // scale mode 0-8 of the key, or -1: from the key's minor flag
    bool keyStrict = false; // keep pitches inside the key's scale

    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

} // namespace jorv::harmony
