// What crosses between the user interface and a player's whole-song deck: songs to load,
// transport commands, and the readouts the deck publishes after every block.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/state/engine/SeqLock.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace jorv {
struct SampleData;
}

namespace jorv::track {

// Bar n of a song starts at firstDownbeatSec + n * 240 / bpm; bpm 0 or less: no grid.
struct DeckGrid {
    double bpm = 0.0;
    double firstDownbeatSec = 0.0;
};

// One song handed to a deck; travels by owning pointer and is released on the message thread.
struct DeckLoad {
    std::shared_ptr<const SampleData> sample;
    DeckGrid grid;
    std::int32_t homeBar = 0;
    double homeSec = 0.0;
};

// One deck transport command, copied by value through the command ring.
struct DeckCommand {
    enum Kind : std::uint8_t {
        kGrid = 0,
        kJumpBar = 1,
        kSeek = 2,
        kUnload = 3,
        kQuantize = 4,
        kJumpBars = 5,
        kLoopIn = 6,
        kLoopHalf = 7,
        kLoopDouble = 8,
        kLoopExit = 9,
        kCuePress = 10,
        kCueRelease = 11,
        kSetCue = 12,
        kHotCueJump = 13,
    };

    std::uint8_t kind = kGrid;
    DeckGrid grid;
    std::int32_t bar = 0; // a bar, or a signed count of bars
    double value = 0.0; // seconds, bars or a song beat, by kind
    std::int32_t quantize = 0; // 0 bar, 1 sixteenth, 2 now
    double loopBars = 0.0;
};

constexpr std::int32_t kNoBar = std::numeric_limits<std::int32_t>::min();

// The deck's state after a block, as the deck controls show it.
struct DeckView {
    bool hasSong = false;
    bool playing = false;
    std::int32_t phase = 0;
    double positionSec = 0.0;
    double positionBeat = 0.0;
    std::int32_t positionBar = kNoBar;
    double rate = 0.0;
    std::int32_t targetBar = kNoBar;
    std::int32_t markKind = 0;
    std::int32_t quantize = 0;
    bool loopShown = false;
    double loopStartBar = 0.0;
    double loopEndBar = 0.0;
    std::int32_t homeBar = 0;
    double homeBeat = 0.0;
    double cueBeat = 0.0;
    double cueSec = 0.0;
    bool cueSet = false;
    double cueLoopBars = 0.0;
    bool cueHeld = false;
    std::int64_t blockEndFrame = 0;
};

// The deck readouts at the end of a PlayerState. Only the deck writes them (the hot-cue
// start also by the engine's launch step); the user interface polls.
struct DeckReadouts {
    SeqLocked<DeckView> view; // published once per block; readers copy whole records
    AtomicParam<std::uint8_t> hasSong {0}; // a song is loaded (set at load time)
    AtomicParam<std::int32_t> stemState {0}; // -1 while a stem crossfade runs, else the mask played
    AtomicParam<std::uint8_t> hotCueStart {0}; // 0 none, 1 waiting for the master, 2 started with it
    AtomicParam<double> hotCueBar {0.0}; // master beat of the bar the hot cue started on
};

} // namespace jorv::track
