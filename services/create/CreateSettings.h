// What the next CREATE may touch and how: per strip position of the bank on screen whether
// it takes part, who fills it and what it plays, whether the tempo and key are kept, and
// whether a song (with which section types, energies and fills) or a loop is built. A plain
// value: the main window owns one for the life of the window (never saved), the CREATE panel
// edits it and the start-up hooks may preset it.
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
    static constexpr int kDefaultFills = 3;

    // Who fills a switched-on strip.
    enum Source : std::int32_t {
        Ai = 0, // the producer picks the instrument and writes the part
        Midi = 1, // the strip keeps its sound; only new notes are written
        Rnd = 2, // the sample is rolled from the library before the producer is asked
    };

    // One strip position. `family` to `preset` form its instrument cell; a pick from the
    // instrument menu writes all six at once.
    struct Slot {
        bool on = true;
        std::int32_t source = Ai;
        std::int32_t family = -1; // index into the eight families, -1 none
        std::int32_t instrument = -1; // 0-17, -1 none
        std::string word; // a user-instrument word under `instrument`
        bool random = false; // RND: any instrument in the library
        bool kit = false; // AI: the strip must be a drum kit
        std::string preset; // AI: the strip must be this factory synth preset

        // The cell asks for something (is not AUTO under AI, KEEP under RND).
        bool cellChosen() const { return random || kit || !preset.empty() || family >= 0 || instrument >= 0; }

        friend bool operator==(const Slot&, const Slot&) = default;
    };

    std::array<Slot, kSlots> slots {};
    bool keepBpm = false;
    bool keepKey = false;
    bool song = true; // false: one loop
    std::array<bool, kSections> sections {true, true, true, true, true, true};
    std::array<std::int32_t, kSections> energy {}; // 0 not pinned, 1-5 pinned
    std::int32_t fills = kDefaultFills;

    // Every field holds its default; a slot's `word` is not compared (it means nothing
    // without an instrument).
    bool isDefault() const
    {
        for (const Slot& s : slots) {
            if (!s.on || s.source != Ai || s.family >= 0 || s.instrument >= 0 || s.random || s.kit
                || !s.preset.empty())
                return false;
        }
        for (int i = 0; i < kSections; ++i) {
            if (!sections[static_cast<std::size_t>(i)] || energy[static_cast<std::size_t>(i)] != 0)
                return false;
        }
        return !keepBpm && !keepKey && song && fills == kDefaultFills;
    }

    friend bool operator==(const CreateSettings&, const CreateSettings&) = default;
};

} // namespace jorv::ui
