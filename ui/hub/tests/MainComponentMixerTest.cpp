// The mixer on the real main window over a rig without a device: each player is described
// to the mixer by what it plays (an instrument word with its mono or poly kind, a synth
// preset that is edited once a parameter moves, a kit that never is without a name, an
// empty player named after its live input); the mixer opens and shuts with the MIX toggle,
// Control+M and Escape, logs its layout, hides the strips it covers and closes when a bank
// pill is pressed; the insert editor opens beside its slot (below the master bar, to the
// left at the right edge), closes on a second press and moves to another slot; the pan,
// mute and solo targets of every player are registered for MIDI mapping; live-input
// channels are added, removed and saved, an emptied player drops its input on the next
// poll, and the add column says why it is grey.
#include "app/Diagnostics.h"
#include "jorv/synth/FactoryPresets.h"
#include "tests/support/SampleFixtures.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/hub/MainComponent.h"
#include "tests/support/TestRig.h"
#include "ui/master/MasterBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentMixerTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::unique_ptr<MainComponent> main;

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
        main->setSize(1420, 900);
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    jorv::PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }
    void loadSample(int p, int mode = 0)
    {
        main->book.samples[static_cast<std::size_t>(p)] = jorv::test::makeSample(std::vector<float>(4800, 0.25f));
        main->book.sampleNames[static_cast<std::size_t>(p)] = "tone";
        player(p).mode.set(mode);
    }
};

TEST_F(MainComponentMixerTest, EachPlayerIsDescribedByWhatItPlays)
{
    auto empty = main->mixer->channel(0);
    EXPECT_FALSE(empty.used);
    EXPECT_FALSE(empty.live);

    loadSample(1);
    main->book.instrument[1] = 12;
    auto keys = main->mixer->channel(1);
    EXPECT_TRUE(keys.used);
    EXPECT_EQ(keys.word, juce::String(juce::CharPointer_UTF8("KEYS/PIANO \xe2\x80\x93 MONO")));
    EXPECT_EQ(keys.subword, "KEYS/PIANO");
    EXPECT_EQ(keys.caption, "tone");
    EXPECT_EQ(keys.sample, main->book.samples[1]);
    main->book.instrument[1] = 13;
    main->book.instrumentName[1] = "pads";
    EXPECT_EQ(main->mixer->channel(1).word, juce::String(juce::CharPointer_UTF8("PADS \xe2\x80\x93 POLY")));
    main->book.instrument[1] = -1;
    main->book.family[1] = 4;
    EXPECT_EQ(main->mixer->channel(1).word, "BASS");
    main->book.family[1] = 42; // clamped into the eight families
    EXPECT_EQ(main->mixer->channel(1).word, "OTHERS");

    // A slice player brings its slices; other modes none.
    player(1).mode.set(2);
    main->book.mirrors[1].slicePoints = {0.25f, 0.75f};
    EXPECT_EQ(main->mixer->channel(1).slices, (std::vector<float> {0.25f, 0.75f}));
    EXPECT_EQ(main->mixer->channel(1).mode, 2);

    // A synth named after a stored preset: edited once its sound moves away from it.
    const auto& factory = jorv::synth::factoryPresets().front();
    jorv::synth::applyPatch(player(2), jorv::synth::parsePatch(factory.text), true, true);
    player(2).mode.set(3);
    auto synth = main->mixer->channel(2);
    EXPECT_TRUE(synth.used);
    EXPECT_TRUE(synth.preset);
    EXPECT_FALSE(synth.edited);
    EXPECT_EQ(synth.word, juce::String(std::string(factory.name)).toUpperCase());
    EXPECT_EQ(synth.caption, synth.word);
    player(2).synth.drive(jorv::synth::FltCutoff, 311.0f);
    EXPECT_TRUE(main->mixer->channel(2).edited);

    // A kit: "NEW KIT" without a name, never edited then; without pads and sample, no strip.
    player(3).mode.set(4);
    EXPECT_FALSE(main->mixer->channel(3).used);
    main->book.kits[3].paths[0] = "/kits/kick.wav";
    auto kit = main->mixer->channel(3);
    EXPECT_TRUE(kit.used);
    EXPECT_EQ(kit.word, "NEW KIT");
    EXPECT_TRUE(kit.preset);
    EXPECT_FALSE(kit.edited);
    EXPECT_EQ(kit.mode, 4);

    // An empty player with its input on is a live channel named after the input.
    main->book.kits[3] = {};
    main->inputMatrix.setDeviceInputCount(4);
    main->inputMatrix.links[3].follows = false;
    main->inputMatrix.links[3].source = {0, false};
    main->inputMatrix.reroute();
    main->inputMatrix.live[3].set(true);
    auto live = main->mixer->channel(3);
    EXPECT_FALSE(live.used);
    EXPECT_TRUE(live.live);
    EXPECT_EQ(live.word, "IN 1");
    main->inputMatrix.links[3].source = {-1, false};
    main->inputMatrix.reroute();
    EXPECT_EQ(main->mixer->channel(3).word, "INPUT");

    // Extra channels by their row; ids past the channels are empty.
    main->inputMatrix.channel[30] = true;
    auto extra = main->mixer->channel(30);
    EXPECT_TRUE(extra.live);
    EXPECT_FALSE(extra.used);
    EXPECT_EQ(extra.word, "EXTRA 7");
    EXPECT_EQ(main->mixer->channel(56).word, "");
    EXPECT_EQ(main->mixer->channel(-1).word, "");

    // A plug-in has no live inputs.
    rig.plugin = true;
    EXPECT_FALSE(main->mixer->channel(3).live);
}

TEST_F(MainComponentMixerTest, MixerOpensAndShutsOverTheStrips)
{
    loadSample(0);
    loadSample(9);
    auto& panel = *main->mixerPanel;
    EXPECT_FALSE(panel.isVisible());
    main->masterBar->onMixer();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(main->masterBar->mixerOpen);
    EXPECT_EQ(panel.order, (std::vector<int> {0, 9}));
    for (const auto& strip : main->strips)
        EXPECT_FALSE(strip->isVisible()); // all under the mixer
    EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("mixer: open \xc2\xb7 mixer 1420x"))));
    EXPECT_TRUE(log().contains(" | players 1 10"));
    main->mixer->open(); // open already: nothing more
    EXPECT_EQ(log().indexOf("mixer: open"), log().lastIndexOf("mixer: open"));

    // The window's poll mirrors the strips and re-reads the records every sixth time.
    player(0).mute.set(true);
    main->slowPoll();
    EXPECT_TRUE(panel.stripOf(0)->mutePill.on);
    loadSample(4);
    for (int k = 0; k < 6; ++k)
        main->slowPoll();
    EXPECT_EQ(panel.order, (std::vector<int> {0, 4, 9}));

    main->masterBar->onBankPressed(1); // a bank pill closes the mixer
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(main->masterBar->mixerOpen);
    for (const auto& strip : main->strips)
        EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(log().contains("mixer: shut"));

    // Control+M toggles it; Escape shuts it.
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress('m', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress('M', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(panel.isVisible());
    main->mixer->open();
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isVisible());

    // The strips' selection: a player of another bank switches the bank; the mixer stays.
    main->mixer->open();
    panel.onSelectPlayer(9);
    EXPECT_EQ(main->bank, 1);
    EXPECT_EQ(main->focusSlot, 1);
    EXPECT_TRUE(panel.isVisible());
    panel.onGoToPlayer(0); // going to a player closes it
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(main->bank, 0);
    EXPECT_EQ(main->focusSlot, 0);
}

TEST_F(MainComponentMixerTest, InsertEditorOpensBesideItsSlot)
{
    loadSample(2);
    main->mixer->open();
    rig.engine.players[2]->rack.setKind(1, jorv::fx::Effect::comp);
    const auto screen = main->getScreenBounds();
    main->mixer->openFxEditor(2, 1, {screen.getX() + 100, screen.getY() + 10, 90, 17}); // near the top
    ASSERT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->mixer->fxEditor->getPosition(), juce::Point<int>(190, 52)); // right of the slot, below the bar
    EXPECT_TRUE(log().contains("fx: editor 3.2 COMP"));
    EXPECT_EQ(main->mixerPanel->openInsert(), (std::pair<int, int> {2, 1}));

    // Another slot moves it; at the right edge it opens to the slot's left.
    main->mixer->openFxEditor(2, 4, {screen.getX() + 1380, screen.getY() + 300, 40, 17});
    ASSERT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->mixer->fxEditor->rackPosition(), 4);
    EXPECT_EQ(main->mixer->fxEditor->getPosition(), juce::Point<int>(1380 - 322, 300));
    // The same slot again closes it.
    main->mixer->openFxEditor(2, 4, {screen.getX() + 1380, screen.getY() + 300, 40, 17});
    EXPECT_EQ(main->mixer->fxEditor, nullptr);

    // An extra channel's editor; its close request is carried out on a later turn.
    main->mixer->openFxEditor(24, 0, {screen.getX() + 10, screen.getY() + 880, 40, 17});
    ASSERT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->mixer->fxEditor->getY(), 900 - 62); // an empty slot: the editor's least height
    EXPECT_TRUE(log().contains("fx: editor E1.1 "));
    main->mixer->fxEditor->onClose();
    EXPECT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return main->mixer->fxEditor == nullptr; }));
    EXPECT_EQ(main->mixerPanel->openInsert(), (std::pair<int, int> {-1, -1}));
}

TEST_F(MainComponentMixerTest, MixerTargetsForEveryPlayer)
{
    main->registerMixerTargets();
    const auto* solo = main->mapRegistry.find("p24.solo");
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(solo->label, "PLAYER 24 SOLO");
    EXPECT_EQ(solo->group, "MIXER");
    EXPECT_EQ(solo->kind, static_cast<int>(jorv::ui::TargetKind::toggle));
    EXPECT_EQ(solo->highlight, nullptr);
    solo->set(0.5f);
    EXPECT_TRUE(player(23).solo.get());
    EXPECT_EQ(solo->get(), 1.0f);
    solo->set(0.49f);
    EXPECT_FALSE(player(23).solo.get());
    const auto* pan = main->mapRegistry.find("p1.pan");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->kind, static_cast<int>(jorv::ui::TargetKind::value));
    pan->set(0.25f);
    EXPECT_FLOAT_EQ(player(0).pan.get(), -0.5f);
    EXPECT_FLOAT_EQ(pan->get(), 0.25f);
    const auto* mute = main->mapRegistry.find("p12.mute");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->label, "PLAYER 12 MUTE");
    mute->set(1.0f);
    EXPECT_TRUE(player(11).mute.get());
    EXPECT_EQ(main->mapRegistry.find("p25.pan"), nullptr);
}

TEST_F(MainComponentMixerTest, LiveInputChannelsAreAddedRemovedAndSaved)
{
    const auto saved = jorv::ui::InputMatrix::file();
    main->mixer->open();
    // No device inputs: the add column is grey and says why.
    main->mixer->pollInputs();
    EXPECT_FALSE(main->mixerPanel->addColumn.available);
    EXPECT_EQ(main->mixerPanel->addColumn.getTooltip(),
        juce::String(juce::CharPointer_UTF8("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO")));
    EXPECT_EQ(main->mixer->addInputChannel(), -1);

    rig.inputs = 4;
    main->inputMatrix.setDeviceInputCount(4);
    main->mixer->pollInputs();
    EXPECT_TRUE(main->mixerPanel->addColumn.available);
    main->mixerPanel->addColumn.onAdd(); // the "+" column
    EXPECT_TRUE(main->inputMatrix.channel[24]);
    EXPECT_TRUE(log().contains("mixer: + added EXTRA 1 on IN 1"));
    EXPECT_EQ(main->mixerPanel->order, std::vector<int> {24});
    EXPECT_TRUE(saved.existsAsFile());
    EXPECT_EQ(main->mixer->addInputChannel(), 25);
    EXPECT_TRUE(log().contains("mixer: + added EXTRA 2 on IN 2"));

    // The input menu of a strip and a pick from it.
    int selected = -1;
    const auto items = main->mixer->inputItems(25, selected);
    EXPECT_EQ(items.size(), 9);
    EXPECT_EQ(selected, 3);
    main->mixer->pickInput(25, 8); // IN 3+4
    EXPECT_EQ(main->inputMatrix.resolved[25].get(), 5);

    // The warning over the mixer names the first clipping input.
    main->inputMatrix.clipping[25].set(true);
    main->mixer->pollInputs();
    EXPECT_TRUE(main->mixerPanel->inputHint.startsWith("IN 3+4 is clipping at the interface"));

    main->mixer->removeInputChannel(24);
    EXPECT_FALSE(main->inputMatrix.channel[24]);
    EXPECT_TRUE(log().contains("mixer: removed EXTRA 1"));
    EXPECT_EQ(main->mixerPanel->order, std::vector<int> {25});

    // A player that still plays keeps its input; once emptied, the next poll drops it.
    loadSample(2);
    main->inputMatrix.setChannel(2, true);
    main->mixer->pollInputs();
    main->mixer->removeInputChannel(2);
    EXPECT_TRUE(main->inputMatrix.channel[2]);
    main->book.samples[2].reset();
    main->mixer->pollInputs();
    EXPECT_FALSE(main->inputMatrix.channel[2]);
    EXPECT_TRUE(log().contains("mixer: player 3 emptied, no longer a channel"));

    // A gain edit is saved a little later, a LIVE switch at once.
    const auto before = saved.getLastModificationTime();
    main->mixerPanel->onInputEdited(25, false);
    EXPECT_NE(main->mixer->inputSaveDue, 0u);
    main->mixer->inputSaveDue = juce::Time::getMillisecondCounter() - 1; // the deadline has passed
    saved.setLastModificationTime(before - juce::RelativeTime::seconds(10));
    main->mixer->pollInputs();
    EXPECT_EQ(main->mixer->inputSaveDue, 0u);
    EXPECT_GT(saved.getLastModificationTime(), before - juce::RelativeTime::seconds(5));
}

} // namespace
