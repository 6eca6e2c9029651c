// The scene actions: what happens between a press on a saved cell of the scene grid and the
// moment the interface shows that the cell has taken over, and everything that plays the grid
// over time.
//
// - Presses, arming and landing: a press records what it may have to undo, turns the cell into
//   a scene payload (samples, kit sets, patterns and a copy of the session, all built here) and
//   posts it to the engine for the next bar; the 40 ms poll sees the engine's landed-scene
//   count move, marks the cell live and brings the interface in line with it.
// - Undoing a press by dragging its cell away: before its bar the jump that waited before the
//   press is armed again (or nothing is); after it landed the whole moment before the press
//   comes back on the next landing.
// - Song mode: a row's song plan plays step by step, each step's cell armed on the last bar of
//   the step before; fill bars are named before each step ends, by one-bar steps, by the FILL
//   key and by fill cells. HOLD keeps the playing step.
// - Fills: a fill cell lands for one bar and the moment before it (the "back" cell) comes back
//   on the bar after.
// - The samples of saved cells, decoded in the background before a cell may fire.
// - Saving moments and players into cells, toggling a player's square, dropping players.
//
// The controller owns the scene state and talks to the real engine and transport directly
// (the scene ring, the landed-scene count, the players' fill bars and fill rings); everything
// that belongs to the rest of the interface (the live session, the per-player copies the
// strips show, the prompt line, the log, background decoding) goes through SceneHost, which
// the main window implements and tests replace. What the scenes panel shows is kept in
// `marks`; the host is told when they change.
//
// Message thread only. The engine's landed-scene count and the players' fill bars are read and
// written atomically; patterns reach the engine only through the players' single-producer rings.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/engine/SessionData.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {

inline constexpr int kScenePlayerCount = 24;
inline constexpr int kSceneStrips = 8;
// "Unset" for a bar held in an int64.
inline constexpr std::int64_t kBarUnset = std::numeric_limits<std::int64_t>::min();

using SceneSamplePtr = std::shared_ptr<const SampleData>;
using SceneKitPtr = std::shared_ptr<const KitSet>;

// What a landed cell does to one player's loaded sample.
struct SampleTake {
    enum Kind { clear, keep, replace };
    Kind kind = keep;
    SceneSamplePtr sample; // replace: the sample (empty when none was found)
    std::string path; // replace: the cell's path
    std::string caption; // replace: "name  ·  1.23 s" or "missing: file.wav"
};

// The rest of the interface, as the scene actions see it.
class SceneHost {
public:
    virtual ~SceneHost() = default;

    // ---- Reading the interface ----
    // The live session: the engine's state and what the interface keeps.
    virtual SessionData captureProject() const = 0;
    // Per player (0-23): the loaded sample and the path it came from (empty: none), the kit
    // copy (its eight pad paths) and its decoded kit set, and its fill notes.
    virtual SceneSamplePtr loadedSample(int player) const = 0;
    virtual std::string loadedPath(int player) const = 0;
    virtual SessionData::Player::Kit kit(int player) const = 0;
    virtual SceneKitPtr kitSet(int player) const = 0;
    virtual std::vector<Note> fillNotes(int player) const = 0;
    // The bank on screen (0-2).
    virtual int bank() const = 0;
    // The players whose strips are held down, strip 0-7.
    virtual std::array<bool, kSceneStrips> heldStrips() const { return {}; }
    // Whether a player's sample is a kick by its library tags.
    virtual bool sampleIsKick(int player) const { return (void)player, false; }
    // Per player: this KIT player's kick keys the master ducker.
    virtual std::array<bool, kScenePlayerCount>& duckerKeys() = 0;
    // The master player's slot (-1 none) and the current song option.
    virtual int masterSlot() const { return -1; }
    virtual int optionIndex() const { return 0; }
    // A player's name for messages (SceneWords' playerDisplayName of its instrument).
    virtual std::string playerName(int player) const { return (void)player, std::string(); }

    // ---- Bringing the interface in line with a landed cell ----
    // One player the cell lights: its copies take the cell player's part, slot and kit
    // (`kitSet` is the rebuilt set when the cell's kit is loaded, else null), and its sample
    // as `sample` says.
    virtual void takePlayer(
        int player, const SessionData::Player& part, const SceneKitPtr& kitSet, const SampleTake& sample)
        = 0;
    // After the players: the key and written root (scope 0), the slices of every player, the
    // edit window closed, the bank bound again, the master effects re-read.
    virtual void finishLanding(const SceneCell& cell, SceneScope scope) = 0;
    // The master section publishes afresh on its next poll.
    virtual void invalidateMaster() { }
    // One player's fill notes and fill roles (the strips and the edit window show them).
    virtual void applyFill(int player, const std::vector<Note>& notes, const harmony::DegreePart& roles) = 0;

    // ---- The master section (re-voicing over the master chords) ----
    virtual std::optional<std::array<SceneFollow, kScenePlayers>> followsForCell(
        const SceneCell& cell, std::int64_t bar)
    {
        (void)cell, (void)bar;
        return std::nullopt;
    }
    virtual bool voiceCellFills(
        const SceneCell& cell, std::int64_t bar, SceneCell& out, std::array<bool, kScenePlayerCount>& marks)
    {
        (void)cell, (void)bar, (void)out, (void)marks;
        return false;
    }
    virtual std::shared_ptr<const Pattern> followFillFor(int player, const std::vector<Note>& fill, std::int64_t bar)
    {
        (void)player, (void)fill, (void)bar;
        return nullptr;
    }

    // ---- Stems and kits ----
    virtual bool hasStemRouter() const { return false; }
    virtual void prefetchStems(int player, const SceneSamplePtr& sample, bool loopMode)
    {
        (void)player, (void)sample, (void)loopMode;
    }
    // Lets the stem router release what the audio side handed back for every player.
    virtual void drainStems() { }
    // Posts again the kit sets that found a ring full.
    virtual void retryKits() { }
    // The kit set waiting for a retry for this player is dropped.
    virtual void dropKitRetry(int player) { (void)player; }

    // ---- Doing ----
    // Decodes these files off the message thread and hands each back through
    // SceneActions::sampleDecoded (empty on failure), one by one, on the message thread.
    virtual void decode(std::vector<std::string> paths) = 0;
    // What the scenes panel shows has changed (marks, or the grid itself).
    virtual void showScenes() = 0;
    // A line in the master bar's prompt, in green.
    virtual void prompt(const std::string& text) = 0;
    virtual void log(const std::string& line) = 0;
};

// What the scenes panel shows of the scene state.
struct SceneMarks {
    int armedRow = -1, armedCol = -1; // blinking until it lands
    int liveRow = -1, liveCol = -1; // landed last
    int songRow = -1; // the row playing as a song
    int songStepRow = -1, songStepCol = -1, songBar = 0, songBars = 0, songStepKind = 0;
    bool hold = false;
    bool fillHeld = false;
    int fillRow = -1, fillCol = -1; // the fill cell loaded in the strips
    friend bool operator==(const SceneMarks&, const SceneMarks&) = default;
};

class SceneActions {
public:
    // A cell's place and who it was: its order number, or its name when it has none. A grid
    // edit that moves or removes a cell leaves another cell (or none) at the place.
    struct CellId {
        int row = -1;
        int col = -1;
        std::int32_t number = 0;
        std::string name;
        bool fill = false;
    };

    // The record of the last press, kept so that dragging its cell away can take it back.
    struct PressUndo {
        bool active = false;
        int row = -1, col = -1;
        std::int32_t landedCount = 0;
        SceneCell moment; // the whole session at the press: every player lit, idle ones off
        // The armed state before the press.
        bool armedPending = false;
        CellId armedId;
        SceneScope armedScope = SceneScope::Whole;
        SceneCell armedCell;
        std::int64_t armedBar = -1;
        bool armedVariant = false;
        bool armedIsFill = false;
        // The live cell before the press.
        CellId liveId;
        // The song state.
        int songRow = -1, songStep = -1, songNextStep = -1, songRowCount = 0;
        std::int64_t songStepStartBar = kBarUnset;
        bool songStarted = false;
        // The fill state.
        bool fillPending = false, fillReturning = false;
        SceneScope fillReturnScope = SceneScope::Whole;
        SceneCell fillReturnCell;
        int fillSongStep = -1;
        int fillRow = -1, fillCol = -1;
        std::array<bool, kScenePlayerCount> duckerKeys {};
    };

    SceneActions(Engine& engine, Transport& transport, SceneGrid& grid, SceneHost& host);
    SceneActions(const SceneActions&) = delete;
    SceneActions& operator=(const SceneActions&) = delete;

    // ---- Presses, arming and landing ----
    void pressScene(int row, int col, SceneScope scope);
    // A fill cell fires as a fill; any other grid cell is armed for `bar` (-1 the next bar
    // line). `session` may be null (captured when needed).
    void armScene(int row, int col, SceneScope scope, std::int64_t bar, const SessionData* session);
    // Posts `cell` and records it as armed at (row, col) ((-1, -1): the fill's return cell).
    // False when nothing was armed (empty cell, not ready, ring full).
    bool armSceneCell(int row, int col, const SceneCell& cell, SceneScope scope, std::int64_t bar,
        const SessionData* session, bool checkReady);
    // Builds the payload and posts it; false when the engine's ring is full.
    bool postSceneCell(const SceneCell& cell, SceneScope scope, std::int64_t bar, const SessionData* session);
    // A session as a cell: players playing (or every player) lit.
    SceneCell captureMoment(const SessionData& session, bool allPlayers);
    void applySceneUi(const SceneCell& cell, SceneScope scope);
    // Frees the payloads and objects the audio thread handed back.
    void drainSceneRetirement();
    // The landing count moved for a reason of its own (a whole-player transplant): seen.
    void absorbLandings();
    // The landing step of the 40 ms poll: runs when the engine's landed-scene count moved.
    void landIfDue();

    // ---- Undoing a press ----
    void cancelScenePress(int row, int col);
    void landPressUndo();

    // ---- Samples of saved cells ----
    bool sceneIsReady(const SceneCell& cell) const;
    bool scenePlayerReady(const SceneCell& cell, int player) const;
    void ensureSceneSamples();
    void sampleDecoded(const std::string& path, SceneSamplePtr sample);
    // A saved cell's sample by path, once decoded; null before.
    SceneSamplePtr cachedSample(const std::string& path) const;

    // ---- Song mode, HOLD and fills ----
    void startSong(int row);
    void armSongStep(int step, std::int64_t bar);
    void followSong();
    void stopSong();
    void setHold(bool on);
    void setFillHeld(bool held);
    void followFill();
    void nameFillBar(std::int64_t bar, const SceneCell* cell);
    void clearFillNamesAfter(std::int64_t bar);
    // Fill cells: fired by a press, the FILL key and the hooks.
    void fireFillCell(int row, int col, SceneScope scope);
    void applyFillCell(int row, int col);
    void applyFillNotes(const SceneCell& cell);
    SceneCell effectiveSongCell(int row, int col, bool variant) const;
    void publishTransition(int col);
    // The fill cell the FILL key fires ((-1, -1) none).
    int fillCursorRow() const { return fillRow; }
    int fillCursorCol() const { return fillCol; }

    // ---- Saving into cells and dropping players ----
    void captureSceneInto(int row, int col);
    void savePlayersHeldInto(int row, int col, SceneScope scope);
    void pressSnapSquare(int row, int col, int player);
    std::string dropPlayerOnScene(int player, int row, int col, SceneScope scope, const SessionData& session);
    std::string dropPlayerSoundOnScene(int player, int row, int col, const SessionData& session);
    // The scenes panel's drops and copies, each said in the prompt line: a player dropped whole
    // on a cell of the live session, a player's sound dropped on cells and a tempo on the
    // occupied ones among them (`dropOn` the panel's DropOn: the words name the cell, the row,
    // the column or ALL), a cell copied onto another (logged too). Each drop returns its word
    // ("SNAP", "MIDI", "ADDED", "SOUND", "BPM"; empty when the grid did not change).
    std::string dropPlayerOnCell(int player, int row, int col, SceneScope scope);
    std::string dropSoundOnCells(int player, int dropOn, int index, const std::vector<std::pair<int, int>>& cells);
    std::string dropTempoOnCells(double bpm, int dropOn, int index, const std::vector<std::pair<int, int>>& cells);
    void cellCopied(int fromRow, int fromCol, int toRow, int toCol, bool replaced);

    // ---- The grid changed under the actions ----
    // After an edit of the grid (rows or columns added, moved or deleted, a rename, a clear,
    // a drop): the marks of cells that are no longer where they were go, a pending landing
    // keeps its interface side, and a song stops when the row count changed.
    void gridChanged();
    // A row was inserted before `at` (the grid already holds it): every kept row index at or
    // below it moves down by one, so nothing armed, live, playing or filling changes cell,
    // and a playing song goes on with the grid's new row count.
    void rowInserted(int at);
    // A new or opened project: nothing is pending any more.
    void resetForNewGrid();

    // ---- State (read by the hub and the tests) ----
    SceneMarks marks;
    // Armed: a posted grid cell whose landing the interface waits for. Its place is
    // (armedRow, armedCol) while the cell is still there; (-1, -1) once a grid edit moved it.
    bool armedPending = false;
    int armedRow = -1, armedCol = -1;
    SceneScope armedScope = SceneScope::Whole;
    SceneCell armedCell;
    std::int64_t armedBar = -1;
    bool armedVariant = false;
    bool armedIsFill = false;
    CellId armedId;
    CellId liveId; // the cell that landed last; row -1 none
    std::int32_t lastLandedCount = 0;
    PressUndo pressUndo;
    bool revertPending = false;
    std::int32_t revertLandedCount = 0;
    bool revertRearm = false;
    bool fillPending = false;
    bool fillReturning = false;
    SceneScope fillReturnScope = SceneScope::Whole;
    SceneCell fillReturnCell;
    int fillSongStep = -1;
    int fillRow = -1, fillCol = -1;
    int transitionRow = -1, transitionCol = -1;
    std::array<bool, kScenePlayerCount> fillVoiced {};
    std::array<bool, kScenePlayerCount> lastFillMask {};
    std::int64_t lastFillBar = -1;
    int songRow = -1;
    int songStep = -1;
    int songNextStep = -1;
    std::int64_t songStepStartBar = kBarUnset;
    bool songStarted = false;
    int songRowCount = 0;
    bool hold = false;
    bool fillHeld = false;
    std::int64_t fillHoldBar = kBarUnset;
    std::int64_t namedFillBar = -1;
    std::int64_t previousFillBar = -1;
    std::map<std::string, SceneSamplePtr> sceneSampleCache;
    std::set<std::string> scenePathsLoading;

private:
    bool playing() const;
    std::int64_t currentBar() const;
    std::int32_t landedNow() const;
    CellId idAt(int row, int col) const;
    bool stillThere(const CellId& id) const;
    bool anythingArmed() const;
    SceneKitPtr kitSetFromCache(const SessionData::Player::Kit& kit) const;
    void cacheLoaded(int player);
    void showMarks();
    void restoreArmedFrom(const PressUndo& record);
    void restoreLiveFrom(const PressUndo& record);
    void repostRestored();
    void armedMarksFollow();

    Engine& engine;
    Transport& transport;
    SceneGrid& grid;
    SceneHost& host;
};

} // namespace jorv::ui
