// Chord loops that can lead a locked master chord progression: a library loop heard before,
// with its tempo, the key its row states and the move that seats it in the project key
// (`LeaderCandidate`), and the walk over such loops that turns every loop confidently heard
// as chords into one progression choice with the loop that plays it (`lockedWalk`).
//
// The master progression lists the candidates of a strip's master crate
// (MasterProgression::leaderCandidates); the master's derivation and the chord-loop song
// options walk them. Plain functions of plain values.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/McpChoice.h"
#include "jorv/harmony/Region.h"
#include "jorv/library/SampleTags.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jorv::ui {

struct LeaderCandidate {
    std::string path; // the loop's file
    std::string name; // its file name without extension
    harmony::Hearing hearing; // as the hearing cache holds it
    harmony::Region region; // the whole loop in whole bars at its stated tempo, moved into the key
    harmony::KeyEstimate hint; // the key its row states, or none
    float move = 0.0f; // whole semitones into the project key
};

struct LockedWalk {
    std::vector<harmony::McpChoice> choices; // one per confidently heard chord loop
    std::vector<SessionData::Progression::LoopPick> picks; // the loop that plays choice i
};

// Chords heard with this confidence or more lock the progression to the loop.
inline constexpr float kLockedConfidence = 0.7f;

// The key a row states: its root's pitch class, minor unless the scale is exactly "major",
// sure and stated; none when the root is not a note name.
harmony::KeyEstimate statedHint(const library::SampleTags& row);

// What to hear of a candidate: all of it, at the row's stated tempo, over whole bars (the
// hearing's length in beats rounded to bars, at least one), moved by `move` less the display
// shift.
harmony::Region candidateRegion(const harmony::Hearing& hearing, double bpm, int move, int displayShift);

// Walks the candidates in order: each loop heard as chords (voicing 2) whose heard chords
// are sure enough becomes a choice (id its path, name its name, the chords in the key read
// for it, fit the confidence), with its pick (its path and move). Stops once more than
// `limit` choices are held.
LockedWalk lockedWalk(const std::vector<LeaderCandidate>& candidates, unsigned long limit);

} // namespace jorv::ui
