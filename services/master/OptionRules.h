// The rules of the song options that need no window: an option's name by its anchor, which
// waiting option is built next, an option's cell parts for a new leader, the anchors a failed
// option is tried with again, what a strip may lead, the part lengths written into a leader's
// record, whether an option moves a live player, the renumbering after a dropped option and
// the samples a landing keeps. The main window applies them (MainComponent_Options.cpp).
#pragma once

#include "jorv/engine/SessionData.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui::options {

// Option 1 and up to nine plans.
inline constexpr int kMaxOptions = 10;
// How often one option index may be planned again before it is dropped.
inline constexpr int kMaxReplans = 6;

// Option states.
inline constexpr int kWaiting = 0;
inline constexpr int kBuilding = 1;
inline constexpr int kBuilt = 2;
inline constexpr int kFailed = 3;

// "CHORD LOOP", "MELODIC LOOP", "SYNTH BASS", "MELODY", "MIDI CHORD PART"; "AS CREATED" for any
// other anchor.
const char* optionName(int anchor);

// The option to build next among options in `states`, while the song plays option `current`:
// the first waiting option among 2, 3 and 4, or a later one once the nearest earlier option
// that did not fail (or a later one) plays; -1 for none. Nothing with fewer than two options.
int nextToBuild(const std::vector<int>& states, int current);

// A copy of `cells` in which every part of `leader` takes the leader's new record (its written
// part when `written`, else its loop, which empties its notes, degree part and the chords it
// was written over), and every part of `other` loses its sample when `silenceOther` (the
// leader's own parts never do).
std::vector<SessionData::Option::CellPart> songFor(std::vector<SessionData::Option::CellPart> cells, int leader,
    const SessionData::Player& leaderRecord, int other, bool silenceOther, bool written);

// The anchors a failed option is tried with, in order: its own first, then every other of 1-5
// that no option uses, then 2, 1, 4, 3, 5.
std::vector<int> replanAnchors(int current, const std::set<int>& inUse);

// The family kind a written leader needs: 0 "Bass", 1 "Harmony", 2 any other family.
int familyKind(int family);
// The kind a written anchor asks for: 0 for SYNTH BASS (3), 1 for MIDI CHORD PART (5), 2 for
// MELODY (4); -1 for a loop anchor.
int kindForAnchor(int anchor);
// A stored player that can take a written part: not a loop, or a loop with no sample, or a
// loop that follows its roll.
bool takesWrittenPart(const SessionData::Player& p);

// Whole bars of a part of `beats`, rounded half away from zero and held to 1-8, times 100.
int barsX100(double beats);

// What a landing compares of a live player.
struct LiveFacts {
    std::string path;
    std::size_t notes = 0;
    float pitch = 0.0f;
    int mode = 0;
    std::size_t roleNotes = 0;
};
// Whether the option's record of a player differs from the live player, by counts only (notes
// and degree notes), path, pitch (1e-4) and mode.
bool optionMoves(const SessionData::Player& option, const LiveFacts& live);

// After option `n` was dropped: the playing option and the one asked for that lay after it
// move down by one (the one asked for is forgotten when it was `n`), and so do the re-plan
// counts, whose entry for `n` goes.
void renumberAfterDrop(int n, int& current, int& requested, std::map<int, int>& replans);

// The sample paths the sessions of options `landed` - 1, `landed` and `landed` + 1 use on any
// player (held to the list).
std::set<std::string> neighbourPaths(const std::vector<SessionData::Option>& slots, int landed);

} // namespace jorv::ui::options
