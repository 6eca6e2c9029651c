// A kit player's eight pad samples, and the kit block of its PlayerState.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/state/engine/SpscRing.h"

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

// The kit engine's read caches: for each pad the reads of its first kFrames frames (left,
// then right) and the position of every fourth of them. Made and written through off the
// audio thread, so its pages are in memory before the audio thread first writes to them.
struct KitReadStore {
    static constexpr int kFrames = 1 << 15; // about 0.7 s at 48 kHz
    static constexpr int kPositions = kFrames / 4;

    KitReadStore();
    KitReadStore(const KitReadStore&) = delete;
    KitReadStore& operator=(const KitReadStore&) = delete;

    float* left(int pad) const { return frames.get() + static_cast<std::size_t>(2 * pad) * kFrames; }
    float* right(int pad) const { return left(pad) + kFrames; }
    double* at(int pad) const { return positions.get() + static_cast<std::size_t>(pad) * kPositions; }

    std::unique_ptr<float[]> frames; // 2 * kPads * kFrames
    std::unique_ptr<double[]> positions; // kPads * kPositions
};

// Settings are written by the user interface with plain stores and read once per block;
// meters are written by the audio thread and polled. Kit sets arrive through `kitInbox` and
// go back through `kitRetired`, so the audio thread never releases one; the engine's read
// caches arrive once through `storeInbox` and are never handed back.
//
// Which pads the sidechain ducks is told by jorv::library::kPadDuck: pad 0 never, pads 1 and
// 2 when their `padDucks` flag is set, pads 3 to 7 always.
struct KitState {
    static constexpr int kPads = KitSet::kPads;
    static constexpr float kMaxPadVolume = kFaderTopVolume;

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
    // The read-cache store, sent once before the first kit (readyKitStore) and kept by the
    // kit engine from then on; until it arrives the kit plays without its read caches.
    SpscRing<std::unique_ptr<KitReadStore>, 2> storeInbox; // message -> audio
    std::atomic<bool> storeSent {false}; // message thread only
    std::array<std::atomic<std::int32_t>, kPads> padHits {}; // + 1 per hit that starts a voice
    std::array<AtomicParam<float>, kPads> padPeak {}; // held peak per pad (audio)
    std::array<AtomicParam<bool>, kPads> padMuted {};
    std::array<Param<float>, kPads> padDrive {}; // 0 to 1, default 0
    AtomicParam<std::uint8_t> keySource {0}; // 0 KICK, 1 KIT, 2 OFF
    std::array<AtomicParam<bool>, kPads> padDucks {}; // the user's duck choice; only pads 1 and 2 read it
    AtomicParam<bool> partBus {true}; // the kit gets the player's part bus for its unducked pads
    // Which pads play is PlayerState::kitParts, on the line a sleeping player watches.
    AtomicParam<std::uint8_t> kitPadsLit {0xff}; // the playing mask the kit engine last took (audio)
};

// Off the audio thread, before a kit heads for the player (through `kitInbox` or a scene):
// sends the kit engine its read-cache store the first time, allocated and written through
// here. Players that never get a kit never take the memory.
void readyKitStore(KitState& kit);

} // namespace jorv
