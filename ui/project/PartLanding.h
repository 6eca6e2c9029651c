// Handing a player's part and fill to the audio thread: each list becomes an immutable
// pattern pushed into the player's four-slot ring (three usable). A list that finds its ring
// full is parked, replacing an older parked one, and a retry every 40 ms delivers it as soon
// as the audio thread has taken a slot; so the newest list of each kind always arrives.
//
// Message thread only: it is the rings' one producer.
#pragma once

#include "jorv/state/engine/PlayerState.h"

#include <vector>

namespace jorv::ui::parts {

using PatternPtr = PlayerState::PatternPtr;

// Pushes a part of `notes` (its length from the player's pattern length in hundredths of a
// bar, or from the notes) into the pattern ring. Pushed: any parked part is dropped. Full:
// it becomes the parked part. Returns whether it was pushed.
bool publishPart(PlayerState& player, const std::vector<Note>& notes, PatternPtr& parked);
// The same with the part's length in beats given.
bool publishPart(PlayerState& player, const std::vector<Note>& notes, double beats, PatternPtr& parked);

// The same for a fill (always four beats) and the fill ring.
bool publishFill(PlayerState& player, const std::vector<Note>& notes, PatternPtr& parked);

// Delivers a parked fill, then a parked part, each when its ring has room.
void retryParked(PlayerState& player, PatternPtr& parkedPart, PatternPtr& parkedFill);

} // namespace jorv::ui::parts
