// Reading played or edited notes back into a degree part, so a follower's part can be
// rendered again over a new chord progression.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/RenderOptions.h"

namespace jorv::harmony {

// Every note of the pattern read as the degree note it is over the chord at its time; the
// part keeps the pattern's length. No quantising.
DegreePart toRoles(const Pattern& pattern, const ChordTrack& track, Role role);

// The part after the user edited its rendering: degree notes whose sound the user left alone
// stay as written (written out over the whole rendered length), everything changed or added
// is read back from its pitches, and a kept note whose sound an edit changed (through its
// neighbours) is frozen as what it sounded like.
DegreePart applyEdit(
    const DegreePart& part, const ChordTrack& track, Role role, const Pattern& edited, const RenderOptions& options);

namespace detail {

DegreePart toRolesWith(const Pattern& pattern, const ChordTrack& track, Role role, const RenderOptions* options);

} // namespace detail
} // namespace jorv::harmony
