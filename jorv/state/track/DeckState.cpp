// The user interface's side of a deck: songs and commands into the player's rings, the
// published view out.
#include "jorv/state/track/DeckState.h"

#include "jorv/state/engine/PlayerState.h"

#include <utility>

namespace jorv::track {

bool DeckState::load(std::shared_ptr<const SampleData> sample, DeckGrid g, int homeBar, double homeSecs)
{
    if (sample == nullptr || sample->frames <= 0)
        return false;
    auto load = std::make_unique<DeckLoad>();
    load->sample = std::move(sample);
    load->grid = g;
    load->homeBar = homeBar;
    load->homeSec = homeSecs;
    return player.deckLoads.push(std::move(load));
}

bool DeckState::command(const DeckCommand& c)
{
    return player.deckCommands.push(c);
}

bool DeckState::view(DeckView& last) const
{
    return player.deck.view.readWithin(last, kViewAttempts);
}

DeckView DeckState::view() const
{
    DeckView v;
    view(v);
    return v;
}

} // namespace jorv::track
