// The song a CREATE lays in the scene grid: the song row reserved when the sheet lands, the
// song cells rebuilt from the anchor moment and the arrangers' parts, the FILLS and
// TRANSITIONS rows, and the FX strips' notes on the song's seams (placed again when the tempo
// moves).
//
// Every landing of a build writes into the players of the bank the build was started on,
// whatever bank shows by the time the result comes back. Rows are inserted only when the grid
// has room for them; every kept row index (the scene actions' marks, the song build's rows,
// the FX transition cells) moves with an inserted row.
//
// Called by SheetLanding and CreateFlow as the producer's results land, and by the window's
// poll (relayFxIfTempoMoved) and master section (keepsOwnPitch). Message thread only.
#pragma once

#include "jorv/groove/FxShape.h"
#include "services/ai/FxPlan.h"
#include "ui/create/CreateHost.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

class CreateSong : private CreateParts {
public:
    // A transition cell of the song build that carries FX notes.
    struct FxCell {
        int row = -1;
        int column = -1;
        int section = -1;
    };

    explicit CreateSong(const CreateParts& parts)
        : CreateParts(parts)
    {
    }

    // Reserves the song's row of the scene grid and lays its empty section cells.
    void landSongRow(const AiProducer::Sheet& sheet);
    // One arranger's parts into the song build's stores; the touched sections' cells rebuilt.
    void applySong(const AiProducer::SongResult& result);
    // The fills as a FILLS row under the song row (under this build's song, never another's).
    void landFillsRow(const AiProducer::FillsResult& result);
    // The transitions as a TRANSITIONS row under the song row, or under this build's FILLS row.
    void landTransRow(const AiProducer::TransResult& result);
    // A fill cell on the song's anchor moment with the fill's notes on the strips that play it.
    SceneCell fillCellFrom(
        const library::FillIdea& fill, int& noteCount, const std::array<harmony::DegreePart, 8>* degrees) const;
    // Captures the project as the song's anchor moment, once per build.
    void captureSongAnchor();
    // Rebuilds one song section's cell from the anchor moment, its parts and its FX notes.
    void refreshSongCell(int section);
    // Inserts a named row before `at` for a CREATE landing, every kept row index moving with
    // it; false (logged under `area`) when the grid has no room for another row.
    bool insertCreateRow(int at, const std::string& name, const juce::String& area);
    // A player that can sound: a synth, a kit with pads, or a loaded sample.
    bool soundingReady(int player) const;
    // FX strips: plans a player's FX notes on the song's seams for its sample, the notes of
    // one section (only its last bar's, moved to the bar's start), writes them into the
    // song's cells, and places them again when the tempo has moved.
    void placeFxNotes(int player, const juce::String& path);
    std::vector<Note> fxNotesFor(std::size_t player, int section, bool lastBarOnly) const;
    void writeFxCells();
    void relayFxIfTempoMoved();
    // The player plays an FX sample that keeps its own pitch.
    bool keepsOwnPitch(int player) const;
    // A fresh sheet: no FX notes, shapes or cells.
    void forgetFx();

    // Per player: the FX sample placed as not tonal (empty: none); while the player still
    // plays it, a move of the key leaves its pitch alone.
    std::array<juce::String, kPlayers> fxNotTonal;
    std::array<std::optional<fx::FxShape>, kPlayers> fxShapes;
    std::array<std::vector<fxplan::Note>, kPlayers> fxNotes;
    std::vector<FxCell> fxCells;
    std::array<double, kPlayers> fxRate {}; // the playback rate each FX player's pitch gives
    double fxPlacedTempo = 0.0; // the tempo the FX notes were last placed at; 0 never
};

} // namespace jorv::ui
