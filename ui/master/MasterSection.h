// The master section: the player that leads the band and what it leads. It makes a player
// the master (or refuses it, with its reason), hears it (from its notes, from the hearing
// cache or through the master's listener), gives the project its key and retunes the band on
// the next bar, and derives the choices of the master chord progression from what was heard
// (the progression itself is MasterProgression's, owned here as `mcp`). The band's followers
// are re-rendered over the progression live (each follow posted to the player's follow ring
// for its bar, the roll swapped on that bar) and in the stored scene cells, and the scene
// actions ask here for the follows and fills of a cell about to land. A key root picked on
// the master bar moves the band the short way.
//
// The main window owns one section and calls `poll` from its 40 ms poll; the rest of the
// window (the create flow, the scene actions' host, the project code) calls the public
// methods below. The section talks to the engine, the transport, the scene grid and the
// players' book directly; what belongs to the rest of the interface goes through MasterHost.
// The plain rules are in MasterRules.
//
// Message thread only. Patterns reach the engine through the players' single-producer rings,
// retunes and stretch changes through the engine's bar-stamped queues.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/groove/Groove.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Region.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/SampleTags.h"
#include "services/players/PlayerBook.h"
#include "ui/master/MasterHost.h"
#include "ui/master/MasterProgression.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

class MasterSection {
public:
    static constexpr int kPlayers = 24;

    // What the follow pass last applied to a player: whether it renders over the master chords
    // (and, for the master, over its own), and the generations and family it was rendered for.
    struct FollowKey {
        bool follows = false;
        bool ownChords = false;
        int rolesGeneration = 0;
        int mcpGeneration = 0;
        int masterSlot = -1;
        int family = -1;
        friend bool operator==(const FollowKey&, const FollowKey&) = default;
    };

    // Notes waiting to replace a roll on a bar.
    struct RollSwap {
        std::vector<Note> notes;
        double beats = 4.0;
        std::int64_t bar = -1;
    };

    // What the master poll compares the master player against.
    struct MasterWatch {
        bool taken = false; // false: reset, differs from any snapshot
        int slot = -1;
        int mode = -1;
        const SampleData* sample = nullptr; // compared by identity
        std::vector<Note> notes; // a master heard from its notes only
        float markerS = 0.0f, markerE = 0.0f, sampleBpm = 0.0f, pitch = 0.0f;
        int loopLength = 0;
        int shift = 0;
        bool varispeed = false;
    };

    MasterSection(Engine& engine, Transport& transport, SceneGrid& grid, PlayerBook& book, MasterHost& host);
    MasterSection(const MasterSection&) = delete;
    MasterSection& operator=(const MasterSection&) = delete;

    // ---- The master player ----
    // Makes a player the master, releases it when it already leads, or refuses it (logged).
    void setMaster(int player);
    // The same with an anchor (CREATE): the player leads afresh unless it already leads with
    // that anchor.
    void setMaster(int player, library::Anchor anchor);
    // The player re-renders its written part over the master chords.
    bool isFollower(int player);
    library::Anchor masterAnchor();
    // The key the player's sample states in its name or folder; the empty estimate when none.
    harmony::KeyEstimate statedKeyOf(int player);
    // The part of the master to hear: its span, tempo, length and pitch shift.
    harmony::Region masterRegion();
    // The library tags of the player's sample, kept per path (valid until the player's next
    // call); the empty row outside 0-23.
    const library::SampleTags& tagsOfPlayer(int player);
    // The family of the tags' instrument, else the strip's (always the strip's for a synth).
    int familyOfPlayer(int player);
    // The display shift: the key shown less the key the band's parts were written in, -6…+6.
    int keyShift() const;
    // One "key pitch:" line for a player whose pitch moves by 1e-4 or more (family -2: its own).
    void logKeyPitch(const juce::String& why, int player, float from, float to, int family);

    // ---- Hearing the master and its key ----
    // Hears the master: from its notes, the hook's fake hearing, the hearing cache or the
    // listener (a file being heard is not asked for again unless `force`).
    void listenToMaster(bool force);
    // The listener's answer: dropped when it is for an earlier request or another master.
    void landHearing(int player, unsigned generation, std::optional<harmony::Hearing> hearing, bool fromCache);
    // The key and the progression's choices from what was heard; a saved progression stays
    // while its file is heard, a walked chord loop, an option's leader and a written line keep
    // theirs.
    void deriveMaster(bool force);
    // The master's key becomes the project's and the band moves with it on the next bar, or
    // (KEEP KEY) a loop named in a key moves into the project key.
    void masterTakesTheKey();
    // Moves the band from one key root to another (the master bar's key pick).
    void retuneToKey(int oldRoot, int newRoot);

    // ---- Followers ----
    harmony::Role roleOfPlayer(int player);
    harmony::RenderOptions renderOptionsOf(int player, harmony::Role role, bool followKey);
    Pattern renderPart(int player, const harmony::DegreePart& part, const harmony::ChordTrack& chords,
        harmony::Role role, bool strum, bool followKey, std::optional<bool> grooveLock);
    // Reads a player's notes into degree roles over the chords they were written over.
    bool ensureRoles(int player);
    // A player's own part, rendered over the chords it was written over, and handed to it.
    std::vector<Note> homeNotes(int player, double& beats);
    void publishHome(int player, const std::vector<Note>& notes, double beats);
    // The roll shows new notes now, or on a bar (-1: now).
    void setRollNow(int player, std::vector<Note> notes, double beats);
    void swapRollAt(int player, std::vector<Note> notes, double beats, std::int64_t bar);
    // The user edited a player's roll: its roles follow the edit.
    void rolesFromEdit(int player);
    // Every player whose follow changed is rendered over the progression (or goes back to its
    // written part) on the landing bar; the scene cells follow a new progression.
    void applyFollow();
    // The band's groove is new: every groove-locked part is locked to it again.
    void relockBand(groove::Groove groove, const juce::String& why);

    // ---- Scene cells over the master chords ----
    void renderCells();
    std::array<SceneFollow, kPlayers> followsForCell(const SceneCell& cell, std::int64_t bar);
    bool voiceCellFills(const SceneCell& cell, std::int64_t bar, SceneCell& voiced, std::array<bool, kPlayers>& marks);
    std::shared_ptr<const Pattern> followFillFor(int player, const std::vector<Note>& fill, std::int64_t bar);
    // The beat the playing master started on, else 0.
    double masterStartBeat() const;

    // ---- Sessions taking over the band ----
    // What a saved session keeps of the section: the master, the progression, the band's
    // groove, and as each player's pitch the key retune that waits for its bar.
    void captureInto(SessionData& session) const;
    // An opened project's master, groove and progression: nothing heard, pending or chosen is
    // kept (startMasterAfresh), and the master and progression taken are logged.
    void takeProject(const SessionData& session);
    // A landed song option's master and progression (`leader`: landedLeader's words): the next
    // poll hears the master afresh; unless the option rides the song's next section, nothing
    // listens, waits for its bar or re-picks any more.
    void takeOption(const SessionData& session, bool riding, const std::string& leader);
    // After the option landed on `bar`: each changed player follows over the progression from
    // it when its part was rendered, else it follows nothing; the loop picks are made afresh.
    void followLandedOption(
        const std::vector<int>& changed, const std::vector<int>& rendered, std::int64_t bar, bool playing);
    // Every player's progression loops are picked again, apart from the master's own loop
    // when the progression was heard from it.
    void repickProgressionLoops();
    // A player's pitch joins the key retune waiting for its bar, when one waits.
    void retuneWithPending(int player, float semitones);

    // ---- The poll and the hooks ----
    // A session replaced the band: nothing heard, pending or following is kept (a follower
    // goes back to its main pattern at once), and the next poll looks at the master afresh.
    void startMasterAfresh();
    // The 40 ms master poll.
    void poll();
    // The start-up hooks' values (JORV_MASTER_HEARING, JORV_MASTER; empty: unset): fake
    // hearings, a voicing and a screen word; the player the hook makes master, when it names one.
    std::optional<int> takeHooks(const std::string& hearing, const std::string& masterHook);
    // After start-up: the hook's player becomes the master and the chord screen is logged.
    void hookLeads(int slot);

    // ---- State (read by the window and the tests) ----
    SessionData::MasterState masterState; // the saved master record
    std::optional<groove::Groove> bandGroove; // the groove every locked part follows
    std::optional<library::Anchor> pendingAnchor; // the anchor the next setMaster takes
    std::optional<harmony::Hearing> masterHearing;
    std::string lastHeardFrom; // a hearing-cache key, "notes:" and a player, or "fake"
    bool listening = false;
    unsigned hearingGeneration = 0;
    harmony::ChordTrack heardTrack;
    harmony::KeyEstimate masterKey;
    std::string landedLeader; // an option leader's path, "|", its player
    std::vector<harmony::ChordTrack> hookTracks; // JORV_MASTER_HEARING
    std::optional<int> hookVoicing; // JORV_MASTER
    juce::String hookScreenWord;
    MasterWatch masterWatch;
    std::optional<std::array<float, kPlayers>> pendingRetune;
    std::int64_t pendingRetuneBar = -1;
    std::optional<float> pendingMasterPitch;
    bool masterOffTurntable = false;
    int ribbonBank = -1;
    // Followers
    int cellsGeneration = 1;
    std::optional<std::int64_t> followLandingBar;
    std::int64_t lastFollowBar = -1;
    std::array<FollowKey, kPlayers> appliedFollow {};
    std::array<std::optional<RollSwap>, kPlayers> pendingSwap {};
    std::array<bool, kPlayers> followAtOnce {};

    // The master chord progression and its loop re-picks.
    MasterProgression mcp;

private:
    // The choices of the master chord progression deriveMaster installs, and the words that
    // say where they came from.
    void choicesFromHookTracks(int anchor, const harmony::Region& region, int bandOffset,
        const harmony::KeyEstimate& stated, SessionData::Progression& next, juce::String& description);
    void choicesFromHearing(int anchor, const harmony::Region& region, int genre, const harmony::KeyEstimate& stated,
        const std::string& path, SessionData::Progression& next, juce::String& description);

    Engine& engine;
    Transport& transport;
    SceneGrid& grid;
    PlayerBook& book;
    MasterHost& host;
};

} // namespace jorv::ui
