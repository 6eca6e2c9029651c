// A player's six-slot effect rack, held in its PlayerState.
//
// Stand-in: only the slot kinds, bypass flags, parameter targets and the order word exist,
// enough for the engine to ask whether a rack holds an effect and to clear it. The effect
// kinds' tables, meters and moves come with the rack itself.
#pragma once

#include "jorv/dsp/Param.h"

#include <array>
#include <cstdint>
#include <memory>

namespace jorv::fx {

struct Slot {
    AtomicParam<std::int32_t> kind {0}; // 0 empty
    AtomicParam<bool> bypass {false};
    std::array<Param<float>, 8> params {};
};

struct Rack {
    static constexpr int kSlots = 6;
    static constexpr std::uint32_t kIdentityOrder = 0x2C688; // octal 543210

    Rack()
        : slots(std::make_unique<std::array<Slot, kSlots>>())
    {
    }
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;

    std::unique_ptr<std::array<Slot, kSlots>> slots; // by slot number, allocated once
    AtomicParam<std::uint32_t> order {kIdentityOrder};

    // The slot at a running position (0-5), or null outside.
    Slot* at(int position)
    {
        if (static_cast<unsigned>(position) >= static_cast<unsigned>(kSlots))
            return nullptr;
        const std::uint32_t number = (order.get() >> (3 * position)) & 7u;
        return number < static_cast<std::uint32_t>(kSlots) ? &(*slots)[number] : nullptr;
    }

    // Puts a kind into the slot at a position; bypass off. Nothing outside 0-5.
    void setKind(int position, std::int32_t kind)
    {
        if (Slot* s = at(position)) {
            s->bypass.set(false);
            s->kind.set(kind);
        }
    }

    // All six slots empty with bypass off, identity order; parameter targets stay.
    void clear()
    {
        for (Slot& s : *slots) {
            s.kind.set(0);
            s.bypass.set(false);
        }
        order.set(kIdentityOrder);
    }

    // Some slot holds an effect kind.
    bool hasEffect() const
    {
        for (const Slot& s : *slots)
            if (s.kind.get() != 0)
                return true;
        return false;
    }
};

} // namespace jorv::fx
