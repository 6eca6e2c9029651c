// The mixer's flow on a fake host: each player is described to the mixer by what it plays
// (an instrument word with its mono or poly kind, a synth preset that is edited once a
// parameter moves, a kit that never is without a name and is edited once it plays otherwise
// than the stored kit of its name, an empty player named after its live input); the mixer
// opens once, logs its layout and re-reads its records every sixth poll; a strip's selection,
// instrument and sample steps bring the player's bank on screen first; the insert editor
// opens on its slot, closes on a second press, moves to another slot and closes on its own
// request a turn later; live-input channels are added, removed and saved, an emptied player
// drops its input on the next poll, the add column says why it is grey and a gain edit is
// saved a little later, a LIVE switch at once.
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/mixer/tests/MixerFlowRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui::test {
namespace {

TEST_F(MixerFlowTest, EachPlayerIsDescribedByWhatItPlays)
{
    auto& book = m().book;
    auto empty = flow().channel(0);
    EXPECT_FALSE(empty.used);
    EXPECT_FALSE(empty.live);

    loadSample(1);
    book.instrument[1] = 12;
    auto keys = flow().channel(1);
    EXPECT_TRUE(keys.used);
    EXPECT_EQ(keys.word, juce::String(juce::CharPointer_UTF8("KEYS/PIANO \xe2\x80\x93 MONO")));
    EXPECT_EQ(keys.subword, "KEYS/PIANO");
    EXPECT_EQ(keys.caption, "tone");
    EXPECT_EQ(keys.sample, book.samples[1]);
    book.instrument[1] = 13;
    book.instrumentName[1] = "pads";
    EXPECT_EQ(flow().channel(1).word, juce::String(juce::CharPointer_UTF8("PADS \xe2\x80\x93 POLY")));
    book.instrument[1] = -1;
    book.family[1] = 4;
    EXPECT_EQ(flow().channel(1).word, "BASS");
    book.family[1] = 42; // clamped into the eight families
    EXPECT_EQ(flow().channel(1).word, "OTHERS");

    // A slice player brings its slices; other modes none.
    player(1).mode.set(2);
    book.mirrors[1].slicePoints = {0.25f, 0.75f};
    EXPECT_EQ(flow().channel(1).slices, (std::vector<float> {0.25f, 0.75f}));
    EXPECT_EQ(flow().channel(1).mode, 2);

    // A synth named after a stored preset: edited once its sound moves away from it.
    const auto& factory = synth::factoryPresets().front();
    m().host.presets[std::string(factory.name)] = synth::parsePatch(factory.text);
    synth::applyPatch(player(2), synth::parsePatch(factory.text), true, true);
    player(2).mode.set(3);
    auto synth = flow().channel(2);
    EXPECT_TRUE(synth.used);
    EXPECT_TRUE(synth.preset);
    EXPECT_FALSE(synth.edited);
    EXPECT_EQ(synth.word, juce::String(std::string(factory.name)).toUpperCase());
    EXPECT_EQ(synth.caption, synth.word);
    player(2).synth.drive(synth::FltCutoff, 311.0f);
    EXPECT_TRUE(flow().channel(2).edited);

    // A kit: "NEW KIT" without a name, never edited then; without pads and sample, no strip.
    player(3).mode.set(4);
    EXPECT_FALSE(flow().channel(3).used);
    book.kits[3].paths[0] = "/kits/kick.wav";
    auto kit = flow().channel(3);
    EXPECT_TRUE(kit.used);
    EXPECT_EQ(kit.word, "NEW KIT");
    EXPECT_TRUE(kit.preset);
    EXPECT_FALSE(kit.edited);
    EXPECT_EQ(kit.mode, 4);

    // An empty player with its input on is a live channel named after the input.
    book.kits[3] = {};
    inputs().setDeviceInputCount(4);
    inputs().links[3].follows = false;
    inputs().links[3].source = {0, false};
    inputs().reroute();
    inputs().live[3].set(true);
    auto live = flow().channel(3);
    EXPECT_FALSE(live.used);
    EXPECT_TRUE(live.live);
    EXPECT_EQ(live.word, "IN 1");
    inputs().links[3].source = {-1, false};
    inputs().reroute();
    EXPECT_EQ(flow().channel(3).word, "INPUT");

    // Extra channels by their row; ids past the channels are empty.
    inputs().channel[30] = true;
    auto extra = flow().channel(30);
    EXPECT_TRUE(extra.live);
    EXPECT_FALSE(extra.used);
    EXPECT_EQ(extra.word, "EXTRA 7");
    EXPECT_EQ(flow().channel(56).word, "");
    EXPECT_EQ(flow().channel(-1).word, "");

    // A plug-in has no live inputs.
    m().rig.plugin = true;
    EXPECT_FALSE(flow().channel(3).live);
}

// A named kit is edited once it plays otherwise than the stored kit of its name: a pad's path,
// level or drive, the key source, or the duck of a pad whose duck the user sets (pads 1 and
// 2); the ducks of the other pads are fixed and never count.
TEST_F(MixerFlowTest, ANamedKitIsEditedOnceItPlaysOtherwiseThanTheStoredOne)
{
    SessionData::Player::Kit stored;
    stored.name = "808";
    stored.paths[0] = "/kits/kick.wav";
    stored.paths[1] = "/kits/snare.wav";
    m().book.kits[5] = stored;
    player(5).mode.set(4);
    EXPECT_FALSE(flow().channel(5).edited) << "no stored kit of that name";
    m().host.kits["808"] = stored;

    using Kit = SessionData::Player::Kit;
    struct Case {
        const char* what;
        void (*change)(Kit&);
        bool edited;
    };
    const Case cases[] = {
        {"as stored", [](Kit&) {}, false},
        {"a level", [](Kit& k) { k.volumes[1] = 0.5f; }, true},
        {"a level within half a thousandth", [](Kit& k) { k.volumes[1] = 1.0004f; }, false},
        {"a drive", [](Kit& k) { k.drives[0] = 0.3f; }, true},
        {"a pad's sample", [](Kit& k) { k.paths[2] = "/kits/clap.wav"; }, true},
        {"the key source", [](Kit& k) { k.keySource = 1; }, true},
        {"the snare's duck", [](Kit& k) { k.ducks[1] = true; }, true},
        {"a fixed duck", [](Kit& k) { k.ducks[4] = true; }, false},
    };
    for (const auto& c : cases) {
        Kit live = stored;
        c.change(live);
        m().host.liveKits[5] = live;
        const auto channel = flow().channel(5);
        EXPECT_EQ(channel.word, "808") << c.what;
        EXPECT_EQ(channel.edited, c.edited) << c.what;
    }
}

TEST_F(MixerFlowTest, TheMixerOpensOnceAndFollowsItsPlayers)
{
    loadSample(0);
    loadSample(9);
    auto& panel = m().panel;
    auto& host = m().host;
    flow().open();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(flow().isOpen());
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(panel.order, (std::vector<int> {0, 9}));
    EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("mixer: open \xc2\xb7 mixer 1420x560"))));
    EXPECT_TRUE(log().contains(" | players 1 10"));
    flow().open(); // open already: nothing more
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(log().indexOf("mixer: open"), log().lastIndexOf("mixer: open"));

    // The poll mirrors the strips and re-reads the records every sixth time.
    player(0).mute.set(true);
    flow().poll();
    EXPECT_TRUE(panel.stripOf(0)->mutePill.on);
    loadSample(4);
    for (int k = 0; k < 4; ++k)
        flow().poll();
    EXPECT_EQ(panel.order, (std::vector<int> {0, 9}));
    flow().poll();
    EXPECT_EQ(panel.order, (std::vector<int> {0, 4, 9}));

    // Selecting a player of another bank brings the bank on screen; the mixer stays.
    panel.onSelectPlayer(9);
    EXPECT_EQ(host.banksShown, std::vector<int> {1});
    EXPECT_EQ(host.selected, 1);
    EXPECT_TRUE(panel.isVisible());
    panel.onSelectPlayer(12); // its bank shows already
    EXPECT_EQ(host.banksShown, std::vector<int> {1});
    EXPECT_EQ(host.selected, 4);
    panel.onGoToPlayer(0); // going to a player closes it
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(host.shut, 1);
    EXPECT_EQ(host.banksShown, (std::vector<int> {1, 0}));
    EXPECT_EQ(host.selected, 0);
    EXPECT_TRUE(log().contains("mixer: shut"));
    flow().close(); // shut already: nothing more
    EXPECT_EQ(host.shut, 1);
    flow().toggle();
    EXPECT_TRUE(panel.isVisible());
    flow().toggle();
    EXPECT_FALSE(panel.isVisible());
}

// A mixer strip's instrument list and sample steps act on the player's strip, once its bank
// is on screen: a bank that does not come on screen gets nothing.
TEST_F(MixerFlowTest, AStripReachesItsPlayerOnceItsBankShows)
{
    auto& panel = m().panel;
    auto& host = m().host;
    InstrumentButton button(juce::Colours::white);
    panel.onInstrument(10, button);
    ASSERT_EQ(host.lists.size(), 1u);
    EXPECT_EQ(host.lists[0], (std::pair<int, InstrumentButton*> {2, &button}));
    panel.onStepSample(17, -1);
    EXPECT_EQ(host.sampleSteps, (std::vector<std::pair<int, int>> {{1, -1}}));
    EXPECT_EQ(host.banksShown, (std::vector<int> {1, 2}));

    host.banksTake = false;
    panel.onInstrument(3, button);
    panel.onStepSample(4, 1);
    EXPECT_EQ(host.lists.size(), 1u);
    EXPECT_EQ(host.sampleSteps.size(), 1u);
    EXPECT_EQ(host.selected, 4) << "the strip is selected all the same";
    panel.onInstrument(24, button); // an extra channel has no strip
    panel.onStepSample(-1, 1);
    EXPECT_EQ(host.lists.size(), 1u);
    EXPECT_EQ(host.sampleSteps.size(), 1u);
}

TEST_F(MixerFlowTest, TheInsertEditorOpensOnItsSlotAndClosesOnASecondPress)
{
    loadSample(2);
    flow().open();
    auto& host = m().host;
    player(2).rack.setKind(1, jorv::fx::Effect::comp);
    const juce::Rectangle<int> slot {100, 10, 90, 17};
    flow().openFxEditor(2, 1, slot);
    ASSERT_NE(flow().fxEditor, nullptr);
    ASSERT_EQ(host.placed.size(), 1u);
    EXPECT_EQ(host.placed[0], (std::pair<FxEditor*, juce::Rectangle<int>> {flow().fxEditor.get(), slot}));
    EXPECT_TRUE(log().contains("fx: editor 3.2 COMP"));
    EXPECT_EQ(m().panel.openInsert(), (std::pair<int, int> {2, 1}));

    // Another slot moves it; the same slot again closes it.
    flow().openFxEditor(2, 4, {1380, 300, 40, 17});
    ASSERT_NE(flow().fxEditor, nullptr);
    EXPECT_EQ(flow().fxEditor->rackPosition(), 4);
    EXPECT_EQ(host.removed, 1);
    EXPECT_EQ(host.placed.size(), 2u);
    flow().openFxEditor(2, 4, {1380, 300, 40, 17});
    EXPECT_EQ(flow().fxEditor, nullptr);
    EXPECT_EQ(host.removed, 2);
    EXPECT_EQ(host.placed.size(), 2u);

    // An extra channel's editor; its close request is carried out on a later turn.
    flow().openFxEditor(24, 0, {10, 880, 40, 17});
    ASSERT_NE(flow().fxEditor, nullptr);
    EXPECT_TRUE(log().contains("fx: editor E1.1 "));
    flow().fxEditor->onClose();
    EXPECT_NE(flow().fxEditor, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return flow().fxEditor == nullptr; }));
    EXPECT_EQ(host.removed, 3);
    EXPECT_EQ(m().panel.openInsert(), (std::pair<int, int> {-1, -1}));
}

TEST_F(MixerFlowTest, LiveInputChannelsAreAddedRemovedAndSaved)
{
    const auto saved = InputMatrix::file();
    auto& panel = m().panel;
    flow().open();
    // No device inputs: the add column is grey and says why.
    flow().pollInputs();
    EXPECT_FALSE(panel.addColumn.available);
    EXPECT_EQ(panel.addColumn.getTooltip(),
        juce::String(juce::CharPointer_UTF8("no audio inputs \xe2\x80\x94 Settings \xe2\x80\xba AUDIO")));
    EXPECT_EQ(flow().addInputChannel(), -1);

    m().rig.inputs = 4;
    inputs().setDeviceInputCount(4);
    flow().pollInputs();
    EXPECT_TRUE(panel.addColumn.available);
    panel.addColumn.onAdd(); // the "+" column
    EXPECT_TRUE(inputs().channel[24]);
    EXPECT_TRUE(log().contains("mixer: + added EXTRA 1 on IN 1"));
    EXPECT_EQ(panel.order, std::vector<int> {24});
    EXPECT_TRUE(saved.existsAsFile());
    EXPECT_EQ(flow().addInputChannel(), 25);
    EXPECT_TRUE(log().contains("mixer: + added EXTRA 2 on IN 2"));

    // The input menu of a strip and a pick from it.
    int selected = -1;
    const auto items = flow().inputItems(25, selected);
    EXPECT_EQ(items.size(), 9);
    EXPECT_EQ(selected, 3);
    flow().pickInput(25, 8); // IN 3+4
    EXPECT_EQ(inputs().resolved[25].get(), 5);

    // The warning over the mixer names the first clipping input.
    inputs().clipping[25].set(true);
    flow().pollInputs();
    EXPECT_TRUE(panel.inputHint.startsWith("IN 3+4 is clipping at the interface"));

    flow().removeInputChannel(24);
    EXPECT_FALSE(inputs().channel[24]);
    EXPECT_TRUE(log().contains("mixer: removed EXTRA 1"));
    EXPECT_EQ(panel.order, std::vector<int> {25});

    // A player that still plays keeps its input; once emptied, the next poll drops it.
    loadSample(2);
    inputs().setChannel(2, true);
    flow().pollInputs();
    flow().removeInputChannel(2);
    EXPECT_TRUE(inputs().channel[2]);
    m().book.samples[2].reset();
    flow().pollInputs();
    EXPECT_FALSE(inputs().channel[2]);
    EXPECT_TRUE(log().contains("mixer: player 3 emptied, no longer a channel"));

    // A gain edit is saved a little later, a LIVE switch at once.
    const auto before = saved.getLastModificationTime();
    panel.onInputEdited(25, false);
    EXPECT_NE(flow().inputSaveDue, 0u);
    flow().inputSaveDue = juce::Time::getMillisecondCounter() - 1; // the deadline has passed
    saved.setLastModificationTime(before - juce::RelativeTime::seconds(10));
    flow().pollInputs();
    EXPECT_EQ(flow().inputSaveDue, 0u);
    EXPECT_GT(saved.getLastModificationTime(), before - juce::RelativeTime::seconds(5));
    saved.setLastModificationTime(before - juce::RelativeTime::seconds(10));
    panel.onInputEdited(25, true);
    EXPECT_EQ(flow().inputSaveDue, 0u);
    EXPECT_GT(saved.getLastModificationTime(), before - juce::RelativeTime::seconds(5));
}

// In a plug-in the host owns the inputs: the panel gets no input rows and nothing adds,
// removes, routes or saves an input channel.
TEST_F(MixerFlowTest, APlugInHasNoLiveInputChannels)
{
    m().rig.plugin = true;
    MixerPanel panel(m().rig.engine);
    MixerFlow plugged(m().rig, m().book, panel, m().host);
    EXPECT_FALSE(panel.onAddInput);
    EXPECT_FALSE(panel.onRemoveInput);
    EXPECT_FALSE(panel.inputItems);
    m().rig.inputs = 4;
    inputs().setDeviceInputCount(4);
    EXPECT_EQ(plugged.addInputChannel(), -1);
    inputs().setChannel(2, true);
    plugged.removeInputChannel(2);
    EXPECT_TRUE(inputs().channel[2]);
    EXPECT_FALSE(InputMatrix::file().existsAsFile());
}

} // namespace
} // namespace jorv::ui::test
