// A synth player's parameters, macros and live controls, held in its PlayerState.
#pragma once

namespace jorv::synth {

// Filled in with the synth's parameter table.
struct SynthControls { };

} // namespace jorv::synth
