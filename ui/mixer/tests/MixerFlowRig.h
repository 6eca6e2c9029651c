// The mixer's flow without a window: a rig with no device (its engine and input matrix), the
// players' book, a mixer panel of the window's size and a recording stand-in for the rest of
// the interface (FakeMixerHost) that keeps the bank and the selected strip, answers for stored
// kits and synth presets from maps the test fills, and records what the window is asked to
// show. The players are set up as the main window sets them up: loop mode, the families of
// the eight strips in turn with their default instruments.
#pragma once

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "jorv/library/Instruments.h"
#include "services/players/PlayerBook.h"
#include "tests/support/DeviceFreeRig.h"
#include "tests/support/GuiHome.h"
#include "tests/support/SampleFixtures.h"
#include "ui/mixer/MixerFlow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as the mixer sees it, recording what it is asked.
struct FakeMixerHost final : MixerHost {
    explicit FakeMixerHost(const PlayerBook& b)
        : book(b)
    {
    }

    int bank() const override { return shownBank; }
    int selectedStrip() const override { return selected; }
    void showBank(int b) override
    {
        banksShown.push_back(b);
        if (banksTake)
            shownBank = b;
    }
    void selectPlayer(int strip) override { selected = strip; }
    void openInstrumentList(int strip, InstrumentButton& anchor) override { lists.push_back({strip, &anchor}); }
    void stepSample(int strip, int delta) override { sampleSteps.push_back({strip, delta}); }

    const SessionData::Player::Kit* storedKit(const std::string& name) const override
    {
        const auto found = kits.find(name);
        return found != kits.end() ? &found->second : nullptr;
    }
    // The book's kit, with the levels the test says the player plays them at.
    SessionData::Player::Kit liveKit(int player) const override
    {
        const auto found = liveKits.find(player);
        return found != liveKits.end() ? found->second : book.kits[static_cast<std::size_t>(player)];
    }
    const synth::SynthPatch* storedSynthPreset(const std::string& name) const override
    {
        const auto found = presets.find(name);
        return found != presets.end() ? &found->second : nullptr;
    }

    void mixerOpened() override { ++opened; }
    void mixerShut() override { ++shut; }
    void placeFxEditor(FxEditor& editor, juce::Rectangle<int> screenBounds) override
    {
        placed.push_back({&editor, screenBounds});
    }
    void removeFxEditor(FxEditor&) override { ++removed; }

    const PlayerBook& book;
    int shownBank = 0, selected = 0;
    bool banksTake = true; // a bank asked for comes on screen
    std::vector<int> banksShown;
    std::vector<std::pair<int, InstrumentButton*>> lists;
    std::vector<std::pair<int, int>> sampleSteps;
    std::map<std::string, SessionData::Player::Kit> kits;
    std::map<int, SessionData::Player::Kit> liveKits;
    std::map<std::string, synth::SynthPatch> presets;
    int opened = 0, shut = 0, removed = 0;
    std::vector<std::pair<FxEditor*, juce::Rectangle<int>>> placed;
};

// The rig, the book, the panel, the fake host and the flow.
struct MixerFlowRig {
    MixerFlowRig()
        : host(book)
    {
        for (int p = 0; p < PlayerBook::kPlayers; ++p) {
            const auto i = static_cast<std::size_t>(p);
            rig.engine.players[i]->mode.set(0);
            book.family[i] = p % 8;
            book.instrument[i] = library::kFamilies[static_cast<std::size_t>(p % 8)].defaultInstrument;
        }
        panel.setSize(1420, 560);
    }

    jorv::test::DeviceFreeRig rig;
    PlayerBook book;
    FakeMixerHost host;
    MixerPanel panel {rig.engine};
    MixerFlow flow {rig, book, panel, host};
};

class MixerFlowTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    std::unique_ptr<MixerFlowRig> made;

    void SetUp() override
    {
        theme::setMode(theme::dark);
        made = std::make_unique<MixerFlowRig>();
    }
    void TearDown() override { made.reset(); }

    MixerFlowRig& m() { return *made; }
    MixerFlow& flow() { return made->flow; }
    InputMatrix& inputs() { return made->rig.inputMatrix; }
    PlayerState& player(int p) { return *made->rig.engine.players[static_cast<std::size_t>(p)]; }
    void loadSample(int p, int mode = 0)
    {
        made->book.samples[static_cast<std::size_t>(p)] = jorv::test::makeSample(std::vector<float>(4800, 0.25f));
        made->book.sampleNames[static_cast<std::size_t>(p)] = "tone";
        player(p).mode.set(mode);
    }
    static juce::String log() { return diag::readAll(); }
};

} // namespace jorv::ui::test
