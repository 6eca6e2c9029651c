#include "jorv/track/TrackDeck.h"

#include "jorv/engine/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace jorv::track {

TrackDeck::TrackDeck() = default;
TrackDeck::~TrackDeck() = default;

void TrackDeck::prepare(double rate, int maxBlock)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    blockLimit = std::max(1, maxBlock);
}

void TrackDeck::process(PlayerState& state, const Transport&, float* left, float* right, int frames, bool main)
{
    const int n = std::min(std::max(0, frames), blockLimit);
    if (left != nullptr)
        std::fill(left, left + n, 0.0f);
    if (right != nullptr)
        std::fill(right, right + n, 0.0f);

    // Stand-in: a song is given back unplayed; the message thread releases it.
    if (parkedLoad != nullptr)
        state.deckLoadRetire.push(std::move(parkedLoad)); // a full ring leaves it parked
    std::unique_ptr<DeckLoad> load;
    while (parkedLoad == nullptr && state.deckLoads.pop(load)) {
        if (!state.deckLoadRetire.push(std::move(load)))
            parkedLoad = std::move(load);
    }
    DeckCommand command;
    while (state.deckCommands.pop(command)) { }
    if (main) {
        VoiceEvent event;
        while (state.events.pop(event)) { }
    }
}

bool TrackDeck::busy(const PlayerState& state) const
{
    return parkedLoad != nullptr || !state.deckCommands.empty() || !state.deckLoads.empty();
}

} // namespace jorv::track
