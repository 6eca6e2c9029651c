// The master chord progression: built from the producer's sheet, installed, chosen and
// stepped with the chord screen's arrows. For every choice the loops of the melodic strips
// are re-picked from their crates to fit its chords, decoded ahead (through the host) and
// landed with the followers' new parts as one scene payload on the hand-over bar; a choice
// waits for its loops, or for an armed scene, before it plays. The library loops of a
// strip's master crate that could lead a locked progression are listed here too.
//
// Owned by MasterSection (as `mcp`), which derives the choices from what it heard of the
// master and renders the followers over the chosen track; the window reaches it through the
// section. The re-pick payload goes to the engine's scene ring; its samples and names go into
// the players' book; what the strips and the prompt line show goes through MasterHost.
//
// Message thread only.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionData.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/library/Target.h"
#include "services/master/LeaderWalk.h"
#include "services/players/PlayerBook.h"
#include "ui/master/MasterHost.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

class MasterSection;

class MasterProgression {
public:
    // What a build sheet says of its chords: the steps, the key they are spelled in, the
    // target they were written for, where they came from, the library's id and the query
    // the library was asked with.
    struct SheetChords {
        const std::vector<library::ChordStep>& steps;
        harmony::KeyEstimate key;
        const library::Target& target;
        const std::string& source;
        const std::string& id;
        const harmony::CandidateQuery& query;
    };

    MasterProgression(Engine& engine, Transport& transport, PlayerBook& book, MasterHost& host, MasterSection& section);
    MasterProgression(const MasterProgression&) = delete;
    MasterProgression& operator=(const MasterProgression&) = delete;

    // The sheet's chords first, then up to four library progressions near them; none when the
    // sheet has no chords.
    static SessionData::Progression fromSheet(const SheetChords& sheet);
    // Installs a progression (nothing when it has no options) and plays its chosen option.
    void setProgression(SessionData::Progression next, const juce::String& reason);
    // Plays option `index` from the hand-over bar, with its loop re-picks.
    void chooseProgression(int index, const juce::String& reason);
    // The chord screen's arrows: one option on, or waiting for its loops or the armed scene.
    void stepProgression(int delta);
    // A loop of the choice's re-picks is still being decoded.
    bool loopsDecoding(int choice) const;

    // ---- Loop re-picks ----
    // Re-picks, per choice, the loops of the strips that may change with the chords, and
    // decodes every picked loop ahead.
    void prepareLoopPicks();
    // The choice's picks differ from what the players hold.
    bool repickWanted(int choice) const;
    // Posts the choice's re-picks as one scene payload for `bar`.
    void landLoopPicks(int choice, std::int64_t bar);
    // From the chord screen's tick: a choice that waited plays, refused re-picks are posted
    // again, landed re-picks are logged and shown.
    void landDueLoopPicks();
    // A picked loop's decode came back (null: it would not decode).
    void loopDecoded(int generation, const std::string& path, std::shared_ptr<const SampleData> sample);

    // ---- Loops that could lead a locked progression ----
    // The library loops of a loop player's master crate, ranked by the crate.
    std::vector<LeaderCandidate> leaderCandidates(int player);
    // A library loop as a leader of a locked progression in `key`: stated tempo and key, and a
    // cached hearing; none otherwise.
    std::optional<LeaderCandidate> leaderCandidateOf(const std::string& path, const harmony::calculator::Key& key);

    // ---- State (read by the window and the tests) ----
    SessionData::Progression progression;
    int generation = 1; // counts installed progressions and choices
    int pendingChoice = -1; // a choice waiting for its loops or the armed scene
    int loopPickGeneration = 0;
    std::map<std::string, std::shared_ptr<const SampleData>> pickedLoops;
    std::vector<int> postedRepicks;
    std::int64_t postedRepickBar = -1;
    int repickRetry = -1; // a choice whose loops the scene ring refused: tried again each poll

private:
    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    MasterHost& host;
    MasterSection& section;
};

} // namespace jorv::ui
