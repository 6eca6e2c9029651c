// The sequencer's notes of each player, turned into what its source understands.
#include "jorv/engine/Engine.h"

namespace jorv {

bool Engine::runSequencer(PlayerState& state, Channel& channel, const Transport& transport, int frames, PlayMode)
{
    // Stand-in: the sequencer takes its patterns and plays no notes.
    Sequencer& seq = channel.sequencer;
    seq.syncPattern(state);
    seq.flushRetired(state);
    Sequencer::Hit hits[32];
    const int count = seq.notesStartingIn(transport, state, transport.position.load(std::memory_order_relaxed), frames,
        hits, 32, 0, PhaseOrigins {phaseOrigins.data(), kPlayers});
    state.seqBeat.set(seq.beatReadout);
    state.seqSpan.set(seq.barReadout);
    return count > 0;
}

} // namespace jorv
