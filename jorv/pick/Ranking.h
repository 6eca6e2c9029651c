// Scoring library rows against a brief's Target and a strip's Slot, and ranking them: fixed
// points for tempo, key, genres, kind, styles, words and folder; a seeded tie-break jitter so
// that builds vary between rows that score alike; a penalty for rows served lately; and, for
// pitched strips, a blend with how well each row fits the loops already chosen.
#pragma once

#include "jorv/harmony/FitContext.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"

#include <array>
#include <vector>

namespace jorv::library {

// The row's score for the slot; -1 refuses it (no path, no instrument, a tempo too far off).
float scoreForSlot(const SampleTags& row, const Target& target, const Slot& slot);
// The score for the default slot.
float score(const SampleTags& row, const Target& target);

// At most `limit` of the rows, best first; refused rows are left out. A kit pad's own hits
// come before fills and before rows named for another pad; a slot preferring one-shots has
// them first. The order repeats for the same rows and seed.
std::vector<const SampleTags*> rankedOf(const std::vector<const SampleTags*>& rows, const Target& target,
    const Slot& slot, unsigned seed, int limit, const RecentRing* recent, const FitContext* fit);

// The best row of each family 0-7 for the target, null where none.
std::array<const SampleTags*, 8> pickBand(
    const TagStore& store, const Target& target, unsigned seed, const RecentRing* recent);
// The best row of each of the recipe's slots, null where none.
std::array<const SampleTags*, 8> pickRecipe(
    const TagStore& store, const Recipe& recipe, unsigned seed, const RecentRing* recent);

} // namespace jorv::library
