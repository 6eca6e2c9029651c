// What the next CREATE may touch and how: per player row whether it takes part, where its
// part comes from and what it plays, whether the tempo and key are kept, and whether a song
// (with which sections, energies and fills) or a loop is built. A plain value: the main
// window owns one, the CREATE panel shows it and the start-up hooks may preset it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace jorv::ui {

struct CreateSettings {
    static constexpr int kSlots = 8;
    static constexpr int kSections = 6; // intro, verse, build-up, chorus, post-chorus, bridge
    static constexpr int kMaxEnergy = 5; // 0 pins no energy
    static constexpr int kMinFills = 1;
    static constexpr int kMaxFills = 6;

    struct Slot {
        bool on = true;
        std::int32_t source = 0; // 0 AI, 1 MIDI, 2 RND
        std::int32_t family = -1; // -1 none
        std::int32_t instrument = -1; // 0-17, -1 none
        std::string name;
        bool anyInstrument = false;
        bool drumKit = false;
        std::string synthPreset; // empty: none

        friend bool operator==(const Slot&, const Slot&) = default;
    };

    std::array<Slot, kSlots> slots {};
    bool keepTempo = false;
    bool keepKey = false;
    bool song = true; // false: a loop
    std::array<bool, kSections> sections {true, true, true, true, true, true};
    std::array<std::int32_t, kSections> energies {};
    std::int32_t fills = 3;

    // Every setting holds its default.
    bool isDefault() const { return *this == CreateSettings {}; }

    friend bool operator==(const CreateSettings&, const CreateSettings&) = default;
};

} // namespace jorv::ui
