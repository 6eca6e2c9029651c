// Synth presets on the main window's players, its engine clocked by hand: a preset puts a
// player into SYNTH (remembering the mode before) and logs whose preset it was, a mono preset
// after a poly sound lets the held notes go, an unknown name changes nothing; the sound
// reaches the engine through the smoothed parameters (snapped when the player enters SYNTH,
// glided when it was there); the first sound follows the instrument once; stepping wraps
// through the user presets and then the factory ones; SAVE, SAVE AS with its proposals,
// cleaning, refusals and the overwrite question (only Replace itself replaces); leaving SYNTH
// for an instrument goes back to the mode before; and the scripted hooks put presets on
// strips at start-up and save one later.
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
    // A user preset with the sound of factory preset `from` (its cutoff moved, so it differs).
    void userPreset(const juce::String& name, const char* from = "ACID 303", float cutoff = 777.0f)
    {
        SynthPatch patch = parsePatch(factoryPreset(from)->text);
        patch.params[static_cast<std::size_t>(FltCutoff)] = cutoff;
        juce::String error;
        ASSERT_TRUE(main->synthPresets.save(name, patch, error)) << error;
    }
};

TEST_F(MainComponentSynthTest, APresetPutsThePlayerIntoSynthAndLogsWhoseItIs)
{
    open();
    userPreset("MY BASS");
    player(0, kLoop, 4);
    EXPECT_TRUE(main->applySynthPreset(0, "ACID 303"));
    EXPECT_EQ(state(0).mode.get(), kSynth);
    EXPECT_EQ(main->book.mirrors[0].modeBeforeSynth, kLoop);
    EXPECT_TRUE(main->synthChosen[0]);
    EXPECT_EQ(soundOf(0), "ACID 303");
    EXPECT_TRUE(logged("synth: player 1 preset ACID 303 (factory)"));

    player(9, kOneShot, 4);
    EXPECT_TRUE(main->applySynthPreset(9, "MY BASS"));
    EXPECT_TRUE(logged("synth: player 10 preset MY BASS (yours)"));
    EXPECT_FLOAT_EQ(state(9).synth.params[static_cast<std::size_t>(FltCutoff)].get(), 777.0f);
    EXPECT_EQ(main->book.mirrors[9].modeBeforeSynth, kOneShot);

    player(2, kSlice, 4);
    EXPECT_FALSE(main->applySynthPreset(2, "NO SUCH"));
    EXPECT_EQ(status(), "no preset called NO SUCH");
    EXPECT_EQ(statusColour(), theme::amber);
    EXPECT_EQ(state(2).mode.get(), kSlice) << "the player is not touched";
    EXPECT_FALSE(main->synthChosen[2]);
    EXPECT_FALSE(main->applySynthPreset(24, "ACID 303"));
    EXPECT_FALSE(main->applySynthPreset(0, "acid 303")) << "names are exact";
}

TEST_F(MainComponentSynthTest, AMonoPresetAfterAPolySoundLetsTheHeldNotesGo)
{
    open();
    struct Case {
        bool polyBefore;
        const char* preset;
        bool released;
    };
    for (const Case c : {Case {true, "ACID 303", true}, Case {true, "PAD", false}, Case {false, "ACID 303", false},
             Case {false, "PAD", false}}) {
        auto& s = state(3);
        s.poly.set(c.polyBefore);
        s.heldKeys[0].store(0b1010);
        const int generation = s.voiceGeneration.load();
        ASSERT_TRUE(main->applySynthPreset(3, c.preset));
        EXPECT_EQ(s.heldKeys[0].load() == 0, c.released) << c.polyBefore << " " << c.preset;
        EXPECT_EQ(s.voiceGeneration.load() != generation, c.released);
        EXPECT_EQ(s.poly.get(), std::string(c.preset) == "PAD") << "the patch's poly flag is taken";
    }
}

TEST_F(MainComponentSynthTest, TheSoundReachesTheEngineThroughTheSmoothedParameters)
{
    open();
    userPreset("DARK", "INIT", 500.0f); // no macros: the cutoff itself moves
    const auto cutoff = static_cast<std::size_t>(FltCutoff);
    // A sounding SYNTH player glides to the new sound; one entering SYNTH starts on it.
    player(0, kSynth, 4);
    player(1, kLoop, 4);
    VoiceEvent on;
    on.kind = VoiceEvent::kTrigger;
    on.live = true;
    ASSERT_TRUE(state(0).events.push(on));
    for (int k = 0; k < 4; ++k)
        block();
    ASSERT_FLOAT_EQ(state(0).synth.params[cutoff].smoothed, 20000.0f);
    ASSERT_TRUE(main->applySynthPreset(0, "DARK"));
    ASSERT_TRUE(main->applySynthPreset(1, "DARK"));
    const float target = state(0).synth.params[cutoff].get();
    ASSERT_FLOAT_EQ(target, 500.0f);
    ASSERT_TRUE(state(1).events.push(on));
    block();
    const float gliding = state(0).synth.params[cutoff].smoothed;
    EXPECT_LT(gliding, 20000.0f);
    EXPECT_GT(gliding, target) << "glided, not jumped";
    EXPECT_FLOAT_EQ(state(1).synth.params[cutoff].smoothed, target) << "its first note starts on the new sound";
    for (int k = 0; k < 200; ++k)
        block();
    EXPECT_FLOAT_EQ(state(0).synth.params[cutoff].smoothed, target);
}

TEST_F(MainComponentSynthTest, TheFirstSoundFollowsTheInstrumentOnce)
{
    open();
    struct Case {
        int family, instrument;
        const char* sound;
    };
    const Case cases[] = {
        {4, 11, "ACID 303"},
        {0, 0, "808"},
        {0, 1, "808"},
        {4, 10, "808"},
        {6, 15, "TRANCE PLUCK"},
        {5, 13, "POLY STAB"},
        {6, 14, "SUPERSAW"},
        {7, 16, "PAD"},
        {7, 17, "RISER"},
        {5, 12, "TRANCE PLUCK"},
        {6, -1, "SUPERSAW"}, // no instrument: the family's own
        {0, -1, "808"},
    };
    int p = 0;
    for (const auto& c : cases) {
        main->book.family[static_cast<std::size_t>(p)] = c.family;
        main->book.instrument[static_cast<std::size_t>(p)] = c.instrument;
        main->enterSynthDefault(p);
        EXPECT_EQ(soundOf(p), c.sound) << c.family << "/" << c.instrument;
        EXPECT_TRUE(logged("synth: player " + juce::String(p + 1) + " first sound " + c.sound));
        EXPECT_EQ(state(p).mode.get(), kLoop) << "the mode is the caller's";
        ++p;
    }
    // Once chosen, never again; a sound already edited is kept.
    main->book.instrument[0] = 0;
    main->enterSynthDefault(0);
    EXPECT_EQ(soundOf(0), "ACID 303");
    state(20).synth.drive(FltReso, 0.9f);
    main->enterSynthDefault(20);
    EXPECT_EQ(soundOf(20), "INIT");
    EXPECT_FALSE(main->synthChosen[20]);
    // A player whose part holds chords still gets its first sound.
    state(21).poly.set(true);
    main->book.instrument[21] = 17;
    main->enterSynthDefault(21);
    EXPECT_EQ(soundOf(21), "RISER");
}

TEST_F(MainComponentSynthTest, SteppingWrapsThroughYourPresetsThenTheFactoryOnes)
{
    open();
    main->bindBank(0);
    player(0, kSynth, 4);
    main->cycleSynthPreset(0, +1); // from INIT
    EXPECT_EQ(soundOf(0), "ACID 303");
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("ACID 303  \xc2\xb7  2 of 13")));
    EXPECT_EQ(statusColour(), theme::green);
    main->applySynthPreset(0, "SQUARE LEAD");
    main->cycleSynthPreset(0, +1);
    EXPECT_EQ(soundOf(0), "INIT") << "wraps to the first entry";
    main->cycleSynthPreset(0, -1);
    EXPECT_EQ(soundOf(0), "SQUARE LEAD") << "and back";

    // Your presets come first, sorted; a sound in neither list goes to the first or the last.
    userPreset("ZED");
    userPreset("ALPHA");
    state(0).synth.storeName("ELSEWHERE");
    main->cycleSynthPreset(0, +1);
    EXPECT_EQ(soundOf(0), "ALPHA");
    EXPECT_TRUE(status().endsWith("1 of 15"));
    state(0).synth.storeName("ELSEWHERE");
    main->cycleSynthPreset(0, -1);
    EXPECT_EQ(soundOf(0), "SQUARE LEAD");

    // A listed preset whose file broke stops the step there, saying so each time.
    presetFile("ZED").replaceWithText("not a patch");
    main->applySynthPreset(0, "ALPHA");
    main->cycleSynthPreset(0, +1);
    EXPECT_EQ(status(), "no preset called ZED");
    EXPECT_EQ(soundOf(0), "ALPHA");
}

TEST_F(MainComponentSynthTest, SavingAndTheNameDialog)
{
    open();
    main->bindBank(0);
    scriptDialogs();
    player(1, kSynth, 4);

    // SAVE AS proposes a name from the sound; factory names come back as themselves.
    struct Proposal {
        const char* sound;
        const char* proposal;
    };
    typed.reset(); // CANCEL
    for (const Proposal c : {Proposal {"ACID 303", "ACID 303 2"}, Proposal {"TECHNO RUMBLE", "TECHNO RUMBL"},
             Proposal {"SQUARE LEAD", "SQUARE LEAD"}, Proposal {"TRANCE PLUCK", "TRANCE PLUCK"}}) {
        main->applySynthPreset(1, c.sound);
        main->saveSynthPreset(1, true);
        EXPECT_EQ(proposed, c.proposal) << c.sound;
    }
    EXPECT_TRUE(main->synthPresets.userPresets.isEmpty()) << "CANCEL saves nothing";

    struct Typed {
        const char* text;
        const char* said;
        juce::Colour colour;
    };
    for (const Typed c : {Typed {"SQUARE LEAD", "SQUARE LEAD is a factory preset; choose another name", theme::amber},
             Typed {"!!", "no name, so nothing was saved", theme::amber},
             Typed {"my bass!", "saved MY BASS to your presets", theme::green}}) {
        typed = juce::String(c.text);
        main->saveSynthPreset(1, true);
        EXPECT_EQ(status(), c.said) << c.text;
        EXPECT_EQ(statusColour(), c.colour);
    }
    EXPECT_TRUE(presetFile("MY BASS").existsAsFile());
    EXPECT_EQ(soundOf(1), "MY BASS") << "the sound carries the preset's name now";
    EXPECT_TRUE(logged("synth: player 2 saved preset MY BASS -> " + presetFile("MY BASS").getFullPathName()));

    // SAVE on a user preset's sound overwrites at once, with no dialog.
    const int before = dialogs;
    state(1).synth.drive(FxCdepth, 0.42f);
    main->saveSynthPreset(1, false);
    EXPECT_EQ(dialogs, before);
    EXPECT_NEAR(main->synthPresets.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.42f, 1e-6f);

    // An existing name asks first: Cancel keeps the stored preset, Replace overwrites it.
    state(1).synth.drive(FxCdepth, 0.1f);
    typed = juce::String("My Bass");
    replace = false;
    main->saveSynthPreset(1, true);
    EXPECT_EQ(asked, "Replace MY BASS?");
    EXPECT_NEAR(main->synthPresets.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.42f, 1e-6f);
    replace = true;
    main->saveSynthPreset(1, true);
    EXPECT_NEAR(main->synthPresets.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.1f, 1e-6f);

    // Not in SYNTH: nothing; the store's refusal is said in red.
    player(2, kLoop, 4);
    main->saveSynthPreset(2, true);
    EXPECT_EQ(proposed, "MY BASS") << "no dialog for a player out of SYNTH";
    EXPECT_FALSE(main->writeSynthPreset(1, "PAD"));
    EXPECT_EQ(status(), "preset not saved: PAD is a factory preset, which cannot be overwritten");
    EXPECT_EQ(statusColour(), theme::red);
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
    main->leaveSynthForInstrument(5);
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
