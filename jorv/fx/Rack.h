// A player's six-slot effect rack, held in its PlayerState.
#pragma once

namespace jorv::fx {

// Filled in with the effect slots and their kinds.
struct Rack { };

} // namespace jorv::fx
