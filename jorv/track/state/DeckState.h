// The user interface's side of a player's deck: songs and commands go in through the
// player's rings, the published view comes back.
#pragma once

#include "jorv/track/state/DeckTypes.h"

#include <memory>

namespace jorv {
struct PlayerState;
struct SampleData;
} // namespace jorv

namespace jorv::track {

struct DeckState {
    explicit DeckState(PlayerState& p)
        : player(p)
    {
    }

    // Message thread. Refuses a null or empty song and a full load ring (four slots hold
    // three); the deck picks the song up on its next block.
    bool load(std::shared_ptr<const SampleData> sample, DeckGrid grid, int homeBar, double homeSec);
    // Any one thread at a time; false when the command ring is full.
    bool command(const DeckCommand& c);
    // A consistent copy of the record the deck published after its last block.
    DeckView view() const;

    PlayerState& player;
};

} // namespace jorv::track
