// The synth presets on players without a window: an engine clocked offline block by block (the
// engine's own test host), the players' book, a preset store of the test's own, and a
// recording stand-in for the rest of the interface (FakeSynthHost) that keeps the prompt line,
// the strips synced, the mode changes and the sample steps it is asked for, and answers the
// save dialogs as the test scripts them. The fixture makes user presets from factory ones.
#pragma once

#include "app/Diagnostics.h"
#include "tests/support/EngineHost.h"
#include "tests/support/GuiHome.h"
#include "ui/strips/PlayerSynthPresets.h"

#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as the synth presets see it, bank A on screen, recording what it
// is asked.
struct FakeSynthHost final : PlayerSynthPresetsHost {
    int bank() const override { return shownBank; }
    void syncStrip(int strip) override { synced.push_back(strip); }
    void pollEditSynth(int strip) override { editPolls.push_back(strip); }
    void setStatus(const juce::String& text, juce::Colour colour) override
    {
        status = text;
        statusColour = colour;
    }
    void modeChanged(int player, int from, int to) override { modeChanges.push_back({player, from, to}); }
    void cycleSample(int strip, int direction) override { sampleSteps.emplace_back(strip, direction); }
    void askName(const juce::String&, const juce::String&, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer) override
    {
        ++dialogs;
        proposed = initial;
        answer(typed);
    }
    void askReplace(const juce::String& title, const juce::String&, std::function<void(bool)> answer) override
    {
        asked = title;
        answer(replace);
    }

    void pressOneShot(int) override { }
    bool controlsInOneShot(int) const override { return false; }
    void controlsEdited(int) override { }
    void pressPresetName(int) override { }
    bool presetListOpen(int) const override { return false; }
    void openSynthPage(int, int) override { }
    void showSynthCard(int, int) override { }
    std::optional<juce::String> describeSynthFace(int) const override { return std::nullopt; }
    std::optional<juce::String> describeEditSynth() const override { return std::nullopt; }

    struct ModeChange {
        int player, from, to;
        friend bool operator==(const ModeChange&, const ModeChange&) = default;
    };

    int shownBank = 0;
    std::vector<int> synced, editPolls;
    juce::String status;
    juce::Colour statusColour;
    std::vector<ModeChange> modeChanges;
    std::vector<std::pair<int, int>> sampleSteps; // strip, direction
    // The dialogs: the name typed (nothing: CANCEL) and the answer to the overwrite question;
    // what was proposed and asked is kept.
    std::optional<juce::String> typed;
    bool replace = false;
    juce::String proposed, asked;
    int dialogs = 0;
};

class PlayerSynthPresetsTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    static constexpr int kLoop = 0, kOneShot = 1, kSlice = 2, kSynth = 3, kKit = 4; // play modes

    jorv::test::EngineHost engineHost;
    PlayerBook book;
    SynthPresetStore store {juce::File(home.home().getChildFile("synth-presets"))};
    FakeSynthHost host;
    PlayerSynthPresets presets {*engineHost.engine, book, store, host};

    PlayerSynthPresetsTest()
    {
        store.rescan();
        engineHost.keepHistory = false;
        engineHost.transport.setBpm(120.0);
        engineHost.step(); // the tempo takes
    }

    PlayerState& state(int p) { return *engineHost.engine->players[static_cast<std::size_t>(p)]; }
    juce::String soundOf(int p) { return juce::String(state(p).synth.name()); }
    juce::File presetFile(const juce::String& name) const { return store.folder.getChildFile(name + ".jorvsynth"); }
    void block() { engineHost.step(); }
    static bool logged(const juce::String& text) { return diag::readAll().contains(text); }
    // A player's mode and strip family.
    void player(int p, int mode, int family)
    {
        state(p).mode.set(mode);
        book.family[static_cast<std::size_t>(p)] = family;
    }
    // A user preset with the sound of factory preset `from` (its cutoff moved, so it differs).
    void userPreset(const juce::String& name, const char* from = "ACID 303", float cutoff = 777.0f)
    {
        synth::SynthPatch patch = synth::parsePatch(synth::factoryPreset(from)->text);
        patch.params[static_cast<std::size_t>(synth::FltCutoff)] = cutoff;
        juce::String error;
        ASSERT_TRUE(store.save(name, patch, error)) << error;
    }
};

} // namespace jorv::ui::test
