// The synth's and the kit's note event, until the synth's own header is in the tree.
//
// Temporary: the record below is the one the synth defines; once
// "jorv/synth/SynthEvent.h" exists this header only forwards to it.
#pragma once

#if __has_include("jorv/synth/SynthEvent.h")
#include "jorv/synth/SynthEvent.h"
#else

#include <cstdint>

namespace jorv::synth {

enum SynthEventKind : std::uint8_t {
    NoteOff = 0, // releases the note
    StopSequenced = 1, // releases what the sequencer started, keeps held keys
    Kill = 2, // fades every sounding slot out
    NoteOn = 3, // starts the note
};

// One note event of a synth or kit player inside one block.
struct SynthEvent {
    std::int32_t frame = 0; // offset inside the block
    std::uint8_t kind = NoteOn;
    std::int32_t note = 0; // semitones from middle C (pad index for the kit)
    float velocity = 1.0f;
    bool live = false; // from a held key rather than the sequencer
};

inline constexpr int kMaxSynthEvents = 128;

} // namespace jorv::synth

#endif
