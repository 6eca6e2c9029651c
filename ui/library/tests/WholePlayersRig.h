// The whole players without a window: an offline engine host whose blocks the test clocks (the
// engine's own test host), the players' book, and a recording stand-in for the rest of the
// interface (FakeWholeHost) that captures the session from the engine and the book the way
// the window does, keeps the scenes' decoded samples, the pad picks, synth and deck settings
// the landings hand it, and a favourites shelf in memory. `poll` runs what the window's 40 ms
// poll runs for the whole players.
#pragma once

#include "app/Diagnostics.h"
#include "jorv/engine/SessionApply.h"
#include "tests/support/EngineHost.h"
#include "ui/library/WholePlayers.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as the whole players see it, recording what it is asked.
struct FakeWholeHost final : WholePlayersHost {
    FakeWholeHost(Engine& e, Transport& t, PlayerBook& b)
        : engine(e)
        , transport(t)
        , book(b)
    {
    }

    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, WholePlayers::kPlayers - 1)); }

    // The engine's state with the sample paths and notes the book keeps.
    SessionData captureProject() const override
    {
        SessionData s = captureSession(engine, transport);
        for (std::size_t i = 0; i < s.players.size() && i < book.notes.size(); ++i) {
            s.players[i].samplePath = book.samplePaths[i].toStdString();
            s.players[i].notes = book.notes[i];
        }
        return s;
    }
    std::shared_ptr<const SampleData> sceneSample(const std::string& path) const override
    {
        const auto found = sceneSamples.find(path);
        return found == sceneSamples.end() ? nullptr : found->second;
    }
    std::array<int, 8> padPicks(int p) const override { return pads[at(p)]; }
    bool synthChosen(int p) const override { return synth[at(p)]; }
    bool blocksCannotRun() const override { return noDevice; }
    bool mixerLabel(int p, juce::String& label) const override
    {
        label = labels[at(p)];
        return label.isNotEmpty();
    }

    void drainSceneRetirement() override
    {
        while (engine.takeRetiredScene() != nullptr) { }
    }
    void absorbSceneLandings() override { ++absorbed; }

    void kitArrived(int p, const std::array<bool, 8>& missing) override { kitsArrived.push_back({p, missing}); }
    void setPadPicks(int p, const std::array<int, 8>& picks) override { pads[at(p)] = picks; }
    void setKitKeysDucker(int p, bool on) override { ducker[at(p)] = on; }
    void setSynthChosen(int p, bool chosen) override { synth[at(p)] = chosen; }
    void setDeck(int p, int launch, int loop, int jump, bool keyLinked) override
    {
        decks[at(p)] = {launch, loop, jump};
        linked[at(p)] = keyLinked;
    }
    void showReplaced(int p) override { replaced.push_back(p); }

    juce::StringArray favoriteNames() override
    {
        juce::StringArray names;
        for (const auto& [name, preset] : shelf)
            names.add(name);
        return names;
    }
    std::optional<wholeplayer::Preset> loadFavorite(const juce::String& name, juce::String* reason) const override
    {
        const auto found = shelf.find(name);
        if (found != shelf.end())
            return found->second;
        if (reason != nullptr)
            *reason = "none";
        return std::nullopt;
    }
    std::int64_t favoriteModifiedMs(const juce::String&) const override { return 0; }
    bool saveFavorite(const wholeplayer::Preset& preset, juce::String&) override
    {
        shelf[juce::String(preset.name)] = preset;
        return true;
    }
    bool removeFavorite(const juce::String& name, int& deleted) override
    {
        deleted = static_cast<int>(shelf.erase(name));
        return true;
    }
    juce::String cleanFavoriteName(const juce::String& typed) const override { return typed.trim(); }

    void showFavorites(std::vector<SamplesPanel::Favorite> list) override { shown = std::move(list); }
    void flashStrip(int p, const juce::String& text) override { flashes.push_back({p, text}); }

    struct KitArrival {
        int player = -1;
        std::array<bool, 8> missing {};
    };
    struct Flash {
        int player = -1;
        juce::String text;
    };

    Engine& engine;
    Transport& transport;
    PlayerBook& book;
    std::map<std::string, std::shared_ptr<const SampleData>> sceneSamples;
    std::array<std::array<int, 8>, WholePlayers::kPlayers> pads {};
    std::array<bool, WholePlayers::kPlayers> synth {};
    std::array<bool, WholePlayers::kPlayers> ducker {};
    std::array<std::array<int, 3>, WholePlayers::kPlayers> decks {};
    std::array<bool, WholePlayers::kPlayers> linked {};
    std::array<juce::String, WholePlayers::kPlayers> labels {};
    std::map<juce::String, wholeplayer::Preset> shelf;
    bool noDevice = false;
    int absorbed = 0;
    std::vector<KitArrival> kitsArrived;
    std::vector<int> replaced;
    std::vector<SamplesPanel::Favorite> shown;
    std::vector<Flash> flashes;
};

// The engine host, the book, the fake host and the whole players; the players are set up as
// the main window sets them up (pitch mode on, loop mode, no lengths).
struct WholePlayersRig {
    WholePlayersRig()
        : engineHost(48000.0, 256, 2048)
        , engine(*engineHost.engine)
        , transport(engineHost.transport)
        , host(engine, transport, book)
        , whole(engine, transport, book, host)
    {
        engineHost.keepHistory = false;
        for (auto& player : engine.players) {
            player->pitchMode.set(true);
            player->mode.set(0);
            player->loopLengthBarsX100.set(0);
            player->seqLengthBarsX100.set(0);
        }
    }

    // One block, and the window's 40 ms poll for the whole players every eighth.
    void block() { engineHost.step(); }
    void poll()
    {
        host.drainSceneRetirement();
        if (whole.checkLanding())
            host.absorbSceneLandings();
        whole.pump();
    }
    template <class F> bool runUntil(F&& done, int most = 8000)
    {
        for (int k = 0; k < most; ++k) {
            block();
            if (k % 8 == 7)
                poll();
            if (done())
                return true;
        }
        return false;
    }

    jorv::test::EngineHost engineHost;
    Engine& engine;
    Transport& transport;
    PlayerBook book;
    FakeWholeHost host;
    WholePlayers whole;
};

} // namespace jorv::ui::test
