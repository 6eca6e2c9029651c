// The audio-thread half of a player's effect rack.
//
// Stand-in: every effect passes the audio through unchanged. What the engine relies on is
// already real: an empty rack returns false and leaves the audio alone, a rack with an
// effect returns true, reports whether it heard signal and keeps a tail of 0.12 s.
#pragma once

#include "jorv/fx/Rack.h"

#include <cstdint>

namespace jorv::fx {

class TunePool;

class RackDsp {
public:
    // While no block runs. Allocates nothing in this stand-in.
    void prepare(double rate, int maxBlock);
    // Clears the effects' state (audio thread).
    void reset();
    // Processes the pair in place; false when every slot is empty.
    bool process(Rack& rack, float* left, float* right, int frames, TunePool& pool);

    double sampleRate = 48000.0;
    std::int32_t maxBlock = 0;
    std::int32_t tailFrames = 0; // published for the engine's idle test
    bool heard = false;
};

} // namespace jorv::fx
