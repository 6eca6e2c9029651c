// Picks over the master chord track: candidate loops ranked by their FIT over the master's
// chord progression in the project key.
#pragma once

#include "jorv/harmony/CalcFit.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/SampleMap.h"

#include <vector>

namespace jorv::harmony::calculator {

struct Pick {
    const SampleMap* map = nullptr; // into the caller's list, which must outlive the picks
    Fit fit; // points, ok, the candidate's move as moveB and "FIT 82 over the MCP, moved -2"
};

// The candidates that could be measured against the master track, best first (equal points
// keep the list's order), at most `count`.
std::vector<Pick> picksOver(
    const ChordTrack& master, const std::vector<SampleMap>& candidates, const Key& key, int count);

} // namespace jorv::harmony::calculator
