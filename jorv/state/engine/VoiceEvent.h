// One event for a player's sound source, carried through the player's event ring.
#pragma once

#include <cstdint>

namespace jorv {

struct VoiceEvent {
    enum Kind : std::uint8_t {
        kStart = 0, // a loop starts in phase from `beat`
        kStop = 1, // let the sound fade out
        kKill = 2, // stop at once with a short fade, tail dropped
        kTrigger = 3, // trigger or note on
        kNoteOff = 4,
    };

    std::uint8_t kind = kStart;
    std::int32_t offset = 0; // frame offset inside the block in which the event is taken
    float position = 0.0f; // trigger start as a fraction of the sample
    float note = 0.0f; // semitone offset, pad index or slice index
    float velocity = 1.0f;
    double beat = 0.0; // for a start: the beat from which the loop runs in phase
    bool aligned = false; // the sender compensated for the render latency: start `lead` early
    std::int32_t lead = 0;
    bool live = false; // from a held key rather than the sequencer
};

} // namespace jorv
