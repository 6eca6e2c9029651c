// The MIDI bindings as the MIDI router needs them: whether a target is waiting to learn a
// control, and which note numbers some note binding targets on each input device.
//
// Threads: bindings are edited on the message thread, which then calls republish(); the
// MIDI input thread reads `learning` and the published note sets (relaxed atomics).
#pragma once

#include "jorv/dsp/Param.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jorv::ui {

struct MidiMap {
    static constexpr int kDevices = 8; // the router's input indices
    static constexpr int kPadRows = 4;
    static constexpr int kPadColumns = 4;

    // One message for mapping, as the router's asMapEvent fills it.
    struct Event {
        enum Type : std::uint8_t { kController = 0, kNote = 1, kPitchBend = 2, kChannelPressure = 3 };
        std::int32_t device = -1; // the router's input index
        std::int32_t channel = 0; // 1-16, 0 for system messages
        std::uint8_t type = kController;
        std::int32_t number = 0; // controller or note number; 0 for bend and pressure
        std::int32_t value = 0; // controller value, velocity, pressure or 14-bit bend
        bool release = false; // a note-off
    };

    // One control bound to a target.
    struct Binding {
        std::string target; // the mapping target's id
        std::int32_t device = 0;
        std::int32_t channel = 0;
        std::uint8_t type = Event::kController;
        std::int32_t number = 0;
    };

    std::vector<Binding> bindings;
    AtomicParam<bool> learning {false}; // a target is armed for learning
    std::int32_t padRows = kPadRows;
    std::int32_t padColumns = kPadColumns;
    std::array<std::array<AtomicParam<std::uint64_t>, 2>, kDevices> boundNotes {}; // bit n: note n

    // Rebuilds the per-device note sets from `bindings`.
    void republish();

    // MIDI thread: whether a note binding on `device` targets `note`. A note above 127 or a
    // device outside 0-7 is never bound.
    bool noteBound(int device, int note) const;
};

} // namespace jorv::ui
