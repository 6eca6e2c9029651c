// The mixer wired into the real main window over a rig without a device (the flow's own
// decisions are tested on a fake host in ui/mixer/tests): a synth preset and a named kit are
// compared with the window's stores; the mixer opens and shuts with the MIX toggle, Control+M
// and Escape, lays itself over the strips and hides them, is polled by the window's poll and
// closes when a bank pill is pressed; its selection switches the window's bank and selected
// strip; the insert editor opens beside its slot (below the master bar, to the left at the
// right edge) and Escape closes it.
#include "app/Diagnostics.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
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

TEST_F(MainComponentMixerTest, ChannelsAreComparedWithTheWindowsStores)
{
    // A synth named after a factory preset: edited once its sound moves away from it.
    const auto& factory = jorv::synth::factoryPresets().front();
    jorv::synth::applyPatch(player(2), jorv::synth::parsePatch(factory.text), true, true);
    player(2).mode.set(3);
    EXPECT_TRUE(main->mixer->channel(2).preset);
    EXPECT_FALSE(main->mixer->channel(2).edited);
    player(2).synth.drive(jorv::synth::FltCutoff, 311.0f);
    EXPECT_TRUE(main->mixer->channel(2).edited);

    // A kit saved under its name: edited once a pad plays louder than it was saved.
    jorv::SessionData::Player::Kit kit;
    kit.name = "MIXKIT";
    kit.paths[0] = "/kits/kick.wav";
    juce::String error;
    ASSERT_TRUE(main->kitStore.saveUser("MIXKIT", kit, error)) << error;
    main->book.kits[3] = kit;
    player(3).mode.set(4);
    EXPECT_EQ(main->mixer->channel(3).word, "MIXKIT");
    EXPECT_FALSE(main->mixer->channel(3).edited);
    player(3).kit.padVolume[0].set(0.5f);
    EXPECT_TRUE(main->mixer->channel(3).edited);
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

    // The window's poll mirrors the strips and watches the inputs: an emptied player drops
    // its input channel.
    player(0).mute.set(true);
    main->slowPoll();
    EXPECT_TRUE(panel.stripOf(0)->mutePill.on);
    main->inputMatrix.setChannel(9, true);
    main->slowPoll();
    main->book.samples[9].reset();
    main->slowPoll();
    EXPECT_FALSE(main->inputMatrix.channel[9]);
    EXPECT_TRUE(log().contains("mixer: player 10 emptied, no longer a channel"));

    main->masterBar->onBankPressed(1); // a bank pill closes the mixer
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(main->masterBar->mixerOpen);
    for (const auto& strip : main->strips)
        EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(log().contains("mixer: shut"));

    // Control+M toggles it; Escape shuts it.
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress('m', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(main->windowShortcut(
        juce::KeyPress('M', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(panel.isVisible());
    main->mixer->open();
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isVisible());

    // The strips' selection: a player of another bank switches the bank; the mixer stays.
    loadSample(9);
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
    EXPECT_EQ(main->mixer->fxEditor->getParentComponent(), main.get());
    EXPECT_EQ(main->mixer->fxEditor->getPosition(), juce::Point<int>(190, 52)); // right of the slot, below the bar

    // At the right edge it opens to the slot's left.
    main->mixer->openFxEditor(2, 4, {screen.getX() + 1380, screen.getY() + 300, 40, 17});
    ASSERT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->mixer->fxEditor->getPosition(), juce::Point<int>(1380 - 322, 300));

    // An extra channel's editor near the bottom: an empty slot, the editor's least height.
    main->mixer->openFxEditor(24, 0, {screen.getX() + 10, screen.getY() + 880, 40, 17});
    ASSERT_NE(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->mixer->fxEditor->getY(), 900 - 62);

    // Escape closes the editor first, then the mixer.
    auto* editor = main->mixer->fxEditor.get();
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(main->mixer->fxEditor, nullptr);
    EXPECT_EQ(main->getIndexOfChildComponent(editor), -1);
    EXPECT_TRUE(main->mixerPanel->isVisible());
    EXPECT_TRUE(main->windowShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(main->mixerPanel->isVisible());
}

} // namespace
