// Keeping a player musically in place when something about it changes.
//
// Seating: a pitched loop is moved onto the project's key by a change of the player's pitch;
// the move wanted (the seat) is remembered, and the part of it in the pitch now (the applied
// seat) is taken back out while the player is not a plain loop (another mode, or a loop that
// follows its note roll) and put back when it is one again.
//
// Carrying: a part moving from a pitched mode (one-shot, synth) into a pad-like mode (slice,
// kit) is transposed so that its lowest note lands on slice or pad 1, and moved back on the
// way out when it still starts there.
//
// Plain functions; the main window applies the results (MainComponent_Players.cpp).
#pragma once

#include "jorv/state/engine/Pattern.h"

#include <vector>

namespace jorv::ui::seat {

// The seat in the pitch now: `seat` in loop mode with the loop not following the roll, else 0.
int appliedSeat(int mode, bool loopFollowsRoll, int seat);

// Brings the applied seat to what the mode and the roll switch want; returns the pitch change
// (wanted − the seat applied before) and stores the new applied seat.
int reconcile(int mode, bool loopFollowsRoll, int seat, int& applied);

struct Carry {
    int shift = 0; // semitones every note of the part and the fill moved
    bool moved = false; // the part and the fill were moved (and must be published again)
    const char* reason = ""; // for the log line
};

// Carries a part and its fill from mode `from` to mode `to` (PlayMode values), updating the
// player's carry: the shift the part took on entering slice or kit mode, 0 when none.
Carry carryPart(int from, int to, std::vector<Note>& part, std::vector<Note>& fill, int& partCarry);

} // namespace jorv::ui::seat
