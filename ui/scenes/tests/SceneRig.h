// The scene actions on the real engine, without a window: an offline engine host that clocks
// blocks (the engine's own test host), a grid, and a recording stand-in for the rest of the
// interface that keeps per-player copies the way the main window does. `poll` runs what the
// main window's 40 ms poll runs, in its order.
#pragma once

#include "jorv/engine/SessionApply.h"
#include "tests/support/EngineHost.h"
#include "ui/scenes/SceneActions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace jorv::ui::test {

inline constexpr int kToneFrames = 48000;

// A one-second loop of a cosine at `hz`: its first frame is at its peak, and 48 000 frames hold
// a whole number of periods, so it loops without a seam.
inline std::shared_ptr<const SampleData> toneSample(float level, double hz = 1000.0)
{
    std::vector<float> x(kToneFrames);
    for (int k = 0; k < kToneFrames; ++k)
        x[static_cast<std::size_t>(k)] = level * static_cast<float>(std::cos(2.0 * M_PI * hz * k / 48000.0));
    return jorv::test::makeSample(x, {});
}

// The rest of the interface as the scene actions see it, recording what they ask.
struct FakeSceneHost final : SceneHost {
    explicit FakeSceneHost(jorv::test::EngineHost& h)
        : host(h)
    {
    }

    SessionData captureProject() const override
    {
        SessionData s = captureSession(*host.engine, host.transport);
        for (int p = 0; p < kScenePlayerCount && p < static_cast<int>(s.players.size()); ++p) {
            const auto i = static_cast<std::size_t>(p);
            s.players[i].samplePath = paths[i];
            s.players[i].notes = notes[i];
            s.players[i].fill = fills[i];
            s.players[i].kit.name = kits[i].name;
            s.players[i].kit.paths = kits[i].paths;
        }
        return s;
    }
    SceneSamplePtr loadedSample(int p) const override { return samples[at(p)]; }
    std::string loadedPath(int p) const override { return paths[at(p)]; }
    SessionData::Player::Kit kit(int p) const override { return kits[at(p)]; }
    SceneKitPtr kitSet(int p) const override { return kitSets[at(p)]; }
    std::vector<Note> fillNotes(int p) const override { return fills[at(p)]; }
    int bank() const override { return shownBank; }
    std::array<bool, kSceneStrips> heldStrips() const override { return held; }
    bool sampleIsKick(int p) const override { return kicks[at(p)]; }
    std::array<bool, kScenePlayerCount>& duckerKeys() override { return ducker; }
    int masterSlot() const override { return master; }
    std::string playerName(int p) const override { return "P" + std::to_string(p + 1); }

    void takePlayer(int p, const SessionData::Player& part, const SceneKitPtr& set, const SampleTake& take) override
    {
        const auto i = at(p);
        ++takes[i];
        notes[i] = part.notes;
        fills[i] = part.fill;
        if (part.kit.loaded()) {
            kits[i] = part.kit;
            kitSets[i] = set;
        }
        if (take.kind == SampleTake::clear) {
            samples[i].reset();
            paths[i].clear();
            captions[i].clear();
        } else if (take.kind == SampleTake::replace) {
            samples[i] = take.sample;
            paths[i] = take.path;
            captions[i] = take.caption;
        }
    }
    void finishLanding(const SceneCell& cell, SceneScope scope) override
    {
        landings.push_back(cell.name);
        scopes.push_back(scope);
    }
    void applyFill(int p, const std::vector<Note>& n, const harmony::DegreePart&) override
    {
        fills[at(p)] = n;
        filled.push_back(p);
    }
    void decode(std::vector<std::string> wanted) override
    {
        for (auto& path : wanted)
            decodes.push_back(std::move(path));
    }
    void showScenes() override { ++shows; }
    void prompt(const std::string& text) override { prompts.push_back(text); }
    void log(const std::string& line) override { logs.push_back(line); }

    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, kScenePlayerCount - 1)); }

    jorv::test::EngineHost& host;
    std::array<SceneSamplePtr, kScenePlayerCount> samples {};
    std::array<std::string, kScenePlayerCount> paths {};
    std::array<std::vector<Note>, kScenePlayerCount> notes {};
    std::array<std::vector<Note>, kScenePlayerCount> fills {};
    std::array<SessionData::Player::Kit, kScenePlayerCount> kits {};
    std::array<SceneKitPtr, kScenePlayerCount> kitSets {};
    std::array<std::string, kScenePlayerCount> captions {};
    std::array<int, kScenePlayerCount> takes {};
    std::array<bool, kScenePlayerCount> kicks {};
    std::array<bool, kScenePlayerCount> ducker {};
    std::array<bool, kSceneStrips> held {};
    int shownBank = 0;
    int master = -1;
    std::vector<std::string> landings; // the landed cells' names, in order
    std::vector<SceneScope> scopes;
    std::vector<int> filled;
    std::vector<std::string> decodes;
    std::vector<std::string> prompts;
    std::vector<std::string> logs;
    int shows = 0;
};

// Notes of one bar: a note on every beat at `semitone`.
inline std::vector<Note> barOfNotes(int semitone)
{
    std::vector<Note> out;
    for (int b = 0; b < 4; ++b)
        out.push_back(Note {static_cast<double>(b), 0.5, semitone, 0.8f});
    return out;
}

struct SceneRig {
    explicit SceneRig(double bpm = 120.0, int block = 256, bool playing = true)
        : engineHost(48000.0, block, 2048, jorv::test::delayStretchers<0>)
        , fake(engineHost)
        , actions(*engineHost.engine, engineHost.transport, grid, fake)
    {
        engineHost.transport.setBpm(bpm);
        engineHost.transport.setPlaying(playing);
        for (int i = 0; i < Engine::kPlayers; ++i)
            engineHost.unity(engineHost.player(i));
    }

    Engine& engine() { return *engineHost.engine; }
    Transport& transport() { return engineHost.transport; }
    std::int64_t position() const { return engineHost.transport.position.load(); }
    std::int64_t bar() const { return engineHost.transport.barAt(position()); }
    std::int64_t barFrame(std::int64_t b) const { return engineHost.transport.frameAtBar(b); }
    std::int32_t landed() const { return engineHost.engine->scenesLanded.load(); }

    // What the main window's 40 ms poll does for the scenes.
    void poll()
    {
        actions.drainSceneRetirement();
        actions.landIfDue();
        actions.followSong();
        actions.followFill();
    }

    // Clocks blocks, polling every eighth (about every 40 ms), until the transport reaches
    // `frame`.
    void runTo(std::int64_t frame)
    {
        while (position() + engineHost.block <= frame) {
            engineHost.step();
            if (++blocks % 8 == 0)
                poll();
        }
    }
    // Runs until the landed count reaches `count` (polling after the block it landed in);
    // the start of that block, or -1.
    std::int64_t runUntilLanded(int count, int maxBlocks = 20000)
    {
        for (int k = 0; k < maxBlocks; ++k) {
            const std::int64_t start = position();
            engineHost.step();
            ++blocks;
            if (landed() >= count) {
                poll();
                return start;
            }
            if (blocks % 8 == 0)
                poll();
        }
        return -1;
    }

    // A saved song cell at (row, col) over the live session in which only `player` plays a
    // tone loop of `level` from `path` (decoded into the cache), with `notes` as its part.
    SceneCell& saveToneCell(int row, int col, int player, const std::string& path, float level, double hz = 1000.0,
        std::vector<Note> notes = {})
    {
        SceneCell cell;
        cell.occupied = true;
        cell.session = fake.captureProject();
        auto& part = cell.session.players[static_cast<std::size_t>(player)];
        part.samplePath = path;
        part.playMode = 0;
        part.volume = 1.0f;
        part.notes = std::move(notes);
        cell.running[static_cast<std::size_t>(player)] = true;
        cell.knobs = true;
        actions.sampleDecoded(path, toneSample(level, hz));
        *grid.cellAt(row, col) = std::move(cell);
        grid.stamp(row, col);
        return *grid.cellAt(row, col);
    }

    jorv::test::EngineHost engineHost;
    SceneGrid grid;
    FakeSceneHost fake;
    SceneActions actions;
    int blocks = 0;
};

} // namespace jorv::ui::test
