#include "jorv/sources/Sequencer.h"

#include "jorv/engine/PlayerState.h"

namespace jorv {

bool Sequencer::retire(PlayerState& state, PatternPtr&& p, PatternPtr& parked)
{
    if (p == nullptr)
        return true;
    if (parked == nullptr) {
        parked = std::move(p);
        return true;
    }
    return state.patternRetire.push(std::move(p));
}

void Sequencer::flushRetired(PlayerState& state)
{
    if (patternParked != nullptr)
        state.patternRetire.push(std::move(patternParked)); // kept when the ring is full
}

void Sequencer::syncPattern(PlayerState& state)
{
    // Stand-in: patterns are held, never played.
    while (!state.patterns.empty()) {
        if (!retire(state, std::move(pattern), patternParked))
            return;
        state.patterns.pop(pattern);
    }
}

int Sequencer::notesStartingIn(const Transport&, const PlayerState&, std::int64_t, int, Hit*, int, int, PhaseOrigins)
{
    return 0;
}

void Sequencer::resetPosition()
{
    beatReadout = -1.0;
    barReadout = -1.0;
    lastScanned = -1e18;
    started = false;
    heldCount = 0;
}

} // namespace jorv
