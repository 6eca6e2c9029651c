// The user interface's side of a player's deck: songs and commands go in through the
// player's rings, the published view comes back.
#pragma once

#include "jorv/state/track/DeckTypes.h"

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
    // How many times a reader tries for a consistent copy before it gives up.
    static constexpr int kViewAttempts = 64;

    // Reads the record the deck published after its last block into `last`: up to
    // kViewAttempts tries, never blocking. False when the deck was writing every time; `last`
    // then keeps what it held (the caller's previous read).
    bool view(DeckView& last) const;
    // The same from a default record (not loaded, stopped) when every try met a write.
    DeckView view() const;

    PlayerState& player;
};

} // namespace jorv::track
