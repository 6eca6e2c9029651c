// The rows a strip's request may be answered from, the count of heard loops an instrument
// has, and the shift that brings a pitched sample's stated root to C.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"

#include <vector>

namespace jorv::library {

// A kit pad's candidates; otherwise the rows of the slot's own instrument (its user
// instrument's rows when it has any), narrowed to loops heard with the slot's voicing, or to
// rows that are not loops when it asks for one-shots only (pitched ones with a root they can
// follow). Store order; none for an instrument outside 0-17.
std::vector<const SampleTags*> slotCandidates(const TagStore& store, const Slot& slot);

// The candidate loops of an instrument heard with that voicing; 0 outside 0-17.
int heardLoops(const TagStore& store, int instrument, Voicing voicing);

// Semitones (-6 to +5) that move a pitched row's stated root to C; 0 for other rows and
// for a root that is no note name.
int transposeToC(const SampleTags& row);

} // namespace jorv::library
