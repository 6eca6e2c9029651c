// A whole player as the favourites keep it: its saved state and the card the main window
// keeps for it beside that state (names, crates and the modes it came from). The favourite
// store writes and reads it (ui/strips/FavoriteStore.h); the sample browser's whole-player
// operations fill and apply it.
#pragma once

#include "jorv/engine/SessionData.h"

#include <array>
#include <string>
#include <vector>

namespace jorv::ui::wholeplayer {

// One sample of a crate.
struct Pick {
    std::string path;
    int transpose = 0; // semitones
    bool wild = false;

    friend bool operator==(const Pick&, const Pick&) = default;
};

struct Card {
    std::string name; // the player's display name when it was captured
    std::string child; // a second name; may be empty
    std::vector<Pick> crate; // the samples the player steps through
    int pick = 0; // position in the crate, >= 0
    std::array<std::vector<Pick>, 8> padCrates; // one crate per kit pad
    std::array<int, 8> padPick {}; // position in each pad's crate, >= 0
    bool synthChosen = false; // the player's synth sound has been chosen
    int modeBeforeSynth = 0; // 0-4: the mode before it last became a synth
    int modeBeforeKit = 0; // 0-4: the mode before it last became a kit
    bool handLoaded = false;

    friend bool operator==(const Card&, const Card&) = default;
};

struct Preset {
    std::string name;
    SessionData::Player player;
    Card card;

    friend bool operator==(const Preset&, const Preset&) = default;
};

} // namespace jorv::ui::wholeplayer
