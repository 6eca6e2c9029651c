// The eight-pad drum kit of one player.
//
// Stand-in: silent. It writes silence into every pair it is handed, publishes the per-block
// flags as "nothing sounded" and keeps the sequencer's part gate open.
#pragma once

#include "jorv/synth/SynthEvent.h"

#include <cstdint>

namespace jorv {

struct PlayerState;
struct Transport;

class KitEngine {
public:
    void prepare(double rate);
    void syncKit(PlayerState& state) { }
    void syncParts(PlayerState& state, bool playing, int toBar, int frames);
    void process(PlayerState& state, const Transport& transport, double rate, const synth::SynthEvent* events,
        int count, float* mainLeft, float* mainRight, float* kickLeft, float* kickRight, int frames, float* apartLeft,
        float* apartRight, float* key);
    bool isSounding() const { return false; }
    void kill() { }

    double sampleRate = 48000.0;
    std::uint8_t partsBefore = 0xff;
    std::uint8_t partsAfter = 0xff;
    std::int32_t partsSwitchAt = 0;
    bool kickSounded = false;
    bool apartUsed = false;
};

} // namespace jorv
