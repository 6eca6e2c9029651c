// The kits on players without a window: an engine prepared offline (the engine's own test
// host), the players' book, a kit store and a library of the test's own, and a recording
// stand-in for the rest of the interface (FakeKitHost) that keeps what the strips would show,
// the prompt line and the pads flashed, and answers the save dialogs as the test scripts them.
// The fixture makes short sound files, kits of them and library one-shots, loads a kit and
// waits for its landing's log line, and empties a player's kit ring.
#pragma once

#include "app/Diagnostics.h"
#include "tests/support/EngineHost.h"
#include "tests/support/GuiHome.h"
#include "ui/strips/PlayerKits.h"
#include "ui/strips/tests/KitFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as the kits see it, bank A on screen, recording what it is asked.
struct FakeKitHost final : PlayerKitsHost {
    using Views = std::array<KitFace::PadView, 8>;

    int bank() const override { return shownBank; }
    library::Target buildTarget() const override { return target; }
    const library::RecentRing* recentPicks() const override { return nullptr; }
    std::shared_ptr<const SampleData> sceneSample(const std::string& path) const override
    {
        const auto found = sceneSamples.find(path);
        return found == sceneSamples.end() ? nullptr : found->second;
    }

    void showKit(int strip, const SessionData::Player::Kit& record, const Views& views) override
    {
        shownKits[strip] = record;
        shownPads[strip] = views;
    }
    void flashPad(int strip, int pad) override { flashes.emplace_back(strip, pad); }
    void syncStrip(int strip) override { synced.push_back(strip); }
    void setStatus(const juce::String& text, juce::Colour colour) override
    {
        status = text;
        statusColour = colour;
    }
    void modeChanged(int player, int from, int to) override { modeChanges.push_back({player, from, to}); }
    void askName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer) override
    {
        asked.push_back(title + "|" + message + "|" + initial);
        answer(typed);
    }
    void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer) override
    {
        questions.push_back(title + "|" + message);
        answer(replace);
    }

    void pressKitButton(int strip) override { kitButtons.push_back(strip); }
    juce::Rectangle<int> kitFaceBounds(int) const override { return faceBounds; }
    void dropFile(int strip, const juce::String& path, int x, int y) override
    {
        drops.push_back(juce::String(strip) + " " + path + " " + juce::String(x) + "," + juce::String(y));
    }
    void pressPadControl(int strip, int pad, const std::string& action) override
    {
        padPresses.push_back(juce::String(strip) + " " + juce::String(pad) + " " + juce::String(action));
    }
    std::optional<juce::String> describeKitFace(int) const override { return std::nullopt; }
    std::optional<juce::String> describeEditKit() const override { return std::nullopt; }
    juce::File hookFile(const std::string& path) const override
    {
        return path.empty() ? juce::File() : juce::File(juce::String(path));
    }
    bool saveProject(const juce::File& file, juce::String& error) override
    {
        savedProjects.push_back(file);
        error = saveError;
        return saveError.isEmpty();
    }

    struct ModeChange {
        int player, from, to;
        friend bool operator==(const ModeChange&, const ModeChange&) = default;
    };

    int shownBank = 0;
    library::Target target;
    std::map<std::string, std::shared_ptr<const SampleData>> sceneSamples;
    std::map<int, SessionData::Player::Kit> shownKits; // by strip, the last record shown
    std::map<int, Views> shownPads;
    std::vector<std::pair<int, int>> flashes; // strip, pad
    std::vector<int> synced;
    juce::String status;
    juce::Colour statusColour;
    std::vector<ModeChange> modeChanges;
    // The dialogs: the name typed (nothing: cancelled) and the answer to the replace question.
    std::optional<juce::String> typed;
    bool replace = false;
    std::vector<juce::String> asked, questions;
    // The hooks' gestures.
    std::vector<int> kitButtons;
    juce::Rectangle<int> faceBounds {10, 20, 200, 100};
    std::vector<juce::String> drops, padPresses;
    std::vector<juce::File> savedProjects;
    juce::String saveError;
};

class PlayerKitsTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    using Kit = SessionData::Player::Kit;

    jorv::test::EngineHost engineHost;
    PlayerBook book;
    KitStore store {juce::File(home.home().getChildFile("drum-kits"))};
    library::TagStore tags;
    FakeKitHost host;
    PlayerKits kits {*engineHost.engine, engineHost.transport, book, store, tags, host};
    jorv::test::TempDir dir;

    PlayerKitsTest() { store.rescan(); }

    static juce::String log() { return diag::readAll(); }
    PlayerState& player(int p) { return *engineHost.engine->players[static_cast<std::size_t>(p)]; }

    // A short sound file in the test's folder; its full path.
    std::string wav(const std::string& name, double seconds = 0.05) { return kitWav(dir, name, seconds); }
    // Loads and waits for the landing's log line.
    void loadAndWait(int p, const Kit& kit, bool levels, const juce::String& label, int audition, bool arm)
    {
        const int before = log().length();
        kits.setKit(p, kit, levels, label, audition, arm);
        ASSERT_TRUE(pumpUntil([&] {
            return log().substring(before).contains("kit: player " + juce::String(p + 1) + " " + label);
        })) << log().substring(before);
    }
    // One-shot library rows of an instrument for the given files.
    void addOneShots(int instrument, const std::vector<std::string>& paths)
    {
        std::vector<library::SampleTags> rows;
        for (const auto& path : paths) {
            library::SampleTags row;
            row.path = path;
            row.instrument.set(instrument, 1.0f, library::Source::User);
            row.kind.set(library::Kind::OneShot, 1.0f, library::Source::User);
            rows.push_back(row);
        }
        tags.merge(rows);
    }
    // The newest set the engine's kit ring holds for the player (the ring emptied).
    std::shared_ptr<const KitSet> drainRing(int p) { return drainKitRing(player(p)); }
};

} // namespace jorv::ui::test
