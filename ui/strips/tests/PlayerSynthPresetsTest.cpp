// Synth presets on players, on an engine clocked by hand without a window: a preset puts a
// player into SYNTH (its slices and part follow the mode change) and logs whose preset it was,
// a mono preset after a poly sound lets the held notes go, an unknown name changes nothing; the
// sound reaches the engine through the smoothed parameters (snapped when the player enters
// SYNTH, glided when it was there); the first sound follows the instrument once; stepping wraps
// through the user presets and then the factory ones; SAVE, SAVE AS with its proposals,
// cleaning, refusals and the overwrite question (only Replace itself replaces); leaving SYNTH
// for an instrument goes back to the mode before, and a player left without a sample steps
// to its sample.
#include "ui/strips/tests/SynthRig.h"

#include "app/Theme.h"

namespace jorv::ui::test {
namespace {

using namespace jorv::synth;
using ModeChange = FakeSynthHost::ModeChange;

TEST_F(PlayerSynthPresetsTest, APresetPutsThePlayerIntoSynthAndLogsWhoseItIs)
{
    userPreset("MY BASS");
    player(0, kLoop, 4);
    EXPECT_TRUE(presets.applySynthPreset(0, "ACID 303"));
    EXPECT_EQ(state(0).mode.get(), kSynth);
    EXPECT_EQ(host.modeChanges, (std::vector<ModeChange> {{0, kLoop, kSynth}}));
    EXPECT_TRUE(presets.chosen[0]);
    EXPECT_EQ(soundOf(0), "ACID 303");
    EXPECT_TRUE(logged("synth: player 1 preset ACID 303 (factory)"));
    EXPECT_EQ(host.synced, std::vector<int> {0});
    EXPECT_EQ(host.editPolls, std::vector<int> {0}) << "the edit window follows when it shows the strip";

    player(9, kOneShot, 4);
    EXPECT_TRUE(presets.applySynthPreset(9, "MY BASS"));
    EXPECT_TRUE(logged("synth: player 10 preset MY BASS (yours)"));
    EXPECT_FLOAT_EQ(state(9).synth.params[static_cast<std::size_t>(FltCutoff)].get(), 777.0f);
    EXPECT_EQ(host.modeChanges.back(), (ModeChange {9, kOneShot, kSynth}));
    EXPECT_EQ(host.synced.size(), 1u) << "player 10 is not on screen";

    EXPECT_TRUE(presets.applySynthPreset(0, "MY BASS"));
    EXPECT_EQ(host.modeChanges.size(), 2u) << "a SYNTH player stays in SYNTH";

    player(2, kSlice, 4);
    EXPECT_FALSE(presets.applySynthPreset(2, "NO SUCH"));
    EXPECT_EQ(host.status, "no preset called NO SUCH");
    EXPECT_EQ(host.statusColour, theme::amber);
    EXPECT_EQ(state(2).mode.get(), kSlice) << "the player is not touched";
    EXPECT_FALSE(presets.chosen[2]);
    EXPECT_FALSE(presets.applySynthPreset(24, "ACID 303"));
    EXPECT_FALSE(presets.applySynthPreset(0, "acid 303")) << "names are exact";
}

TEST_F(PlayerSynthPresetsTest, AMonoPresetAfterAPolySoundLetsTheHeldNotesGo)
{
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
        ASSERT_TRUE(presets.applySynthPreset(3, c.preset));
        EXPECT_EQ(s.heldKeys[0].load() == 0, c.released) << c.polyBefore << " " << c.preset;
        EXPECT_EQ(s.voiceGeneration.load() != generation, c.released);
        EXPECT_EQ(s.poly.get(), std::string(c.preset) == "PAD") << "the patch's poly flag is taken";
    }
}

TEST_F(PlayerSynthPresetsTest, TheSoundReachesTheEngineThroughTheSmoothedParameters)
{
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
    ASSERT_TRUE(presets.applySynthPreset(0, "DARK"));
    ASSERT_TRUE(presets.applySynthPreset(1, "DARK"));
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

TEST_F(PlayerSynthPresetsTest, TheFirstSoundFollowsTheInstrumentOnce)
{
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
        book.family[static_cast<std::size_t>(p)] = c.family;
        book.instrument[static_cast<std::size_t>(p)] = c.instrument;
        presets.enterSynthDefault(p);
        EXPECT_EQ(soundOf(p), c.sound) << c.family << "/" << c.instrument;
        EXPECT_TRUE(logged("synth: player " + juce::String(p + 1) + " first sound " + c.sound));
        EXPECT_EQ(state(p).mode.get(), kLoop) << "the mode is the caller's";
        ++p;
    }
    EXPECT_TRUE(host.modeChanges.empty());
    // Once chosen, never again; a sound already edited is kept.
    book.instrument[0] = 0;
    presets.enterSynthDefault(0);
    EXPECT_EQ(soundOf(0), "ACID 303");
    state(20).synth.drive(FltReso, 0.9f);
    presets.enterSynthDefault(20);
    EXPECT_EQ(soundOf(20), "INIT");
    EXPECT_FALSE(presets.chosen[20]);
    // A player whose part holds chords still gets its first sound.
    state(21).poly.set(true);
    book.instrument[21] = 17;
    presets.enterSynthDefault(21);
    EXPECT_EQ(soundOf(21), "RISER");
}

TEST_F(PlayerSynthPresetsTest, AnOpenedSoundCountsAsChosenUnlessItIsTheDefaultOne)
{
    presets.chosen[0] = true;
    presets.soundOpened(0);
    EXPECT_FALSE(presets.chosen[0]) << "the default sound";
    state(1).poly.set(true);
    presets.soundOpened(1);
    EXPECT_FALSE(presets.chosen[1]) << "the default sound, whatever the chord flag says";
    applyPatch(state(2), parsePatch(factoryPreset("PAD")->text), true, true);
    presets.soundOpened(2);
    EXPECT_TRUE(presets.chosen[2]);
    presets.enterSynthDefault(2);
    EXPECT_EQ(soundOf(2), "PAD") << "its first sound is not given again";
}

TEST_F(PlayerSynthPresetsTest, SteppingWrapsThroughYourPresetsThenTheFactoryOnes)
{
    player(0, kSynth, 4);
    presets.cycleSynthPreset(0, +1); // from INIT
    EXPECT_EQ(soundOf(0), "ACID 303");
    EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8("ACID 303  \xc2\xb7  2 of 13")));
    EXPECT_EQ(host.statusColour, theme::green);
    presets.applySynthPreset(0, "SQUARE LEAD");
    presets.cycleSynthPreset(0, +1);
    EXPECT_EQ(soundOf(0), "INIT") << "wraps to the first entry";
    presets.cycleSynthPreset(0, -1);
    EXPECT_EQ(soundOf(0), "SQUARE LEAD") << "and back";

    // Your presets come first, sorted; a sound in neither list goes to the first or the last.
    userPreset("ZED");
    userPreset("ALPHA");
    state(0).synth.storeName("ELSEWHERE");
    presets.cycleSynthPreset(0, +1);
    EXPECT_EQ(soundOf(0), "ALPHA");
    EXPECT_TRUE(host.status.endsWith("1 of 15"));
    state(0).synth.storeName("ELSEWHERE");
    presets.cycleSynthPreset(0, -1);
    EXPECT_EQ(soundOf(0), "SQUARE LEAD");

    // A listed preset whose file broke stops the step there, saying so each time.
    presetFile("ZED").replaceWithText("not a patch");
    presets.applySynthPreset(0, "ALPHA");
    presets.cycleSynthPreset(0, +1);
    EXPECT_EQ(host.status, "no preset called ZED");
    EXPECT_EQ(soundOf(0), "ALPHA");

    // The strip steps the player of the bank on screen; past the last player, nothing.
    host.shownBank = 2;
    player(16, kSynth, 4);
    presets.cycleSynthPreset(0, +1); // from INIT, the first factory preset
    EXPECT_EQ(soundOf(16), "ACID 303");
    presets.cycleSynthPreset(8, +1);
}

TEST_F(PlayerSynthPresetsTest, SavingAndTheNameDialog)
{
    player(1, kSynth, 4);

    // SAVE AS proposes a name from the sound; factory names come back as themselves.
    struct Proposal {
        const char* sound;
        const char* proposal;
    };
    host.typed.reset(); // CANCEL
    for (const Proposal c : {Proposal {"ACID 303", "ACID 303 2"}, Proposal {"TECHNO RUMBLE", "TECHNO RUMBL"},
             Proposal {"SQUARE LEAD", "SQUARE LEAD"}, Proposal {"TRANCE PLUCK", "TRANCE PLUCK"}}) {
        presets.applySynthPreset(1, c.sound);
        presets.saveSynthPreset(1, true);
        EXPECT_EQ(host.proposed, c.proposal) << c.sound;
    }
    EXPECT_TRUE(store.userPresets.isEmpty()) << "CANCEL saves nothing";

    struct Typed {
        const char* text;
        const char* said;
        juce::Colour colour;
    };
    for (const Typed c : {Typed {"SQUARE LEAD", "SQUARE LEAD is a factory preset; choose another name", theme::amber},
             Typed {"!!", "no name, so nothing was saved", theme::amber},
             Typed {"my bass!", "saved MY BASS to your presets", theme::green}}) {
        host.typed = juce::String(c.text);
        presets.saveSynthPreset(1, true);
        EXPECT_EQ(host.status, c.said) << c.text;
        EXPECT_EQ(host.statusColour, c.colour);
    }
    EXPECT_TRUE(presetFile("MY BASS").existsAsFile());
    EXPECT_EQ(soundOf(1), "MY BASS") << "the sound carries the preset's name now";
    EXPECT_TRUE(logged("synth: player 2 saved preset MY BASS -> " + presetFile("MY BASS").getFullPathName()));

    // SAVE on a user preset's sound overwrites at once, with no dialog.
    const int before = host.dialogs;
    state(1).synth.drive(FxCdepth, 0.42f);
    presets.saveSynthPreset(1, false);
    EXPECT_EQ(host.dialogs, before);
    EXPECT_NEAR(store.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.42f, 1e-6f);

    // An existing name asks first: Cancel keeps the stored preset, Replace overwrites it.
    state(1).synth.drive(FxCdepth, 0.1f);
    host.typed = juce::String("My Bass");
    host.replace = false;
    presets.saveSynthPreset(1, true);
    EXPECT_EQ(host.asked, "Replace MY BASS?");
    EXPECT_NEAR(store.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.42f, 1e-6f);
    host.replace = true;
    presets.saveSynthPreset(1, true);
    EXPECT_NEAR(store.user("MY BASS")->params[static_cast<std::size_t>(FxCdepth)], 0.1f, 1e-6f);

    // Not in SYNTH: nothing; the store's refusal is said in red.
    player(2, kLoop, 4);
    presets.saveSynthPreset(2, true);
    EXPECT_EQ(host.proposed, "MY BASS") << "no dialog for a player out of SYNTH";
    EXPECT_FALSE(presets.writeSynthPreset(1, "PAD"));
    EXPECT_EQ(host.status, "preset not saved: PAD is a factory preset, which cannot be overwritten");
    EXPECT_EQ(host.statusColour, theme::red);
}

TEST_F(PlayerSynthPresetsTest, LeavingSynthGoesBackToTheModeBefore)
{
    struct Case {
        int beforeSynth, beforeKit; // the mirror's modes before SYNTH and before KIT
        int back;
    };
    const Case cases[] = {
        {kSlice, kLoop, kSlice},
        {kKit, kLoop, kLoop},
        {kKit, kOneShot, kOneShot},
        {kKit, kKit, kLoop}, // never back into KIT or SYNTH
        {kSynth, kLoop, kLoop},
        {9, kLoop, kLoop},
    };
    book.samples[4] = jorv::test::dcSample(64);
    for (const auto& c : cases) {
        auto& mirror = book.mirrors[4];
        mirror.modeBeforeSynth = c.beforeSynth;
        mirror.modeBeforeKit = c.beforeKit;
        state(4).mode.set(kSynth);
        host.modeChanges.clear();
        presets.leaveSynthForInstrument(4);
        EXPECT_EQ(state(4).mode.get(), c.back) << c.beforeSynth << "/" << c.beforeKit;
        EXPECT_EQ(host.modeChanges, (std::vector<ModeChange> {{4, kSynth, c.back}}));
    }
    EXPECT_TRUE(host.sampleSteps.empty()) << "a player with a sample keeps it";

    state(5).mode.set(kSlice);
    presets.leaveSynthForInstrument(5);
    EXPECT_EQ(state(5).mode.get(), kSlice) << "only a SYNTH player leaves";

    state(6).mode.set(kSynth);
    presets.leaveSynthForInstrument(6);
    EXPECT_EQ(host.sampleSteps, (std::vector<std::pair<int, int>> {{6, 0}})) << "no sample: the strip finds one";
    state(14).mode.set(kSynth);
    presets.leaveSynthForInstrument(14);
    EXPECT_EQ(state(14).mode.get(), kLoop);
    EXPECT_EQ(host.sampleSteps.size(), 1u) << "player 15 is not on screen";
}

} // namespace
} // namespace jorv::ui::test
