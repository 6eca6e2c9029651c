// The control row with its real widgets on a real player state: an unbound row ignores the
// player's actions but still notifies and toggles its record options; the mode pills apply
// their turntable default and report the mode change (LOOP on LOOP too, SYNTH on SYNTH
// never); the BPM field writes the sample's tempo only where it drives playback, follows the
// project tempo elsewhere and puts a TRACK's song tempo back; CUTS, POLY and the locked
// PITCH pill act as designed; sync keeps unknown loop lengths and slice grids out of the
// lists' selections; the scripted pitch drag moves by whole pixels of 0.06 semitones; and
// the 24 MIDI targets drive the widgets as a mouse would.
#include "ui/strips/PlayerControls.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/widgets/MapTargets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace jorv::ui {
namespace {

// Runs a real control row for slot 3 against a real player and records what its callbacks report.
// The row starts without a player; a test calls bind() when it wants one, so the unbound behaviour
// stays reachable. Members are built from top to bottom and destroyed in reverse: the scoped home
// and the JUCE initialiser exist before the first component, and the row goes before the player
// and the host it was given.
struct RowWidgets : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component host;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(3);
    std::unique_ptr<PlayerControls> row = std::make_unique<PlayerControls>(host, 3, juce::Colours::orange);
    std::vector<std::tuple<int, int, int>> modes;
    int controlsChanged = 0;
    int slices = 0;
    std::vector<juce::String> tips;

    void SetUp() override
    {
        host.setSize(600, 200);
        row->onModeChanged = [this](int slot, int from, int to) { modes.emplace_back(slot, from, to); };
        row->onControlsChanged = [this](int) { ++controlsChanged; };
        row->onSlicesChanged = [this](int) { ++slices; };
        row->onShowTip = [this](juce::Component&, const juce::String& text) { tips.push_back(text); };
    }
    // The row gets a plain pointer while the fixture keeps ownership. Assigning it changes no
    // widget by itself; sync() then reads the player's state into them, which a test must repeat
    // after setting a parameter directly.
    void bind()
    {
        row->player = player.get();
        row->sync();
    }
    // Runs the handler without a mouse event, so this helper does not look at the pill's pressable
    // flag. The locked PITCH pill is therefore tested through a mouse release instead.
    void click(Pill& p) { p.onClick(); }
};

TEST_F(RowWidgets, AnUnboundRowChangesNoPlayerButStillReports)
{
    click(*row->loopPill);
    click(*row->synthPill);
    click(*row->polyPill);
    click(*row->gatePill);
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(slices, 0);
    row->inKnob->onChange(20.0f);
    row->releaseKnob->onChange(100.0f);
    EXPECT_EQ(controlsChanged, 2) << "the knobs notify without a player";
    std::vector<std::tuple<bool, bool, bool>> pills;
    row->onRecordPills = [&](int, bool c, bool l, bool o) { pills.emplace_back(c, l, o); };
    EXPECT_EQ(row->loopRecordPill->word, "REP");
    click(*row->loopRecordPill);
    EXPECT_EQ(row->loopRecordPill->word, "OVR") << "unbound, the pill toggles overdub";
    EXPECT_EQ(row->loopRecordPill->colour, theme::green);
    click(*row->countInPill);
    // Each report carries all three flags, not only the one that changed. The second one comes
    // from the count-in click and still holds the overdub set by the click before it.
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[1], std::make_tuple(false, true, true));
}

TEST_F(RowWidgets, ModePillsAndTheirTurntableDefault)
{
    bind();
    struct Case {
        int instrument;
        bool before;
        bool after;
    };
    // Instrument 12 turns pitchMode off, 5 and 18 turn it on, and -1 keeps what was there, which
    // takes two cases to show. Each case sets the opposite of the expected value first where a
    // change is due, so a click that did nothing would fail.
    for (const Case& c : {Case {12, true, false}, Case {5, false, true}, Case {18, false, true}, Case {-1, true, true},
             Case {-1, false, false}}) {
        row->instrument = c.instrument;
        player->pitchMode.set(c.before);
        click(*row->loopPill);
        EXPECT_EQ(player->pitchMode.get(), c.after) << c.instrument;
        EXPECT_EQ(row->pitchModePill->word, c.after ? "PITCH" : "TS");
    }
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), std::make_tuple(3, 0, 0)) << "LOOP on a loop player reports LOOP to LOOP";
    EXPECT_TRUE(player->linkSL.get());

    modes.clear();
    click(*row->synthPill);
    click(*row->synthPill);
    ASSERT_EQ(modes.size(), 1u) << "SYNTH on a synth player fires nothing";
    EXPECT_EQ(player->mode.get(), 3);

    // A typed tempo is planted so that the next click has something to clear. The loop cases above
    // ended with pitchMode false, so the true value read below comes from the clicks that followed
    // them.
    player->bpmManual.set(true);
    click(*row->oneShotPill);
    EXPECT_FALSE(player->bpmManual.get());
    EXPECT_TRUE(player->pitchMode.get()) << "every mode but LOOP resamples";
    EXPECT_FALSE(player->linkSL.get());
    EXPECT_TRUE(row->oneShotPill->on);
    EXPECT_FALSE(row->loopPill->on);
}

TEST_F(RowWidgets, BpmFieldWritesOnlyWhereTheSampleTempoDrives)
{
    bind();
    row->setMasterBpm(128.0);
    click(*row->oneShotPill);
    EXPECT_FLOAT_EQ(row->bpmField->value, 128.0f) << "a one-shot without a typed tempo follows the project";
    // With pitchMode off the sample's own tempo drives playback, so the edit is written to
    // sampleBpm and bpmManual is raised. That flag is what later holds the field at 100 when the
    // project moves to 140.
    player->pitchMode.set(false);
    row->bpmField->onChange(100.0f);
    EXPECT_FLOAT_EQ(player->sampleBpm.get(), 100.0f);
    EXPECT_TRUE(player->bpmManual.get());
    row->sync();
    EXPECT_FLOAT_EQ(row->bpmField->value, 100.0f);
    row->setMasterBpm(140.0);
    EXPECT_FLOAT_EQ(row->bpmField->value, 100.0f) << "a typed tempo no longer follows";

    click(*row->kitPill);
    // 77 is a marker that a stray write would destroy. The field is set to 90 before its handler
    // runs, as after a real edit, so its return to 140 proves that the handler put the project
    // tempo back.
    player->sampleBpm.set(77.0f);
    row->bpmField->setValue(90.0f);
    row->bpmField->onChange(90.0f);
    EXPECT_FLOAT_EQ(player->sampleBpm.get(), 77.0f) << "KIT leaves the sample tempo alone";
    EXPECT_FLOAT_EQ(row->bpmField->value, 140.0f) << "and the field goes back to the project tempo";
    // The displayed project tempo is held between 40 and 300: 500 shows as 300 and 10 shows as 40.
    row->setMasterBpm(500.0);
    EXPECT_FLOAT_EQ(row->bpmField->value, 300.0f);
    row->setMasterBpm(10.0);
    row->sync();
    EXPECT_FLOAT_EQ(row->bpmField->value, 40.0f);
    EXPECT_TRUE(row->bpmField->inert);

    // Zero means that the track has no song tempo. The field then holds 120 as its number but
    // formats it as a dash, and the typed 99 is discarded.
    row->setTrack(true, 0.0);
    row->bpmField->onChange(99.0f);
    EXPECT_FLOAT_EQ(row->bpmField->value, 120.0f) << "a TRACK without a tempo holds 120";
    EXPECT_EQ(row->bpmField->format(row->bpmField->value), juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));
    modes.clear();
    bool left = false;
    row->onLeaveTrack = [&](int) { left = true; };
    click(*row->loopPill);
    EXPECT_TRUE(left) << "LOOP on a TRACK asks to leave the track";
    EXPECT_TRUE(modes.empty());
    // Leaving the track ignores the tempo passed along: trackBpm returns to 0 although 120 is
    // given.
    row->setTrack(false, 120.0);
    EXPECT_DOUBLE_EQ(row->trackBpm, 0.0);
    EXPECT_EQ(row->loopPill->word, "LOOP");
}

TEST_F(RowWidgets, CutsPolyAndTheLockedPitchPill)
{
    bind();
    // The knob runs from 1 to 100 and the amount from 0 to 1, so the mapping is (cuts - 1) / 99:
    // 50 gives 49 / 99, about 0.495.
    for (const auto& [cuts, amount] : {std::pair {1.0f, 0.0f}, std::pair {100.0f, 1.0f}, std::pair {50.0f, 49.0f / 99.0f}}) {
        row->cutsKnob->onChange(cuts);
        EXPECT_FLOAT_EQ(player->transientAmount.get(), amount) << cuts;
    }
    // Eight held keys are planted. Switching POLY on must keep them, while switching it off clears
    // the mask and raises voiceGeneration from 0 to 1.
    player->heldKeys[0].store(0xff);
    click(*row->polyPill);
    EXPECT_EQ(player->heldKeys[0].load(), 0xffu) << "POLY on leaves the mask";
    EXPECT_EQ(player->voiceGeneration.load(), 0);
    click(*row->polyPill);
    EXPECT_EQ(player->heldKeys[0].load(), 0u);
    EXPECT_EQ(player->voiceGeneration.load(), 1);
    EXPECT_EQ(row->polyPill->word, "MONO");

    row->isMaster = true;
    row->sync();
    EXPECT_FALSE(row->pitchModePill->pressable);
    const bool before = player->pitchMode.get();
    juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), {3.0f, 3.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
        0.0f, row->pitchModePill.get(), row->pitchModePill.get(), juce::Time::getCurrentTime(), {3.0f, 3.0f},
        juce::Time::getCurrentTime(), 1, false);
    // The release at (3, 3) needs a pill with an area around it, and nothing has laid the row out
    // here. The handler is called directly and must show the tip while pitchMode stays as it was.
    row->pitchModePill->setBounds(0, 0, 40, 20);
    row->lockedPress.mouseUp(up);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_TRUE(tips[0].startsWith("PITCH unavailable: the MASTER"));
    EXPECT_EQ(player->pitchMode.get(), before);

    player->mode.set(0);
    // With loopFollowsRoll off, a loop strikes out KEYS and locks GATE. One click on KEYS must
    // unlock GATE at once, with no further sync() from the caller.
    player->loopFollowsRoll.set(false);
    row->sync();
    EXPECT_FALSE(row->gatePill->pressable) << "a loop's GATE waits for KEYS";
    EXPECT_TRUE(row->keysPill->struck);
    click(*row->keysPill);
    EXPECT_TRUE(row->gatePill->pressable);
}

TEST_F(RowWidgets, SyncKeepsUnknownLengthsAndGridsOutOfTheLists)
{
    bind();
    // Lengths are stored in hundredths of a bar, so item 2 writes 100, one bar. A stored 300
    // matches no item: the index stays at 2 and the override text shows the real length.
    row->pushLoopLength(2);
    EXPECT_EQ(player->loopLengthBarsX100.get(), 100);
    player->loopLengthBarsX100.set(300);
    row->sync();
    EXPECT_EQ(row->barLengthSelect->index, 2) << "3 bars keeps the selection";
    EXPECT_EQ(row->barLengthSelect->overrideText, "3");
    player->sliceGridDiv32.set(4);
    row->sync();
    EXPECT_EQ(row->sliceGridSelect->index, 8);
    // 4 selects item 8. 48 has no item, so the earlier selection has to survive the sync.
    player->sliceGridDiv32.set(48);
    row->sync();
    EXPECT_EQ(row->sliceGridSelect->index, 8);
}

TEST_F(RowWidgets, RateDriveMarksTheFields)
{
    bind();
    player->pitchMode.set(true);
    row->sync();
    EXPECT_TRUE(row->pitchField->lit) << "the tempo drives: the pitch field carries the driven mark";
    EXPECT_EQ(row->bpmField->accent, theme::blue);
    // A single cent of detune is enough to swap the roles of the two fields, and syncRateDrive()
    // alone repaints them without a full sync().
    player->detuneCents.set(1.0f);
    row->syncRateDrive();
    EXPECT_TRUE(row->bpmField->lit);
    EXPECT_EQ(row->pitchField->accent, theme::blue);
}

TEST_F(RowWidgets, ScriptedPitchDragMovesByWholePixels)
{
    bind();
    row->pitchField->setBounds(0, 0, 80, 20);
    std::vector<float> seen;
    row->onHandPitch = [&](int) { seen.push_back(player->pitchSemitones.get()); };
    // 2.0 is no multiple of 0.06, so the drag ends at the nearest whole pixel: 33 x 0.06 = 1.98.
    // The first report comes halfway, where 1.0 / 0.06 = 16.7 rounds to 17 pixels, or 1.02.
    row->dragPitch(2.0f);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_NEAR(seen.front(), 1.02f, 1e-4f) << "17 pixels at the midpoint";
    EXPECT_NEAR(player->pitchSemitones.get(), 1.98f, 1e-4f) << "33 whole pixels of 0.06";
}

TEST_F(RowWidgets, MapTargetsDriveTheWidgets)
{
    bind();
    MapRegistry registry;
    row->registerMapTargets(registry, "s0.", "SCREEN POSITION 1");
    ASSERT_EQ(registry.size(), 24u);
    // Order counts as well as spelling, since the loop compares by index. The size is asserted
    // first, so a shorter registry stops the test before the loop reads past its end.
    const std::vector<std::string> ids {"bpm", "pitch", "tsmode", "prev", "next", "loop", "shot", "slice", "synth",
        "kit", "keys", "sustain", "gate", "poly", "rloop", "count", "rec", "bars", "slicetype", "slicegrid",
        "slicecuts", "fadein", "fadeout", "release"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(registry.all()[i].id, "s0." + ids[i]);
        EXPECT_EQ(registry.all()[i].group, "SCREEN POSITION 1");
    }
    EXPECT_EQ(registry.find("s0.bpm")->label, "BPM");
    EXPECT_EQ(registry.find("s0.prev")->highlight, &row->crateStepper->back);

    registry.set("s0.bars", 1.0f);
    EXPECT_EQ(player->loopLengthBarsX100.get(), 0) << "the last item, Free";
    EXPECT_EQ(row->barLengthSelect->index, 7);

    int toggles = 0;
    // Replacing the handler counts clicks without changing the player. A target value states the
    // wanted state: 0.7 asks for a lit pill and finds one, 0.2 asks for an unlit one and needs a
    // single click.
    row->pitchModePill->onClick = [&] { ++toggles; };
    registry.set("s0.tsmode", 0.7f);
    EXPECT_EQ(toggles, 0) << "already lit";
    registry.set("s0.tsmode", 0.2f);
    EXPECT_EQ(toggles, 1);

    std::vector<int> steps;
    // Slot and direction are packed into one number: slot 3 stepping back gives 3 x 10 - 1 = 29.
    row->onCycleSample = [&](int slot, int d) { steps.push_back(slot * 10 + d); };
    registry.set("s0.prev", 0.3f);
    EXPECT_EQ(steps, std::vector<int> {29});

    registry.set("s0.synth", 1.0f);
    EXPECT_EQ(player->mode.get(), 3);
    registry.set("s0.fadein", 0.5f);
    EXPECT_FLOAT_EQ(player->fadeInMs.get(), 100.0f);
    registry.set("s0.pitch", 1.0f);
    EXPECT_FLOAT_EQ(player->pitchSemitones.get(), 24.0f);
}

} // namespace
} // namespace jorv::ui
