/*
 * Turns library loops into progression choices. A row's tags give a key hint and its hearing gives
 * a region. `lockedWalk` then reads key, chords and confidence from these in that order, each step
 * using the result of the one before, and drops a loop at the first step that fails.
 */
#include "services/master/LeaderWalk.h"

#include "app/Diagnostics.h"
#include "jorv/harmony/Heard.h"
#include "jorv/library/NoteName.h"
#include "services/master/MasterRules.h"

#include <algorithm>

namespace jorv::ui {

harmony::KeyEstimate statedHint(const library::SampleTags& row)
{
    harmony::KeyEstimate hint;
    if (!row.root.known())
        return hint;
    const int tonic = library::semitoneOf(*row.root.value);
    if (tonic < 0 || tonic > 11)
        return hint;
    hint.tonic = tonic;
    // A scale that is unknown, or any word but "major", counts as minor.
    hint.minor = row.scale.known() && *row.scale.value == "major" ? 0 : 1;
    hint.confidence = 1.0f;
    hint.source = 1;
    return hint;
}

harmony::Region candidateRegion(const harmony::Hearing& hearing, double bpm, int move, int displayShift)
{
    harmony::Region region;
    region.from = 0.0;
    region.to = 1.0;
    region.bpm = bpm;
    const double beats = hearing.beats ? hearing.length : bpm * hearing.length / 60.0;
    // A hearing of 7.9 seconds at 120 BPM is 15.8 beats, or 3.95 bars, which rounds to 4 bars and
    // gives 16 beats.
    region.beats = std::max(4.0, 4.0 * master::roundAway(beats / 4.0));
    region.transpose = move - displayShift;
    return region;
}

LockedWalk lockedWalk(const std::vector<LeaderCandidate>& candidates, unsigned long limit)
{
    LockedWalk walk;
    for (const LeaderCandidate& c : candidates) {
        // Tested before a loop is added, so up to `limit` + 1 choices can be returned.
        if (walk.choices.size() > limit)
            break;
        if (c.hearing.voicing != 2)
            continue;
        const harmony::KeyEstimate key = harmony::keyOf(c.hearing, c.region, c.hint);
        harmony::ChordTrack track = harmony::heard(c.hearing, c.region, key);
        if (track.spans.empty())
            continue;
        const float confidence = harmony::chordConfidence(c.hearing, c.region, track);
        if (confidence < kLockedConfidence)
            continue;
        track.key = key;
        harmony::McpChoice choice;
        choice.id = c.path;
        choice.name = c.name;
        choice.track = std::move(track);
        choice.fit = confidence;
        choice.why = "a chord loop, heard at " + diag::fixed(confidence, 6).toStdString();
        walk.choices.push_back(std::move(choice));
        // Pushed together with the choice, so that index i means the same loop in both lists.
        walk.picks.push_back({c.path, c.move});
    }
    return walk;
}

} // namespace jorv::ui
