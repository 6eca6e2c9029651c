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

// The favourites list's line of facts about a player (UTF-8): its label (the kit's name or
// "NEW KIT", the synth sound's name, else the sample file's name without its extension; 23
// characters or more cut to 21 and "…"), for a sample player its tempo ("120 BPM"), its
// effects ("FX 2") and its length in bars when one is known ("4 bars", "2.50 bars"), joined
// by " · ".
std::string detailLine(const SessionData::Player& player);

} // namespace jorv::ui::wholeplayer
