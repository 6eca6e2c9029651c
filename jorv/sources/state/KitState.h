// A kit player's eight pad samples, and the kit block of its PlayerState.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/engine/state/SpscRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace jorv {

struct SampleData;

// Eight pads, built off the audio thread and shared as std::shared_ptr<const KitSet>; never
// changed once built. A pad without a sample holds none.
struct KitSet {
    static constexpr int kPads = 8;
    std::array<std::shared_ptr<const SampleData>, kPads> pads;
};

// Settings are written by the user interface with plain stores and read once per block;
// meters are written by the audio thread and polled. Kit sets arrive through `kitInbox` and
// go back through `kitRetired`, so the audio thread never releases one.
//
// Which pads the sidechain ducks is told by jorv::library::kPadDuck: pad 0 never, pads 1 and
// 2 when their `padDucks` flag is set, pads 3 to 7 always.
struct KitState {
    static constexpr int kPads = KitSet::kPads;
    static constexpr float kMaxPadVolume = 1.5f;

    KitState()
    {
        for (auto& v : padVolume)
            v.reset(1.0f);
    }
    KitState(const KitState&) = delete;
    KitState& operator=(const KitState&) = delete;

    std::array<Param<float>, kPads> padVolume; // 0 to kMaxPadVolume, default 1
    SpscRing<std::shared_ptr<const KitSet>, 4> kitInbox; // message -> audio; holds 3
    SpscRing<std::shared_ptr<const KitSet>, 16> kitRetired; // audio -> message; holds 15
    std::array<std::atomic<std::int32_t>, kPads> padHits {}; // + 1 per hit that starts a voice
    std::array<AtomicParam<float>, kPads> padPeak {}; // held peak per pad (audio)
    std::array<AtomicParam<bool>, kPads> padMuted {};
    std::array<Param<float>, kPads> padDrive {}; // 0 to 1, default 0
    AtomicParam<std::uint8_t> keySource {0}; // 0 KICK, 1 KIT, 2 OFF
    std::array<AtomicParam<bool>, kPads> padDucks {}; // the user's duck choice; only pads 1 and 2 read it
    AtomicParam<bool> partBus {true}; // the kit gets the player's part bus for its unducked pads
    // Bit i: pad i playing (the sequencer may hit it); bit 8: apply at once (the kit engine
    // clears it with an atomic and).
    std::atomic<std::uint16_t> kitParts {0xff};
    AtomicParam<std::uint8_t> kitPadsLit {0xff}; // the playing mask the kit engine last took (audio)
};

} // namespace jorv
