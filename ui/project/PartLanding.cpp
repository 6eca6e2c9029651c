/*
 * Builds immutable patterns from note lists and pushes them to a player's rings, keeping at most
 * one undelivered pattern of each kind in the caller's parked pointer.
 */
#include "ui/project/PartLanding.h"

#include "jorv/engine/SessionApply.h"

namespace jorv::ui::parts {

namespace {

bool partLandingPush(SpscRing<PatternPtr, 4>& ring, PatternPtr pattern, PatternPtr& parked)
{
    if (ring.push(pattern)) {
        // Without this, a later retry would deliver the older parked pattern after the newer one
        // just pushed.
        parked.reset();
        return true;
    }
    parked = std::move(pattern);
    return false;
}

void partLandingRetry(SpscRing<PatternPtr, 4>& ring, PatternPtr& parked)
{
    // Parked is cleared only after a successful push, so a ring that is still full leaves it for
    // the next call.
    if (parked != nullptr && ring.push(parked))
        parked.reset();
}

} // namespace

bool publishPart(PlayerState& player, const std::vector<Note>& notes, PatternPtr& parked)
{
    return partLandingPush(
        player.patterns, makePattern(notes, patternLengthFor(notes, player.seqLengthBarsX100.get())), parked);
}

bool publishPart(PlayerState& player, const std::vector<Note>& notes, double beats, PatternPtr& parked)
{
    return partLandingPush(player.patterns, makePattern(notes, beats), parked);
}

bool publishFill(PlayerState& player, const std::vector<Note>& notes, PatternPtr& parked)
{
    return partLandingPush(player.fills, makePattern(notes, kFillBeats), parked);
}

void retryParked(PlayerState& player, PatternPtr& parkedPart, PatternPtr& parkedFill)
{
    partLandingRetry(player.fills, parkedFill);
    partLandingRetry(player.patterns, parkedPart);
}

} // namespace jorv::ui::parts
