// One note event of a synth or kit player inside one block. The sequencer and the block
// loop fill a player's list (at most kMaxSynthEvents per block), sort it and hand it to
// the synth or kit engine in the same block.
#pragma once

#include <cstdint>

namespace jorv::synth {

enum SynthEventKind : std::uint8_t {
    NoteOff = 0, // releases the note
    StopSequenced = 1, // releases what the sequencer started, keeps held keys
    Kill = 2, // fades every sounding slot out
    NoteOn = 3, // starts the note
};

struct SynthEvent {
    std::int32_t frame = 0; // offset inside the block
    std::uint8_t kind = NoteOn;
    std::int32_t note = 0; // semitones from middle C (pad index for the kit)
    float velocity = 1.0f;
    bool live = false; // from a held key rather than the sequencer
};

inline constexpr int kMaxSynthEvents = 128;

} // namespace jorv::synth
