// The wavetable synth of one player.
//
// Stand-in: silent. It already sorts a block's note list the way the synth needs it, so the
// engine's note handling is the same now as with the real synth.
#pragma once

#include "jorv/synth/SynthEvent.h"

#include <cstdint>

namespace jorv {
struct PlayerState;
struct Transport;
} // namespace jorv

namespace jorv::synth {

class Wavetables;

class SynthEngine {
public:
    // While no block runs; maxBlock is not needed.
    void prepare(double sampleRate, int maxBlock, const Wavetables* tables);
    // Writes (not adds) one block into left/right.
    void process(PlayerState& state, const Transport& transport, const SynthEvent* events, int count, float* left,
        float* right, int frames);
    bool isSounding() const { return false; }
    void kill() { }

    // Sorts in place, stable, by frame and then kind (a note off before a note on at one
    // frame). Allocation-free: lists are at most 128 long.
    static void sortEvents(SynthEvent* events, int count);

    const Wavetables* tables = nullptr;
    double sampleRate = 48000.0;
    bool pitchSnap = false; // set by the engine's retune at a retune bar
};

} // namespace jorv::synth
