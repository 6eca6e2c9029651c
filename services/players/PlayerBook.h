// What the interface keeps of each of the 24 players beside the engine's own state: the
// sample it loaded and where from, its notes and fills, its instrument and kit, the library
// row and crate of its sample, the degree parts its notes were rendered from, and the rest of
// what the strips, the edit window and the feature flows read and write between blocks.
//
// The window owns one book and lends it to every feature flow, so that each flow reads the
// same copy of a player instead of asking the window for it field by field. The engine never
// sees the book: a flow that changes a player's sound or notes also hands the change to the
// player's rings (samples, patterns, kit sets), and the book only remembers what was handed.
//
// Every array is indexed by player, 0-23. Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/ArpShape.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/library/SampleTags.h"
#include "jorv/state/sources/KitState.h"
#include "services/players/SliceEdit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {

// What the interface keeps of a player beyond its sample and notes; a project carries the
// saved fields, the rest starts afresh with each session.
struct PlayerMirror {
    bool pickedByHand = false; // the last load came from the user's own hand
    int modeBeforeSynth = 0; // the mode to go back to from synth or kit mode
    int modeBeforeKit = 0;
    int loopSeat = 0; // semitones the last seating wanted ("loopSeat")
    int loopSeatApplied = 0; // the part of it in the pitch now ("loopSeatApplied")
    int partCarry = 0; // the shift the part took entering slice or kit mode
    std::vector<float> sliceManual; // the user's slice markers ("sliceManual")
    std::vector<float> slicePoints; // the slice positions last computed
    slices::OnsetCache onsets;
    int partEdits = 0; // raised on every rewrite of the part
    bool strum = false;
    std::optional<harmony::arp::Shape> arp;
    bool grooveLocked = false;
    harmony::ChordTrack writtenOver;
    bool keyMaster = false;
};

// One sample of a player's crate (or of a kit pad's crate).
struct CratePick {
    juce::String path; // the sample's absolute path
    int transpose = 0; // semitones that bring its stated root to C
    bool wild = false; // drawn at random rather than ranked
};

struct PlayerBook {
    static constexpr int kPlayers = 24;
    template <class T> using PerPlayer = std::array<T, kPlayers>;

    // The sample each player holds, its name as the strip shows it and the full path it came
    // from (empty: none).
    PerPlayer<std::shared_ptr<const SampleData>> samples;
    PerPlayer<juce::String> sampleNames;
    PerPlayer<juce::String> samplePaths;
    PerPlayer<PlayerMirror> mirrors;
    // The main part and the fill part, and the patterns the players' rings had no room for.
    PerPlayer<std::vector<Note>> notes;
    PerPlayer<std::vector<Note>> fills;
    PerPlayer<std::shared_ptr<const Pattern>> parkedPatterns;
    PerPlayer<std::shared_ptr<const Pattern>> parkedFills;
    // The note lists of the slice code.
    PerPlayer<std::vector<Note>> sliceNotes;
    PerPlayer<std::vector<Note>> sliceFillNotes;
    // Names, instrument family, instrument and its name.
    PerPlayer<juce::String> names;
    PerPlayer<int> family {};
    PerPlayer<int> instrument {};
    PerPlayer<std::string> instrumentName;
    // The strips' views and pick indices.
    PerPlayer<int> viewCodes {};
    PerPlayer<int> pickIndex {};
    // The kit record of each player, and the pads last decoded for it.
    PerPlayer<SessionData::Player::Kit> kits;
    PerPlayer<std::shared_ptr<const KitSet>> kitSets;
    // The library row of each player's sample (the row its load made, else the one made from
    // its path), by path.
    PerPlayer<std::pair<juce::String, library::SampleTags>> libraryRows;
    // The degree parts the main part and the fill were written as.
    PerPlayer<harmony::DegreePart> roles;
    PerPlayer<harmony::DegreePart> fillRoles;
    // Crates: the library picks a player may step through, the master crates (the sample a
    // strip holds, then ranked library picks), and each kit pad's.
    PerPlayer<std::vector<CratePick>> crates;
    PerPlayer<std::vector<CratePick>> masterCrates;
    PerPlayer<std::array<std::vector<CratePick>, 8>> padCrates;
};

} // namespace jorv::ui
