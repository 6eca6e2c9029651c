/*
 * Scores each candidate loop against the master track, drops those without a score, then sorts the
 * rest and cuts the list to length.
 */
#include "jorv/harmony/CalcPicks.h"

#include "jorv/harmony/KeyAnchors.h"

#include <algorithm>
#include <cmath>

namespace jorv::harmony::calculator {

std::vector<Pick> picksOver(
    const ChordTrack& master, const std::vector<SampleMap>& candidates, const Key& key, int count)
{
    std::vector<Pick> picks;
    // A negative count must stop here, since the cast to size_t below would make it huge.
    if (count <= 0 || master.empty())
        return picks;
    for (const SampleMap& candidate : candidates) {
        const std::optional<double> measured = library::fitToTrack(candidate, master, key);
        if (!measured)
            continue;
        Pick pick;
        pick.map = &candidate;
        // Ranking uses these rounded points, so 81.6 and 82.3 tie at 82.
        pick.fit.points = static_cast<std::int32_t>(std::lround(std::clamp(*measured, 0.0, 100.0)));
        pick.fit.ok = true;
        pick.fit.moveB = moveKey(keyOfMap(candidate), key);
        pick.fit.text = "FIT " + std::to_string(pick.fit.points) + " over the MCP, moved "
            + std::to_string(pick.fit.moveB.semitones);
        picks.push_back(std::move(pick));
    }
    std::stable_sort(
        picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.fit.points > b.fit.points; });
    // Cutting comes after the sort, so the lowest scores are the ones lost.
    if (picks.size() > static_cast<std::size_t>(count))
        picks.resize(static_cast<std::size_t>(count));
    return picks;
}

} // namespace jorv::harmony::calculator
