// The create flow without a window: an offline engine host (the engine's own test host), a
// scene grid, a players' book, a tag library in a HOME of its own, and a recording stand-in
// for the rest of the interface that keeps what the window would (the loaded samples and
// notes in the book, the key, the progression, the statuses and notices it was asked to
// show). The producer is lent but never started: results are handed to the flow by hand.
#pragma once

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "tests/support/EngineHost.h"
#include "ui/create/CreateFlow.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::test {

// Gives a test one create flow and one fake interface that are handed the same engine host, book
// and library, so what either writes there the test can read back. The fake answers questions from
// public fields that a test may set beforehand, or with fixed neutral values. Requests made of it
// are written to the book, the engine or those fields at once, or dropped. Players are numbered 0
// to 23, eight to a bank. The rig builds its members from the ones declared above them, so their
// order matters.
inline constexpr int kLoop = 0, kOneShot = 1, kSynth = 3, kKit = 4; // play modes
// A word's position here is the mood number that mood() reports, so reordering the list changes
// what the fake's starting moodIndex means.
inline constexpr std::array<const char*, 5> kRigMoods {"minor", "major", "dorian", "phrygian", "mixolydian"};

// The rest of the interface as the create flow sees it, recording what the flow asks.
struct FakeCreateHost final : CreateHost {
    // Only references are kept: the host, book and library must outlive the fake, which is why the
    // rig declares them ahead of it.
    FakeCreateHost(jorv::test::EngineHost& h, PlayerBook& b, TagLibrary& l)
        : engineHost(h)
        , book(b)
        , library(l)
    {
    }

    // Clamps rather than fails, so an index out of range lands on an end player: -1 gives 0 and 30
    // gives 23. A test that sees an unexpected change on player 0 or 23 may be looking at a bad
    // index.
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, 23)); }

    int bank() const override { return shownBank; }
    int keyRoot() const override { return root; }
    int mood() const override { return moodIndex; }
    int writtenRoot() const override { return written; }
    void setWrittenRoot(int r) override { written = r; }
    const std::optional<groove::Groove>& bandGroove() const override { return groove; }
    void setBandGroove(std::optional<groove::Groove> g) override { groove = std::move(g); }
    int masterSlot() const override { return master; }
    int masterAnchor() const override { return anchor; }
    // The engine supplies the base snapshot, then the book overwrites the sample path, notes,
    // family and instrument, and the fake its master and anchor. The progression held in mcp is
    // not copied in here.
    SessionData captureProject() const override
    {
        SessionData s = captureSession(*engineHost.engine, engineHost.transport);
        // The second bound keeps the index inside the 24 players that the fake works with, however
        // many the snapshot has.
        for (std::size_t i = 0; i < s.players.size() && i < 24; ++i) {
            s.players[i].samplePath = book.samplePaths[i].toStdString();
            s.players[i].notes = book.notes[i];
            s.players[i].family = book.family[i];
            s.players[i].instrument = book.instrument[i];
        }
        s.master.slot = master;
        s.master.anchor = anchor;
        return s;
    }
    // The pad number wraps within eight, so pad 8 reads pad 0, while the player number is clamped.
    // No method here sets these flags; a test writes them directly.
    bool padMissing(int p, int pad) const override { return missing[at(p)][static_cast<std::size_t>(pad & 7)]; }
    // Looks the tags up by the player's current sample path, so they change as soon as another
    // file is loaded. A path without a row gets the shared noRow, which keeps the returned
    // reference valid.
    const library::SampleTags& tagsOfPlayer(int p) override
    {
        const auto* row = library.store.find(book.samplePaths[at(p)].toStdString());
        return row != nullptr ? *row : noRow;
    }
    // A known instrument tag wins over the family in the book, which is used only when the tag is
    // unknown.
    int familyOfPlayer(int p) override
    {
        const auto& tags = tagsOfPlayer(p);
        return tags.instrument.known() ? library::familyOf(*tags.instrument.value) : book.family[at(p)];
    }

    void setStatus(const juce::String& text, juce::Colour colour) override
    {
        // Only the latest status survives, whereas notices pile up in the order they were shown.
        status = text;
        statusColour = colour;
    }
    void sayBriefly(const juce::String& text) override { notices.push_back(text); }
    void showBuilding(bool b) override { busy = b; }
    void closeCreatePanel() override { ++panelCloses; }
    void openAiSettings() override { ++aiSettingsOpened; }
    // The completion callback is dropped, so whatever the flow does after a render does not run
    // here. Only the player list of the latest call is kept.
    void renderPlayers(const std::vector<int>& players, RenderKind,
        std::function<void(const juce::StringArray&, const juce::String&)>) override
    {
        rendered = players;
    }

    // Turns a strip of the shown bank into a player number: strip 3 with bank 2 shown is player
    // 19.
    void loadInto(int strip, const juce::File& file) override { loadIntoPlayer(shownBank * 8 + strip, file); }
    // The file is never opened; a constant signal of 64 values stands in for its sound. The load
    // is recorded with the number as given, not the clamped one, so 30 fills slot 23 but is logged
    // as 30.
    void loadIntoPlayer(int p, const juce::File& file) override
    {
        const auto i = at(p);
        book.samplePaths[i] = file.getFullPathName();
        book.sampleNames[i] = file.getFileNameWithoutExtension();
        book.samples[i] = jorv::test::makeSample(std::vector<float>(64, 0.25f), {});
        loads.push_back(p);
    }
    void logKeyPitch(const juce::String&, int, float, float, int) override { }
    void seatLoopKey(int, const library::SampleTags*) override { }
    void applyPattern(int p, std::vector<Note> notes) override { book.notes[at(p)] = std::move(notes); }
    void refreshSlices(int) override { }
    void carryPartAcrossModes(int, int, int) override { }
    // Records the new root alone, so the list tells how many retunes were asked for and to which
    // root, but not for which player.
    void retuneToKey(int, int newRoot) override { retunes.push_back(newRoot); }
    // The root is taken in any case, but a word that is not in kRigMoods leaves the mood as it
    // was. The match is exact, including case.
    void setKeyAndMood(int r, const juce::String& word) override
    {
        root = r;
        for (int k = 0; k < static_cast<int>(kRigMoods.size()); ++k)
            if (word == kRigMoods[static_cast<std::size_t>(k)])
                moodIndex = k;
    }
    void syncStrip(int) override { ++syncs; }
    void setStripSlot(int, int, int, const std::string&) override { }
    void showStripBpm(int, float) override { }
    void pushSample(int, std::shared_ptr<const SampleData>, const juce::String&, bool) override { }
    // The timing arguments are ignored: the notes replace the old ones at once instead of at a
    // later position.
    void swapRollAt(int p, std::vector<Note> notes, double, std::int64_t) override
    {
        book.notes[at(p)] = std::move(notes);
    }
    std::shared_ptr<const SampleData> silentSample() const override
    {
        return jorv::test::makeSample(std::vector<float>(64, 0.0f), {});
    }
    bool hasStemRouter() const override { return false; }
    void prefetchStems(int, std::shared_ptr<const SampleData>, bool) override { }

    void enterKitDefault(int) override { }
    void setKit(int p, const SessionData::Player::Kit& kit, bool, const juce::String& label, int, bool) override
    {
        // The kit goes to its player in the book, but the label list keeps no player number, so
        // only the order of calls ties a label to a kit.
        book.kits[at(p)] = kit;
        kitLabels.push_back(label);
    }
    void pushKitView(int) override { }
    void setPadCursor(int p, int pad, int position) override
    {
        padCursor[at(p)][static_cast<std::size_t>(pad & 7)] = position;
    }
    juce::String cleanKitName(const juce::String& typed) const override { return typed.trim().toUpperCase(); }
    // Succeeds for any name and leaves the error text untouched. The kit's contents are not kept.
    bool saveProducerKit(const juce::String& name, const SessionData::Player::Kit&, juce::String&) override
    {
        savedKits.push_back(name);
        return true;
    }
    // Really switches the engine player to synth mode, so later code that asks for the mode sees
    // it. Any preset name is accepted.
    bool applySynthPreset(int p, const juce::String& name) override
    {
        engineHost.player(static_cast<int>(at(p))).mode.set(static_cast<int>(PlayMode::Synth));
        presets.emplace_back(p, name);
        return true;
    }
    void cycleSynthPreset(int, int) override { }
    void cycleKit(int, int) override { }

    // A toggle: naming the current master again clears it to -1. The anchor stays as it was.
    void setMaster(int p) override { master = master == p ? -1 : p; }
    // Unlike the overload without an anchor, this one never toggles, so repeating the call keeps
    // the master.
    void setMaster(int p, library::Anchor a) override
    {
        master = p;
        anchor = static_cast<int>(a);
    }
    // One choice named after the sheet's first chord's degree, when the sheet has chords.
    SessionData::Progression progressionFromSheet(const AiProducer::Sheet& sheet) const override
    {
        // The name carries the size of the sheet's progression, so four entries give "from the
        // sheet 4". An empty one yields no options at all.
        SessionData::Progression p;
        if (!sheet.progression.empty()) {
            harmony::McpChoice choice;
            choice.id = "sheet";
            choice.name = "from the sheet " + std::to_string(sheet.progression.size());
            p.options.push_back(choice);
        }
        return p;
    }
    void setProgression(SessionData::Progression next, const juce::String& reason) override
    {
        mcp = std::move(next);
        mcpReasons.push_back(reason);
    }
    const SessionData::Progression& progression() const override { return mcp; }
    void repickProgressionLoops() override { ++repicks; }
    harmony::ChordTrack sheetTrack() const override { return track; }
    harmony::RenderOptions renderOptionsOf(int, harmony::Role, bool) override { return {}; }
    Pattern renderPart(int, const harmony::DegreePart&, const harmony::ChordTrack&, harmony::Role, bool, bool,
        std::optional<bool>) override
    {
        return {};
    }
    int keyShift() const override { return 0; }
    void relockBand(groove::Groove g, const juce::String&) override { groove = std::move(g); }
    std::optional<LeaderCandidate> leaderCandidateOf(const std::string&, const harmony::calculator::Key&) override
    {
        return std::nullopt;
    }
    // Takes over the session's master slot and progression and notes the leader, but leaves the
    // anchor alone.
    void takeOptionMaster(const SessionData& session, bool, const std::string& leader) override
    {
        master = session.master.slot;
        mcp = session.mcp;
        landedLeader = leader;
    }
    void followLandedOption(const std::vector<int>&, const std::vector<int>&, std::int64_t, bool) override { }
    void refreshRibbon() override { }
    void renderCells() override { }

    void showScenes() override { ++sceneShows; }
    void repaintScenes() override { }
    void commitSceneRename() override { }
    void sceneRowInserted(int row) override { insertedRows.push_back(row); }
    void sceneGridEdited() override { }
    void cacheSceneSample(const std::string& path, std::shared_ptr<const SampleData> sample) override
    {
        sceneSamples[path] = std::move(sample);
    }
    // A path that was never cached gives a null pointer, so callers must check the result.
    std::shared_ptr<const SampleData> cachedSceneSample(const std::string& path) const override
    {
        const auto found = sceneSamples.find(path);
        return found != sceneSamples.end() ? found->second : nullptr;
    }
    void ensureSceneSamples() override { }
    void applyFillCell(int, int) override { }
    void setTransitionRow(int) override { }
    bool songStepArmed() const override { return false; }
    std::int64_t armedBar() const override { return -1; }
    void rearmSongStep() override { }

    void showOptionRow(int option, int count, const std::vector<bool>& ready, const juce::String& name) override
    {
        rowOption = option;
        rowCount = count;
        rowReady = ready;
        rowName = name;
    }

    void libraryChanged() override { ++libraryChanges; }
    void editTags(const library::SampleTags&, std::function<void(const library::SampleTags&)> commit,
        const juce::String&) override
    {
        // The edit is neither shown nor confirmed. A test plays the user's confirmation by calling
        // tagCommit, which is empty until this has run; calling it empty throws.
        tagCommit = std::move(commit);
    }

    jorv::test::EngineHost& engineHost;
    PlayerBook& book;
    TagLibrary& library;
    library::SampleTags noRow;
    int shownBank = 0;
    int root = 0;
    // Position 1 in kRigMoods, so the fake starts in major.
    int moodIndex = 1;
    int written = 0;
    std::optional<groove::Groove> groove;
    // -1 means that no player is master.
    int master = -1;
    int anchor = 0;
    std::array<std::array<bool, 8>, 24> missing {};
    std::array<std::array<int, 8>, 24> padCursor {};
    SessionData::Progression mcp;
    std::vector<juce::String> mcpReasons;
    harmony::ChordTrack track;
    juce::String status;
    juce::Colour statusColour;
    std::vector<juce::String> notices;
    bool busy = false;
    int panelCloses = 0;
    int aiSettingsOpened = 0;
    std::vector<int> rendered;
    std::vector<int> loads;
    std::vector<int> retunes;
    std::vector<juce::String> kitLabels;
    std::vector<juce::String> savedKits;
    std::vector<std::pair<int, juce::String>> presets;
    std::string landedLeader;
    int syncs = 0;
    int repicks = 0;
    int sceneShows = 0;
    std::vector<int> insertedRows;
    std::map<std::string, std::shared_ptr<const SampleData>> sceneSamples;
    // -1 is the value before showOptionRow has been called.
    int rowOption = -1, rowCount = -1;
    std::vector<bool> rowReady;
    juce::String rowName;
    int libraryChanges = 0;
    std::function<void(const library::SampleTags&)> tagCommit;
};

// The flow on the engine host, in a HOME of its own (the log and the library's files are its).
struct CreateRig {
    CreateRig()
        : engineHost(48000.0, 512, 2048)
        , library(home.home().getChildFile("library"))
        , fake(engineHost, book, library)
        , flow(CreateFlow::Lent {*engineHost.engine, engineHost.transport, grid, book, library, hearPass, producer,
                   settings, pool},
              fake)
    {
        engineHost.transport.setBpm(120.0);
    }

    Engine& engine() { return *engineHost.engine; }
    Transport& transport() { return engineHost.transport; }
    PlayerState& state(int p) { return engineHost.player(p); }

    // A short sound file in the HOME; its full path.
    std::string wav(const std::string& name)
    {
        // The folder "lib" is separate from the "library" folder given to the tag library. Asking
        // for the same name twice rewrites the same file and returns the same path.
        const juce::File file = home.home().getChildFile("lib").getChildFile(juce::String(name));
        file.getParentDirectory().createDirectory();
        file.replaceWithData("RIFF", 4); // only its being there counts: the fake host loads nothing
        return file.getFullPathName().toStdString();
    }
    // Taken by value, so the caller's own rows stay usable after the merge.
    void addRows(std::vector<library::SampleTags> rows) { library.store.merge(rows); }

    // Reads the whole file again on each call, so it sees lines written just before. A file that
    // does not exist reads as empty text, and logged() then answers false.
    static juce::String log() { return supportFolder().getChildFile("diagnostics.log").loadFileAsString(); }
    static bool logged(const juce::String& text) { return log().contains(text); }

    // First, because the library's folder is made from it, and so also the last to be destroyed,
    // after everything that may still use files under it.
    jorv::test::ScopedHome home;
    // Sets up JUCE's message handling before the members below are built, and takes it down only
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::EngineHost engineHost;
    SceneGrid grid;
    PlayerBook book;
    TagLibrary library;
    HearPass hearPass;
    AiProducer producer;
    CreateSettings settings;
    JobPool pool {"jorv-options-test", 1};
    FakeCreateHost fake;
    // Last, since it is given the members above; destruction runs in reverse, so the flow goes
    // before anything it was lent.
    CreateFlow flow;
};

} // namespace jorv::ui::test
