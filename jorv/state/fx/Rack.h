// A player's six-slot effect rack, held in its PlayerState.
//
// This is the editable half: the kinds, bypass flags and parameter targets of six slots and
// the order in which they run, written by the user interface (and by a scene landing on the
// audio thread) with plain atomic stores, plus the meters the audio thread publishes back.
// The audio-thread half that runs the slots is RackDsp.
//
// Everything from outside addresses a position (0-5, in running order). The slot at
// position p is the slot whose number stands in bits 3p to 3p+2 of `order`, so a reorder is
// one store of one word and a moved slot carries its kind, bypass and parameters along.
// `meter` and `note` belong to positions, not to slots.
#pragma once

#include "jorv/dsp/Param.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace jorv::fx {

enum class Effect : std::int32_t {
    empty = 0,
    comp = 1, // "COMP"
    eq8 = 2, // "EQ8"
    flanger = 3, // "FLANGER"
    phaser = 4, // "PHASER"
    crusher = 5, // "CRUSHER"
    doubler = 6, // "DOUBLER"
    tune = 7, // "TUNE"
};

inline constexpr int kKinds = 8; // including the empty kind
inline constexpr int kSlotCount = 6;
inline constexpr int kParamCount = 8;

// One parameter of a kind. Values whose unit is "%" are fractions 0 to 1; `step` is 1 for a
// whole-number parameter; `log` is how the editor draws the knob.
struct ParamInfo {
    const char* name;
    float lo;
    float hi;
    float def;
    const char* unit;
    bool log;
    float step;
};

// True for the seven effect kinds (1-7); false for the empty kind and anything outside.
bool available(Effect kind);

// The kind's parameter rows in index order; empty for 0 and values outside 1-7.
std::span<const ParamInfo> paramsFor(Effect kind);

// The kind's display name, "" for 0 and values outside 1-7.
const char* nameOf(Effect kind);

// Index of the kind's MIX parameter, or -1 (EQ8, TUNE and the empty kind have none).
int mixIndexOf(Effect kind);

// Slot number (0-7) at `position` of an order word.
constexpr std::uint32_t slotAt(std::uint32_t order, int position)
{
    return (order >> (3 * position)) & 7u;
}

// True when the word's six 3-bit fields are a permutation of 0-5 and nothing stands above.
bool isValidOrder(std::uint32_t order);

struct Slot {
    AtomicParam<Effect> kind {Effect::empty};
    AtomicParam<bool> bypass {false}; // fades to dry, then idles
    std::array<Param<float>, kParamCount> params {}; // targets written by the UI; the kind's missing ones 0
};

struct Rack {
    static constexpr int kSlots = kSlotCount;
    static constexpr std::uint32_t kIdentityOrder = 0x2C688; // octal 543210

    Rack();
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;

    // Published by the audio thread, by position.
    std::array<AtomicParam<float>, kSlotCount> meter {}; // COMP: gain change in dB (<= 0); TUNE: pitch error in cents
    std::array<AtomicParam<std::int32_t>, kSlotCount> note {}; // TUNE: target MIDI note while a pitch is heard, else -1
    AtomicParam<std::int32_t> tuneLatency {0}; // summed latency in frames of the sounding TUNE slots

    std::unique_ptr<std::array<Slot, kSlotCount>> slots; // by slot number; allocated once, lives with the rack
    AtomicParam<std::uint32_t> order {kIdentityOrder}; // bits 3p..3p+2: the slot at position p

    // The slot at a position (0-5), or null outside.
    Slot* at(int position);
    const Slot* at(int position) const;

    // Puts `kind` into the slot at `position`: every parameter target to the kind's default
    // (0 for those it lacks), bypass off, then the kind. Choosing the kind a slot already has
    // resets its targets too. Nothing happens outside 0-5.
    void setKind(int position, Effect kind);
    void setKind(int position, std::int32_t kind) { setKind(position, static_cast<Effect>(kind)); }

    // Takes the slot at `from` out and puts it in at `to`, the slots between shifting one
    // place towards `from`; one store of the order word. Nothing happens when from equals to
    // or either is outside 0-5.
    void move(int from, int to);

    // Six empty slots with bypass off, in identity order; parameter targets stay.
    void clear();

    // Some slot holds one of the seven effect kinds.
    bool hasEffect() const;
};

} // namespace jorv::fx
