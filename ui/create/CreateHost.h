// The rest of the interface, as the create flow sees it, and the parts of the program every
// create controller works on.
//
// CreateHost is what the create flow asks of the window: the bank on screen, the key and mood
// of the master bar, the build line and the prompt, the players' loading, patterns and strips,
// kits and synth presets, the master section (the master player, its chord progression, the
// followers and the band's groove), the scene actions and the scenes panel, the chord screen's
// option row, the sample-tag editor and the render page. The main window implements it through
// a small adapter (MainComponent::CreateLink); tests put a recording stand-in in its place
// (ui/create/tests/CreateRig.h).
//
// CreateParts gathers what the controllers of the flow (CreateFlow, SheetLanding, CreateSong,
// StripPicks, SongOptions) share: the engine and transport, the scene grid, the players' book,
// the tag library and the hearing pass's stores, the producer, the CREATE settings, the host
// and the build under way. Each controller keeps a copy of it (the references, not the things).
//
// Message thread only.
#pragma once

#include "app/Theme.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/groove/Groove.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/SampleTags.h"
#include "services/edit/RenderKind.h"
#include "services/master/LeaderWalk.h"
#include "services/players/PlayerBook.h"
#include "services/ai/AiProducer.h"
#include "services/ai/HearPass.h"
#include "ui/create/BuildState.h"
#include "services/create/CreateSettings.h"
#include "services/library/TagLibrary.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui {

class CreateHost {
public:
    virtual ~CreateHost() = default;

    // ---- Reading the interface ----
    // The bank on screen (0-2): strip s shows player bank x 8 + s.
    virtual int bank() const = 0;
    // The master bar's key root (0-11) and mood (0 minor ... 4 mixolydian).
    virtual int keyRoot() const = 0;
    virtual int mood() const = 0;
    // The key root the band's parts were written in.
    virtual int writtenRoot() const = 0;
    virtual void setWrittenRoot(int root) = 0;
    // The groove every sequenced part of the band locks to (none: no lock).
    virtual const std::optional<groove::Groove>& bandGroove() const = 0;
    virtual void setBandGroove(std::optional<groove::Groove> groove) = 0;
    // The master player (-1 none) and its anchor.
    virtual int masterSlot() const = 0;
    virtual int masterAnchor() const = 0;
    // The live session: the engine's state and what the interface keeps.
    virtual SessionData captureProject() const = 0;
    // The pad of a kit player that the last decode found missing.
    virtual bool padMissing(int player, int pad) const = 0;
    // The library tags of a player's sample and the family they give it.
    virtual const library::SampleTags& tagsOfPlayer(int player) = 0;
    virtual int familyOfPlayer(int player) = 0;

    // ---- The build line, the prompt and the panels ----
    // The prompt line's status, in `colour`.
    virtual void setStatus(const juce::String& text, juce::Colour colour) = 0;
    // A notice in the prompt line that clears itself.
    virtual void sayBriefly(const juce::String& text) = 0;
    // The BUILD button shows that the producer is at work.
    virtual void showBuilding(bool busy) = 0;
    virtual void closeCreatePanel() = 0;
    virtual void openAiSettings() = 0;
    // The render page renders these players (0-23).
    virtual void renderPlayers(const std::vector<int>& players, RenderKind kind,
        std::function<void(const juce::StringArray&, const juce::String&)> done)
        = 0;

    // ---- Players ----
    // Loads a file into strip `strip` of the bank on screen, or into player `player` whichever
    // bank shows (its strip refreshed only while its bank is on screen).
    virtual void loadInto(int strip, const juce::File& file) = 0;
    virtual void loadIntoPlayer(int player, const juce::File& file) = 0;
    // One "key pitch:" line for a player whose pitch moved (family -2: its own).
    virtual void logKeyPitch(const juce::String& why, int player, float from, float to, int family) = 0;
    // Seats a loop's stated key against the project key (row: the library row, or the player's).
    virtual void seatLoopKey(int player, const library::SampleTags* row) = 0;
    virtual void applyPattern(int player, std::vector<Note> notes) = 0;
    virtual void refreshSlices(int player) = 0;
    virtual void carryPartAcrossModes(int player, int oldMode, int newMode) = 0;
    // Moves the band from one key root to another.
    virtual void retuneToKey(int oldRoot, int newRoot) = 0;
    // The master bar takes the key and mood.
    virtual void setKeyAndMood(int root, const juce::String& mood) = 0;
    // Strip `strip` of the bank on screen reads its player again; shows a family and instrument;
    // shows a BPM in its field.
    virtual void syncStrip(int strip) = 0;
    virtual void setStripSlot(int strip, int family, int instrument, const std::string& name) = 0;
    virtual void showStripBpm(int strip, float bpm) = 0;
    virtual void pushSample(
        int strip, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)
        = 0;
    // The player's roll changes to `notes` on `bar` (-1: now).
    virtual void swapRollAt(int player, std::vector<Note> notes, double beats, std::int64_t bar) = 0;
    // One silent sample shared by every player that must sound nothing.
    virtual std::shared_ptr<const SampleData> silentSample() const = 0;
    virtual bool hasStemRouter() const = 0;
    virtual void prefetchStems(int player, std::shared_ptr<const SampleData> sample, bool loopMode) = 0;

    // ---- Kits and synth presets ----
    virtual void enterKitDefault(int player) = 0;
    virtual void setKit(int player, const SessionData::Player::Kit& kit, bool applyLevels, const juce::String& label,
        int auditionPad, bool armKey)
        = 0;
    virtual void pushKitView(int player) = 0;
    virtual void setPadCursor(int player, int pad, int position) = 0;
    // A kit's name as the kit store keeps it, and the producer kit saved under it.
    virtual juce::String cleanKitName(const juce::String& typed) const = 0;
    virtual bool saveProducerKit(const juce::String& name, const SessionData::Player::Kit& kit, juce::String& error)
        = 0;
    virtual bool applySynthPreset(int player, const juce::String& name) = 0;
    virtual void cycleSynthPreset(int strip, int step) = 0;
    virtual void cycleKit(int strip, int step) = 0;

    // ---- The master section ----
    virtual void setMaster(int player) = 0;
    virtual void setMaster(int player, library::Anchor anchor) = 0;
    virtual SessionData::Progression progressionFromSheet(const AiProducer::Sheet& sheet) const = 0;
    virtual void setProgression(SessionData::Progression next, const juce::String& reason) = 0;
    virtual const SessionData::Progression& progression() const = 0;
    // The progression's loops are picked again for the players that landed (the master's own
    // loop stays when it gives the chords).
    virtual void repickProgressionLoops() = 0;
    // The chords of the build's sheet as a track.
    virtual harmony::ChordTrack sheetTrack() const = 0;
    virtual harmony::RenderOptions renderOptionsOf(int player, harmony::Role role, bool followKey) = 0;
    virtual Pattern renderPart(int player, const harmony::DegreePart& part, const harmony::ChordTrack& chords,
        harmony::Role role, bool strum, bool followKey, std::optional<bool> grooveLock)
        = 0;
    // Semitones the band is moved by from the written key.
    virtual int keyShift() const = 0;
    virtual void relockBand(groove::Groove groove, const juce::String& why) = 0;
    virtual std::optional<LeaderCandidate> leaderCandidateOf(const std::string& path, const harmony::calculator::Key& key)
        = 0;
    // The master section takes an option's master and progression (riding: the song's next
    // section carries it, so the pending choices stay); `leader` names the option's leader.
    virtual void takeOptionMaster(const SessionData& session, bool riding, const std::string& leader) = 0;
    // After an option landed on `bar`: the changed players follow the new progression (the
    // rendered ones) or keep the part the payload gave them, and the loop picks are prepared.
    virtual void followLandedOption(
        const std::vector<int>& changed, const std::vector<int>& rendered, std::int64_t bar, bool playing)
        = 0;
    virtual void refreshRibbon() = 0;
    virtual void renderCells() = 0;

    // ---- The scene actions and the scenes panel ----
    // The scenes panel opens on a landed row, or lays out again when it shows.
    virtual void showScenes() = 0;
    virtual void repaintScenes() = 0;
    // A name being edited goes into the row it was opened on.
    virtual void commitSceneRename() = 0;
    // A row was inserted before `at`: the scene actions' marks move with it.
    virtual void sceneRowInserted(int at) = 0;
    virtual void sceneGridEdited() = 0;
    // The decoded samples of saved cells, by path.
    virtual void cacheSceneSample(const std::string& path, std::shared_ptr<const SampleData> sample) = 0;
    virtual std::shared_ptr<const SampleData> cachedSceneSample(const std::string& path) const = 0;
    virtual void ensureSceneSamples() = 0;
    virtual void applyFillCell(int row, int col) = 0;
    virtual void setTransitionRow(int row) = 0;
    // A song plays and its next step is armed; that step's bar; the step armed again.
    virtual bool songStepArmed() const = 0;
    virtual std::int64_t armedBar() const = 0;
    virtual void rearmSongStep() = 0;

    // ---- The chord screen's option row ----
    // `option` of `count` (0: no row), each option's ready mark and the playing one's name.
    virtual void showOptionRow(int option, int count, const std::vector<bool>& ready, const juce::String& name) = 0;

    // ---- The library ----
    // The library's rows changed: its views read them again.
    virtual void libraryChanged() = 0;
    // Opens the tag editor on `row` (closing one still open); `commit` gets what OK hands back.
    // A genre given sets it and presses OK at once.
    virtual void editTags(const library::SampleTags& row, std::function<void(const library::SampleTags&)> commit,
        const juce::String& genre)
        = 0;
};

// What every create controller works on. Copied into each controller: the references stay
// those of the window (or of the test rig).
struct CreateParts {
    static constexpr int kPlayers = 24;
    static constexpr int kStrips = 8;

    Engine& engine;
    Transport& transport;
    SceneGrid& sceneGrid;
    PlayerBook& book;
    TagLibrary& tagLibrary;
    HearPass& hearPass;
    AiProducer& producer;
    CreateSettings& createSettings;
    CreateHost& host;
    BuildState& build;

    // The player of strip `strip` in the bank on screen.
    int playerOf(int strip) const { return host.bank() * kStrips + strip; }
    // Recomposes the build line from the build's progress ("" keeps the stored note).
    void buildStatus(const juce::String& note);
};

} // namespace jorv::ui
