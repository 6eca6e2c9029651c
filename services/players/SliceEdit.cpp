/*
 * Computes a player's slice positions and edits the user's own markers, all as fractions of the
 * sample's length. refresh builds the table and pushes it to the player; freezeMarkers turns
 * computed positions into user markers, which tap and drag then change. renumbered shifts note
 * numbers when slices are inserted or removed. The edits here push nothing themselves, so a
 * refresh must follow for the player to receive them.
 */
#include "services/players/SliceEdit.h"

#include "jorv/sources/Slicing.h"

#include <algorithm>

namespace jorv::ui::slices {

// The gap is 32 frames as a fraction: a sample of 64000 frames gives 0.0005.
float minGap(const SampleData* sample)
{
    if (sample == nullptr || sample->frames <= 0)
        return 0.0001f;
    return 32.0f / static_cast<float>(sample->frames);
}

std::vector<float> refresh(PlayerState& player, const std::shared_ptr<const SampleData>& sample,
    const std::vector<float>& manual, OnsetCache& cache, bool& sliced)
{
    sliced = false;
    if (player.playMode() != PlayMode::Slice || sample == nullptr || sample->frames < 1)
        return {};
    const PlaySpan span = player.playSpanAt(sample->frames, sample->sampleRate, player.loopLengthBarsX100.get());
    const auto frames = static_cast<float>(sample->frames);
    const float start = static_cast<float>(span.start) / frames;
    const float end = static_cast<float>(span.end) / frames;

    const auto type = static_cast<SliceType>(std::clamp(player.sliceType.get(), 0, 2));
    const library::OnsetMap* onsets = nullptr;
    if (type == SliceType::Transients) {
        // Onsets are analysed again only for another sample. The cache does not keep its sample
        // alive; one that is gone locks to null and so never matches.
        if (cache.sample.lock() != sample || cache.onsets == nullptr) {
            cache.onsets = std::make_shared<const library::OnsetMap>(library::analyzeOnsets(*sample));
            cache.sample = sample;
        }
        onsets = cache.onsets.get();
    }
    std::vector<float> positions = library::buildSliceTable(*sample, type, player.sampleBpm.get(),
        player.sliceGridDiv32.get(), player.transientAmount.get(), manual, start, end, onsets);
    player.sliceSets.push(makeSliceSet(positions, type)); // a full ring drops it; the next refresh publishes
    sliced = true;
    return positions;
}

// Returns false when the type is already user markers, so that existing markers are not
// overwritten.
bool freezeMarkers(PlayerState& player, std::vector<float>& manual, const std::vector<float>& points)
{
    if (player.sliceType.get() == static_cast<std::int32_t>(SliceType::UserMarkers))
        return false;
    manual = points;
    player.sliceType.set(static_cast<std::int32_t>(SliceType::UserMarkers));
    return true;
}

// Removes the marker of the tapped slice, else inserts one at `place`. The match is by exact float
// equality, so `points` must carry the very values held in `manual`; a computed position that is
// no marker falls through to inserting.
Renumber tap(std::vector<float>& manual, const std::vector<float>& points, float place, int slice, float gap)
{
    if (slice >= 0 && slice < static_cast<int>(points.size())) {
        const float at = points[static_cast<std::size_t>(slice)];
        if (const auto it = std::find(manual.begin(), manual.end(), at); it != manual.end()) {
            manual.erase(it);
            return {true, slice, -1};
        }
    }
    const int k = library::insertSliceMarker(manual, place, gap);
    if (k < 0)
        return {};
    return {true, k, +1};
}

bool drag(std::vector<float>& manual, const std::vector<float>& points, int slice, float place, float gap)
{
    if (slice < 0 || slice >= static_cast<int>(points.size()) || manual.empty())
        return false;
    const auto it = std::find(manual.begin(), manual.end(), points[static_cast<std::size_t>(slice)]);
    if (it == manual.end())
        return false;
    const auto i = static_cast<std::size_t>(it - manual.begin());
    // Neighbours at 0.2 and 0.4 with a gap of 0.01 confine the marker to 0.21-0.39, which keeps
    // the list in ascending order. If they are too close for two gaps, high falls below low and
    // low wins.
    const float low = i == 0 ? 0.0f : manual[i - 1] + gap;
    const float high = i + 1 == manual.size() ? 1.0f : manual[i + 1] - gap;
    manual[i] = place < low ? low : std::min(place, std::max(high, low));
    return true;
}

std::vector<Note> renumbered(std::vector<Note> notes, int from, int delta)
{
    if (from < 0)
        return notes;
    for (Note& n : notes)
        if (n.semi >= from) {
            // From 3 with +1, note 3 becomes 4 and note 2 stays. A result below 1 becomes 0, so no
            // number goes negative.
            const int moved = n.semi + delta;
            n.semi = moved < 1 ? 0 : moved;
        }
    return notes;
}

} // namespace jorv::ui::slices
