// The CREATE build under way, as every part of the create flow reads it: the build's number
// (a result made for an older number no longer lands), the bank it was started on, the brief,
// the producer's sheet and how far its results have landed, and the song it lays in the scene
// grid (the song row, each section's cell, the anchor moment and the arrangers' parts).
//
// Owned by CreateFlow and shared with the controllers beside it (SheetLanding, CreateSong,
// StripPicks, SongOptions). Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "services/ai/AiProducer.h"
#include "ui/create/BuildLines.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace jorv::ui {

// The song part of the build: the song row, the column of each song section's cell, the
// anchor moment every song, fill and transition cell starts from, and the arranger's parts
// (and second-visit variants) per section.
struct SongBuild {
    int row = -1; // the scene-grid row of the song; -1 none
    std::vector<int> columns; // per section, the column of its cell; -1 until placed
    bool anchorCaptured = false;
    SessionData anchorMoment;
    std::array<bool, 24> anchorPlaying {}; // per player: it was playing at the capture
    std::vector<AiProducer::SongResult::Cell> sectionParts; // per section
    std::vector<AiProducer::SongResult::Cell> variantParts; // per section
    int fillsRow = -1; // this build's FILLS row; -1 none
    int arrangedCount = 0; // arranger results landed
};

struct BuildState {
    static constexpr int kStrips = 8;

    // The player of strip `slot` in the bank the build under way was started on.
    int player(int slot) const { return bank * kStrips + slot; }
    // Whether a result of build `build` may still land; logs and refuses a late one.
    bool landsNow(std::int64_t build, const juce::String& what) const;
    // A new, opened or restored project: whatever an older build still sends is dropped, and
    // its song and sheet are forgotten.
    void sessionReplaced(const juce::String& reason);

    std::int64_t number = 0; // builds started or sessions replaced so far
    // The bank the build under way was started on; every later result of the build lands in
    // that bank's players, whatever bank shows by then.
    int bank = 0;
    juce::String brief; // the brief the producer was last asked
    AiProducer::Sheet sheet; // the sheet of the build under way
    create::BuildProgress progress; // reset by each landed sheet
    int arrangersPending = 0; // bit n: the song arranger of writer n has not answered
    int seed = 0; // the seed of the build's picks
    int swing = 50; // the sheet's swing, percent
    int topLoopPlayer = -1; // the TOP LOOP strip's player
    int groovePlayer = -1; // the player whose loop's groove is the band's
    SongBuild song;
    std::array<int, 3> rows {-1, -1, -1}; // the build's song, fills and transitions rows
};

} // namespace jorv::ui
