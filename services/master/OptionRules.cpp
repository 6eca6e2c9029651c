/*
 * Holds the rules for a list of song options: which slot to build next, how a planned part is
 * written into a song's cells, which anchors to try again, and how indices shift when a slot is
 * dropped. Anchors, families and slots are plain integers. `familyKind` and `kindForAnchor` share
 * one numbering (0 bass, 1 chords, 2 melody), so their results can be compared. The functions keep
 * no state; `renumberAfterDrop` alone changes its caller's variables.
 */
#include "services/master/OptionRules.h"

#include "jorv/library/Instruments.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace jorv::ui::options {

const char* optionName(int anchor)
{
    switch (anchor) {
    case 1:
        return "CHORD LOOP";
    case 2:
        return "MELODIC LOOP";
    case 3:
        return "SYNTH BASS";
    case 4:
        return "MELODY";
    case 5:
        return "MIDI CHORD PART";
    default:
        return "AS CREATED";
    }
}

// Slot 0 is never offered. Waiting slots 1 to 3 are returned at once; from slot 4 on, `current`
// must have reached the closest earlier slot that has not failed. With slot 4 waiting, 3 failed
// and 2 built, slot 4 is returned once `current` is 2 or more.
int nextToBuild(const std::vector<int>& states, int current)
{
    const int n = static_cast<int>(states.size());
    if (n < 2)
        return -1;
    for (int i = 1; i < n; ++i) {
        if (states[static_cast<std::size_t>(i)] != kWaiting)
            continue;
        int nearest = 0;
        for (int j = i - 1; j >= 1; --j)
            if (states[static_cast<std::size_t>(j)] != kFailed) {
                nearest = j;
                break;
            }
        if (i < 4 || current >= nearest)
            return i;
    }
    return -1;
}

std::vector<SessionData::Option::CellPart> songFor(std::vector<SessionData::Option::CellPart> cells, int leader,
    const SessionData::Player& r, int other, bool silenceOther, bool written)
{
    for (auto& part : cells) {
        SessionData::Player& p = part.p;
        if (part.player == leader) {
            // A written part replaces only the note side and leaves the player's sample settings.
            // The other branch brings in the loop with its pitch, markers and seat, and clears the
            // notes so the old roll does not stay beside it.
            if (written) {
                p.notes = r.notes;
                p.roles = r.roles;
                p.strum = r.strum;
                p.writtenOver = r.writtenOver;
                p.seqLengthBarsX100 = r.seqLengthBarsX100;
            } else {
                p.samplePath = r.samplePath;
                p.playMode = r.playMode;
                p.sampleBpm = r.sampleBpm;
                p.bpmManual = r.bpmManual;
                p.pitchSemitones = r.pitchSemitones;
                p.pitchMode = r.pitchMode;
                p.markerL = r.markerL;
                p.markerS = r.markerS;
                p.markerE = r.markerE;
                p.loopFollowsRoll = r.loopFollowsRoll;
                p.loopLengthBarsX100 = r.loopLengthBarsX100;
                p.loopSeat = r.loopSeat;
                p.loopSeatApplied = r.loopSeatApplied;
                p.notes.clear();
                p.roles = {};
                p.writtenOver = {};
                p.writtenOver.key = {};
            }
        } else if (part.player == other && silenceOther) {
            // Reached only when the cell is not the leader's, so the leader keeps its sample even
            // if `other` names the same player.
            p.samplePath.clear();
        }
    }
    return cells;
}

std::vector<int> replanAnchors(int current, const std::set<int>& inUse)
{
    // Current first, then unused anchors, then all five in a fixed order, so repeats are normal.
    // With current 2 and {2, 4} in use: 2, 1, 3, 5, then 2, 1, 4, 3, 5.
    std::vector<int> order {current};
    for (int k = 1; k <= 5; ++k)
        if (k != current && inUse.count(k) == 0)
            order.push_back(k);
    for (int k : {2, 1, 4, 3, 5})
        order.push_back(k);
    return order;
}

int familyKind(int family)
{
    if (family < 0 || family >= static_cast<int>(library::kFamilies.size()))
        return 2;
    const char* name = library::kFamilies[static_cast<std::size_t>(family)].name;
    if (std::strcmp(name, "Bass") == 0)
        return 0;
    if (std::strcmp(name, "Harmony") == 0)
        return 1;
    return 2;
}

int kindForAnchor(int anchor)
{
    switch (anchor) {
    case 3:
        return 0;
    case 5:
        return 1;
    case 4:
        return 2;
    default:
        // Loop anchors 1 and 2, and unknown ones, match no family kind.
        return -1;
    }
}

bool takesWrittenPart(const SessionData::Player& p)
{
    // Only a loop player that has a file and does not follow its roll refuses a written part.
    return p.playMode != 0 || p.samplePath.empty() || p.loopFollowsRoll;
}

int barsX100(double beats)
{
    // 18 beats are 4.5 bars and round up to 500; 40 beats are capped at 800; zero or a non-finite
    // length gives 100.
    const double bars = std::isfinite(beats) ? std::round(beats / 4.0) : 1.0;
    return 100 * static_cast<int>(std::clamp(bars, 1.0, 8.0));
}

bool optionMoves(const SessionData::Player& option, const LiveFacts& live)
{
    // Notes and roles are compared by count. The negated pitch test makes a NaN count as a move.
    return option.samplePath != live.path || option.notes.size() != live.notes
        || !(std::abs(option.pitchSemitones - live.pitch) <= 1e-4f) || option.playMode != live.mode
        || option.roles.notes.size() != live.roleNotes;
}

void renumberAfterDrop(int n, int& current, int& requested, std::map<int, int>& replans)
{
    // When `current` equals `n` it stays, and so points at the slot that moves into the gap. A
    // request for the dropped slot is cancelled instead.
    if (current > n)
        --current;
    if (requested == n)
        requested = -1;
    else if (requested > n)
        --requested;
    // A fresh map avoids shifted keys colliding with old ones. Dropping 2 from {1: 3, 2: 1, 3: 2}
    // leaves {1: 3, 2: 2}.
    std::map<int, int> moved;
    for (const auto& [index, count] : replans) {
        if (index < n)
            moved[index] = count;
        else if (index > n)
            moved[index - 1] = count;
    }
    replans = std::move(moved);
}

std::set<std::string> neighbourPaths(const std::vector<SessionData::Option>& slots, int landed)
{
    std::set<std::string> keep;
    const int n = static_cast<int>(slots.size());
    // The window is clipped at both ends, so landing on 0 covers slots 0 and 1, and an empty list
    // yields an empty set.
    for (int i = std::max(0, landed - 1); i <= std::min(n - 1, landed + 1); ++i) {
        const auto& session = slots[static_cast<std::size_t>(i)].session;
        if (session == nullptr)
            continue;
        for (const auto& p : session->players)
            if (!p.samplePath.empty())
                keep.insert(p.samplePath);
    }
    return keep;
}

} // namespace jorv::ui::options
