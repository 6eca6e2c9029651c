// Synth presets on players, wired into the real main window, its engine clocked by hand: a
// preset put on a player remembers the mode before SYNTH through the player loads and shows on
// its strip; saving asks through the window's dialogs; picking an instrument on a SYNTH strip
// goes back to the mode before; and the scripted hooks put presets on strips at start-up and
// save one later. What the presets decide themselves is proved on a stand-in for the window
// (ui/strips/tests/PlayerSynthPresetsTest.cpp).
#include "tests/support/MasterRig.h"

#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

namespace jorv::test::synth_presets_test {

using namespace jorv::synth;

class MainComponentSynthTest : public MasterRigTest {
protected:
    PlayerState& state(int p) { return *main->engine.players[static_cast<std::size_t>(p)]; }
    juce::String status() const { return main->masterBar->statusText; }
    juce::Colour statusColour() const { return main->masterBar->statusColour; }
    juce::String soundOf(int p) { return juce::String(state(p).synth.name()); }
    juce::File presetFile(const juce::String& name) const
    {
        return main->synthPresets.folder.getChildFile(name + ".jorvsynth");
    }

    // Scripted dialogs: the name typed (nothing for CANCEL) and the answer to the overwrite
    // question; what was proposed and asked is kept.
    std::optional<juce::String> typed;
    bool replace = false;
    juce::String proposed, asked;
    int dialogs = 0;
    void scriptDialogs()
    {
        main->dialogs.askSaveName = [this](const juce::String&, const juce::String&, const juce::String& name,
                                        std::function<void(std::optional<juce::String>)> done) {
            ++dialogs;
            proposed = name;
            done(typed);
        };
        main->dialogs.askReplace
            = [this](const juce::String& title, const juce::String&, std::function<void(bool)> done) {
                  asked = title;
                  done(replace);
              };
    }
};

TEST_F(MainComponentSynthTest, APresetRemembersTheModeBeforeSynthAndShowsOnItsStrip)
{
    open();
    main->bindBank(0);
    player(0, kLoop, 4);
    EXPECT_TRUE(main->playerSynths->applySynthPreset(0, "ACID 303"));
    EXPECT_EQ(state(0).mode.get(), kSynth);
    EXPECT_EQ(main->book.mirrors[0].modeBeforeSynth, kLoop);
    EXPECT_TRUE(main->strips[0]->controls->synthPill->on) << "the strip's controls follow";
    player(9, kOneShot, 4);
    EXPECT_TRUE(main->playerSynths->applySynthPreset(9, "ACID 303"));
    EXPECT_EQ(main->book.mirrors[9].modeBeforeSynth, kOneShot);
}

TEST_F(MainComponentSynthTest, SavingAsksThroughTheWindowsDialogs)
{
    open();
    main->bindBank(0);
    scriptDialogs();
    player(1, kSynth, 4);
    main->playerSynths->applySynthPreset(1, "ACID 303");
    typed = juce::String("my bass!");
    main->playerSynths->saveSynthPreset(1, true);
    EXPECT_EQ(proposed, "ACID 303 2");
    EXPECT_EQ(status(), "saved MY BASS to your presets");
    EXPECT_EQ(statusColour(), theme::green);
    EXPECT_TRUE(presetFile("MY BASS").existsAsFile());
    EXPECT_EQ(main->synthPresets.userPresets, juce::StringArray("MY BASS"));

    state(1).synth.drive(FxCdepth, 0.1f);
    typed = juce::String("My Bass");
    replace = true;
    main->playerSynths->saveSynthPreset(1, true);
    EXPECT_EQ(asked, "Replace MY BASS?");
    EXPECT_NEAR(main->synthPresets.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.1f, 1e-6f);
}

TEST_F(MainComponentSynthTest, LeavingSynthGoesBackToTheModeBefore)
{
    open();
    main->bindBank(0);
    struct Case {
        std::vector<int> path; // modes entered in turn, SYNTH last
        int back;
    };
    const Case cases[] = {
        {{kSlice, kSynth}, kSlice},
        {{kLoop, kKit, kSynth}, kLoop},
        {{kOneShot, kKit, kSynth}, kOneShot},
    };
    for (const auto& c : cases) {
        auto& s = state(4);
        s.mode.set(c.path.front());
        for (std::size_t k = 1; k < c.path.size(); ++k) {
            main->playerLoads->carryPartAcrossModes(4, s.mode.get(), c.path[k]);
            s.mode.set(c.path[k]);
        }
        main->strips[4]->onPickInstrument(4, 4, 11, "");
        EXPECT_EQ(s.mode.get(), c.back);
    }
    state(5).mode.set(kSlice);
    main->playerSynths->leaveSynthForInstrument(5);
    EXPECT_EQ(state(5).mode.get(), kSlice) << "only a SYNTH player leaves";
}

TEST_F(MainComponentSynthTest, HooksPutPresetsOnStripsAndSaveOneLater)
{
    setEnv("JORV_SYNTH", "0:ACID 303,2:PAD");
    setEnv("JORV_PRESET_SAVE", "1:my bass");
    setEnv("JORV_SYNTH_CARD", "2:filter");
    setEnv("JORV_SYNTH_DELAY", "-1");
    setEnv("JORV_SUSTAIN", "1:0.2:0.8,");
    open();
    // The sustain items: strip 2 switched to ONE-SHOT with its markers and sustain loop on;
    // the trailing comma's empty item does the same for strip 1, without markers.
    EXPECT_EQ(state(1).mode.get(), kOneShot);
    EXPECT_FLOAT_EQ(state(1).markerLS.get(), 0.2f);
    EXPECT_FLOAT_EQ(state(1).markerLE.get(), 0.8f);
    EXPECT_TRUE(state(1).sustainLoop.get());
    EXPECT_TRUE(state(0).sustainLoop.get());
    EXPECT_EQ(soundOf(0), "ACID 303") << "before the window first paints";
    EXPECT_EQ(soundOf(2), "PAD");
    EXPECT_EQ(count("synth: player "), 2);
    ASSERT_TRUE(GuiTest::pumpUntil([this] { return presetFile("MY BASS").existsAsFile(); }, 8000));
    EXPECT_EQ(status(), "saved MY BASS to your presets");
    EXPECT_TRUE(GuiTest::pumpUntil([this] { return main->strips[2]->synthFace.page == 1; }, 2000));
}

} // namespace jorv::test::synth_presets_test
