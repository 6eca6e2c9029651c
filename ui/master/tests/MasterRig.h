// The master section on the real engine, without a window: an offline engine host that clocks
// blocks (the engine's own test host), a scene grid, the players' book, and a recording
// stand-in for the rest of the interface (FakeMasterHost) that keeps a small library, a
// hearing cache and the project key the way the main window does. `poll` runs what the main
// window's 40 ms poll runs for the master section; the fixture sets players up with a mode, a
// family, library tags the user set, notes and a sample, and reads the log.
#pragma once

#include "app/tests/TestHome.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/RowGuess.h"
#include "tests/support/EngineHost.h"
#include "tests/support/MasterFixtures.h"
#include "ui/master/MasterSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as the master section sees it, recording what it is asked.
struct FakeMasterHost final : MasterHost {
    FakeMasterHost(jorv::test::EngineHost& h, PlayerBook& b)
        : engineHost(h)
        , book(b)
    {
    }

    // What the path tells, with the fields the user set in the library.
    library::SampleTags tagsOfPath(const std::string& path) const override
    {
        if (path.empty())
            return {};
        library::SampleTags row = library::analyzePath(path);
        if (const auto* stored = storedRow(path))
            library::adoptUserFields(row, *stored);
        return row;
    }
    const library::SampleTags* storedRow(const std::string& path) const override
    {
        const auto found = rows.find(path);
        return found == rows.end() ? nullptr : &found->second;
    }
    std::shared_ptr<const harmony::SampleMap> sampleMap(const std::string& path) override
    {
        const auto found = maps.find(path);
        return found == maps.end() ? nullptr : found->second;
    }
    std::optional<harmony::Hearing> cachedHearing(const std::string& path) const override
    {
        const auto found = libraryHearings.find(path);
        return found == libraryHearings.end() ? std::nullopt : std::optional<harmony::Hearing>(found->second);
    }
    bool isOutsideFile(const std::string& path) const override { return files.count(path) > 0; }

    // Empty for a file that is not there, as the hearing cache's key is.
    std::string hearingKey(const juce::String& path) const override
    {
        return files.count(path.toStdString()) > 0 ? "key:" + path.toStdString() : std::string();
    }
    std::optional<harmony::Hearing> readHearing(const std::string& key) const override
    {
        const auto found = hearingCache.find(key);
        return found == hearingCache.end() ? std::nullopt : std::optional<harmony::Hearing>(found->second);
    }
    void listen(int player, std::shared_ptr<const SampleData>, const std::string& key, unsigned generation) override
    {
        listens.push_back({player, key, generation});
    }
    void stopListening() override { ++stops; }

    int keyRoot() const override { return root; }
    int mood() const override { return moodIndex; }
    int writtenRoot() const override { return written; }
    int bank() const override { return shownBank; }
    bool keepKey() const override { return keep; }
    bool fillReturning() const override { return returning; }
    harmony::ChordTrack sheetTrack() const override { return sheet; }
    std::optional<std::string> sheetGenre() const override { return genre; }
    bool keepsOwnPitch(int player) const override { return ownPitch[at(player)]; }
    SessionData captureProject() const override
    {
        SessionData s = captureSession(*engineHost.engine, engineHost.transport);
        for (std::size_t i = 0; i < s.players.size() && i < book.notes.size(); ++i) {
            s.players[i].samplePath = book.samplePaths[i].toStdString();
            s.players[i].notes = book.notes[i];
        }
        return s;
    }
    void parkMasterCrate(int player) override { parked.push_back(player); }
    void decodeLoop(const std::string& path, int generation) override { decodes.push_back({path, generation}); }

    void setKey(int r, bool minor) override
    {
        root = ((r % 12) + 12) % 12;
        moodIndex = minor ? 0 : 1;
    }
    void refreshRibbon() override { ++ribbons; }
    void refreshChordScreen() override { ++screens; }
    // The chord screen's tick lands the loop re-picks that are due, as the window's does.
    void tickChordScreen() override
    {
        if (section != nullptr)
            section->mcp.landDueLoopPicks();
    }
    juce::String describeChordScreen() const override { return "the screen"; }
    void syncStrips() override { ++stripSyncs; }
    void syncPlayer(int player) override { synced.push_back(player); }
    void showNotes(int player) override { notesShown.push_back(player); }
    void showSample(int player) override { samplesShown.push_back(player); }
    void publishPart(int player, const std::vector<Note>& notes, double beats) override
    {
        engineHost.engine->players[at(player)]->patterns.push(makePattern(notes, beats));
    }
    void prefetchStems(int, const std::shared_ptr<const SampleData>&, bool) override { }
    void sayBriefly(const juce::String& text) override { briefs.push_back(text); }
    void warn(const juce::String& text) override { warnings.push_back(text); }

    // The user's fields of library rows, as the library stores them.
    void merge(const std::vector<library::SampleTags>& stored)
    {
        for (const auto& row : stored)
            rows[row.path] = row;
    }
    // Answers every decode asked for so far with `sample` (null: the file would not decode).
    void answerDecodes(const std::shared_ptr<const SampleData>& sample)
    {
        const auto asked = std::move(decodes);
        decodes.clear();
        for (const auto& d : asked)
            section->mcp.loopDecoded(d.generation, d.path, sample);
    }

    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, MasterSection::kPlayers - 1)); }

    struct Listen {
        int player = -1;
        std::string key;
        unsigned generation = 0;
    };
    struct Decode {
        std::string path;
        int generation = 0;
    };

    jorv::test::EngineHost& engineHost;
    PlayerBook& book;
    MasterSection* section = nullptr;
    std::map<std::string, library::SampleTags> rows;
    std::map<std::string, std::shared_ptr<const harmony::SampleMap>> maps;
    std::map<std::string, harmony::Hearing> libraryHearings; // by path
    std::map<std::string, harmony::Hearing> hearingCache; // by hearing key
    std::set<std::string> files;
    int root = 0, moodIndex = 1, written = 0, shownBank = 0;
    bool keep = false, returning = false;
    harmony::ChordTrack sheet;
    std::optional<std::string> genre;
    std::array<bool, MasterSection::kPlayers> ownPitch {};
    std::vector<Listen> listens;
    int stops = 0, ribbons = 0, screens = 0, stripSyncs = 0;
    std::vector<int> parked, synced, notesShown, samplesShown;
    std::vector<Decode> decodes;
    std::vector<juce::String> briefs, warnings;
};

// The engine, the book, the grid, the fake host and the section, with the players set up as
// the main window sets them up: time-stretched off (pitch mode on), loop mode, no lengths,
// the families of the eight strips in turn.
struct MasterRig {
    MasterRig(int keyRoot, int mood)
        : engineHost(48000.0, 256, 2048)
        , engine(*engineHost.engine)
        , transport(engineHost.transport)
        , host(engineHost, book)
        , section(engine, transport, sceneGrid, book, host)
    {
        host.section = &section;
        host.root = keyRoot;
        host.moodIndex = mood;
        host.written = keyRoot;
        engineHost.keepHistory = false;
        transport.setBpm(120.0);
        for (int p = 0; p < MasterSection::kPlayers; ++p) {
            auto& state = *engine.players[static_cast<std::size_t>(p)];
            state.pitchMode.set(true);
            state.mode.set(0);
            state.loopLengthBarsX100.set(0);
            state.seqLengthBarsX100.set(0);
            book.family[static_cast<std::size_t>(p)] = p % 8;
            book.instrument[static_cast<std::size_t>(p)]
                = library::kFamilies[static_cast<std::size_t>(p % 8)].defaultInstrument;
        }
    }

    jorv::test::EngineHost engineHost;
    Engine& engine;
    Transport& transport;
    PlayerBook book;
    SceneGrid sceneGrid;
    FakeMasterHost host;
    MasterSection section;
};

class MasterSectionTest : public ::testing::Test {
protected:
    static constexpr int kLoop = 0, kOneShot = 1, kSlice = 2, kSynth = 3, kKit = 4; // play modes

    jorv::test::ScopedHome home;
    std::unique_ptr<MasterRig> rig;

    // The section, in the key root and mood given; one block so that the tempo takes.
    MasterRig& open(int keyRoot = 0, int mood = 1)
    {
        rig = std::make_unique<MasterRig>(keyRoot, mood);
        block();
        return *rig;
    }
    Transport& transport() { return rig->transport; }

    std::vector<jorv::test::NoteOn> ons; // the note starts of every block so far

    // One audio block, as the device would run it; the note starts of the block are kept.
    void block()
    {
        rig->engineHost.step();
        jorv::test::keepNoteOns(rig->engine, rig->engineHost.blockStart, ons);
    }
    // Blocks until the position reaches `frame`.
    void runTo(std::int64_t frame)
    {
        while (transport().position.load() < frame)
            block();
    }
    std::int64_t bar() const { return rig->transport.barAt(rig->transport.position.load()); }
    // Blocks until the next block would hold the start of `b` (the block after holds it).
    void runToJustBefore(std::int64_t b)
    {
        while (transport().position.load() + 256 <= transport().frameAtBar(b))
            block();
    }
    // Blocks with the 40 ms poll every eighth block, until the transport is inside bar `b`.
    void runIntoBar(std::int64_t b, bool poll = true)
    {
        for (int k = 0; bar() < b && k < 100000; ++k) {
            block();
            if (poll && k % 8 == 7)
                rig->section.poll();
        }
    }
    void play()
    {
        transport().setPlaying(true);
        block();
    }
    // The notes player `p` started in [from, to), each as (beat of its pattern, note) for a
    // pattern of `beats` played from the player's own start: what can be told apart by ear.
    std::vector<std::pair<double, int>> heard(int p, std::int64_t from, std::int64_t to, double beats) const
    {
        const double origin = rig->engine.players[static_cast<std::size_t>(p)]->startBeat.get();
        return jorv::test::heardNotes(ons, rig->transport, origin, p, from, to, beats);
    }

    static std::shared_ptr<const SampleData> tone(int frames = 96000) { return jorv::test::heldTone(frames); }

    // A player: its mode and strip family, the library row of `path` (fields the user set:
    // instrument, root, scale and tempo when given) and a sample when it has a path.
    void player(int p, int mode, int family, int instrument = -1, const std::string& root = {},
        const std::string& scale = {}, const std::string& path = {}, int bpm = 0)
    {
        const auto i = static_cast<std::size_t>(p);
        rig->engine.players[i]->mode.set(mode);
        rig->book.family[i] = family;
        if (path.empty())
            return;
        rig->host.merge({jorv::test::userRow(path, instrument, root, scale, bpm)});
        rig->book.samplePaths[i] = juce::String(path);
        rig->book.samples[i] = tone();
    }
    void pitch(int p, float semitones)
    {
        rig->engine.players[static_cast<std::size_t>(p)]->pitchSemitones.set(semitones);
    }
    float pitchOf(int p) const { return rig->engine.players[static_cast<std::size_t>(p)]->pitchSemitones.get(); }

    static std::vector<Note> triads(std::vector<int> roots, bool minorLast = false)
    {
        return jorv::test::triadNotes(roots, minorLast);
    }
    static harmony::Hearing hearingOf(const std::vector<Note>& notes) { return jorv::test::hearingOfNotes(notes); }

    static juce::String log() { return jorv::test::logText(); }
    static bool logged(const juce::String& text) { return jorv::test::logHas(text); }
    static int count(const juce::String& text) { return jorv::test::logCount(text); }
};

} // namespace jorv::ui::test
