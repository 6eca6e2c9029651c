// MIDI mapping wired into the real main window (the flow's own decisions are tested on a fake
// host in ui/mapping/tests): the bindings in "midi-map.json" are read once every target is
// registered, each knowing whether its target is a button, and the settings window's mapping
// tab lists them and hands MIDI MAP back to the main window. The window's own targets sit in
// their places of the fixed order, the selected channel mirroring strip 0 and following the
// window's selection; the pads press the real grid's cells; the overlay's Escape or a click on
// empty space disarms the bindings too and a press in map mode selects nobody; the pad window
// shows on the scenes panel and the pads are lit after the scene actions' marks; a controller
// is answered as soon as its event is queued.
#include "app/MidiMap.h"
#include "jorv/state/engine/PlayerState.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/MappingPage.h"
#include "ui/mapping/tests/MappingChecks.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using jorv::ui::MidiMap;

TEST(MainComponentMappingTest, TheMapFileIsReadAfterTheTargetsAndShownOnTheMappingTab)
{
    GuiTest env;
    TestRig rig;
    juce::AudioDeviceManager devices; // the mapping tab comes with the device tabs
    rig.deviceManager = &devices;
    rig.transport.prepare(48000.0);
    rig.engine.prepare(48000.0, 512);
    MidiMap saved;
    saved.bind({"", 1, MidiMap::CtrlType::Note, 36}, "t.hold");
    saved.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "m.volume");
    saved.bind({"", 1, MidiMap::CtrlType::Cc, 8}, "not.registered");
    saved.save();

    auto main = std::make_unique<MainComponent>(rig);
    main->stopTimer();
    const auto& bindings = rig.midiMap.bindings;
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_TRUE(bindings[0].isButton); // a toggle
    EXPECT_FALSE(bindings[1].isButton);
    EXPECT_FALSE(bindings[1].engaged); // pickup: the control catches the volume first
    EXPECT_TRUE(rig.midiMap.noteBound(0, 36));

    main->ensureSettings();
    auto* page = main->settingsWindow()->mappingPage;
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows.size(), 2u); // the unregistered target has no row
    ASSERT_TRUE(page->onMidiMap);
    ASSERT_TRUE(page->onPadGrid);
    ASSERT_TRUE(page->inMapMode);
    main->settingsWindow()->setVisible(true);
    page->onMidiMap(); // the settings window steps aside for the main window's map mode
    EXPECT_FALSE(main->settingsWindow()->isVisible());
}

class MainComponentMappingTargets : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::unique_ptr<MainComponent> main;
    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
    }
    void TearDown() override { main.reset(); }
    float volumeOf(int player) const { return rig.engine.players[static_cast<std::size_t>(player)]->volume.get(); }
    static MidiMap::Event cc(int number, int value) { return jorv::ui::test::ccEvent(number, value); }
    static MidiMap::Event note(int number, int velocity) { return jorv::ui::test::noteEvent(number, velocity); }
    std::vector<std::string> idsFrom(const std::string& prefix) const
    {
        return jorv::ui::test::idsWithPrefix(main->mapRegistry, prefix);
    }
};

TEST_F(MainComponentMappingTargets, RegisteredInTheirOrderWithTheSelectedChannelMirroringStripZero)
{
    const auto& all = main->mapRegistry.all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().id.rfind("t.", 0), 0u) << all.front().id; // the master bar first
    EXPECT_EQ(all.back().id, "mod.shift");
    const auto at = [this](const std::string& id) { return jorv::ui::test::indexOfTarget(main->mapRegistry, id); };
    EXPECT_LT(at("s7.vol"), at("sel.vol"));
    EXPECT_LT(at("sel.vol"), at("focus.1"));
    EXPECT_LT(at("win.edit"), at("p1.pan"));
    EXPECT_LT(at("m.volume"), at("g.pad.0.0"));
    EXPECT_LT(at("g.pad.7.7"), at("g.up"));
    EXPECT_LT(at("g.right"), at("t.hold"));

    const auto strip0 = idsFrom("s0.");
    const auto twins = idsFrom("sel.");
    std::vector<std::string> expected;
    for (const auto& id : strip0)
        expected.push_back("sel." + id.substr(3));
    // "sel.syn." targets of the synth pages follow the twins.
    std::vector<std::string> mirrored(twins.begin(), twins.begin() + static_cast<long>(expected.size()));
    EXPECT_EQ(mirrored, expected);
    jorv::ui::test::expectSelectedTwinsOfStripZero(main->mapRegistry);
    EXPECT_EQ(idsFrom("g.pad.").size(), 64u);
    EXPECT_EQ(main->mapRegistry.find("g.pad.7.7")->label, "PAD 8-8");
}

TEST_F(MainComponentMappingTargets, TheSelectedChannelIsTheWindowsSelection)
{
    auto& r = main->mapRegistry;
    main->setFocusSlot(3);
    r.apply("sel.vol", 0.7f);
    EXPECT_NEAR(volumeOf(3), 0.7f * 1.5f, 1e-5f); // through strip 3's own rule
    EXPECT_NEAR(r.find("sel.vol")->get(), 0.7f, 1e-5f);
    EXPECT_NE(volumeOf(0), volumeOf(3));
    r.apply("focus.6", 1.0f);
    EXPECT_EQ(main->focusSlot, 5);
    main->setFocusSlot(9);
    EXPECT_EQ(main->focusSlot, 7);
    main->setFocusSlot(-2);
    EXPECT_EQ(main->focusSlot, 0);
    EXPECT_TRUE(main->strips[0]->focused);
    EXPECT_FALSE(main->strips[7]->focused);

    r.apply("win.edit", 1.0f);
    EXPECT_TRUE(main->editOpen());
    r.apply("win.edit", 0.0f);
    EXPECT_FALSE(main->editOpen());

    // Under pickup a newly selected channel is caught again; under jump it moves at once.
    auto& map = rig.midiMap;
    map.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "sel.vol");
    map.bindings[0].engaged = true;
    main->setFocusSlot(1);
    EXPECT_FALSE(map.bindings[0].engaged);
    map.takeover = MidiMap::Takeover::Jump;
    main->setFocusSlot(2);
    EXPECT_TRUE(map.bindings[0].engaged);
}

TEST_F(MainComponentMappingTargets, PadsPressTheGridsCells)
{
    auto& r = main->mapRegistry;
    auto& grid = main->sceneGrid;
    ASSERT_FALSE(grid.cellAt(2, 1)->occupied);
    main->mapping->padOriginRow = 2;
    main->mapping->padOriginCol = 1;
    r.apply("g.pad.0.0", 1.0f); // empty: the current moment is captured into (2, 1)
    EXPECT_TRUE(grid.cellAt(2, 1)->occupied);
    r.apply("g.pad.0.0", 1.0f); // occupied: armed for the next bar
    EXPECT_EQ(main->scenes->marks.armedRow, 2);
    EXPECT_EQ(main->scenes->marks.armedCol, 1);
}

TEST_F(MainComponentMappingTargets, TheOverlayCancelsALearnInTheBindingsAndLeavingMapModeSaves)
{
    auto& map = rig.midiMap;
    auto& overlay = *main->mapOverlay;
    main->mapping->setMapMode(true);
    EXPECT_TRUE(overlay.mapMode);
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);

    main->mapping->armLearn("s0.vol");
    EXPECT_TRUE(overlay.keyPressed(escape));
    EXPECT_TRUE(overlay.mapMode);
    EXPECT_FALSE(map.learning); // the next move binds nothing
    EXPECT_FALSE(map.learnArmed.get());
    main->mapping->apply(cc(7, 64));
    EXPECT_TRUE(map.bindings.empty());

    EXPECT_FALSE(MidiMap::file().existsAsFile());
    main->mapping->armLearn("s0.vol");
    EXPECT_TRUE(overlay.keyPressed(escape)); // disarm
    EXPECT_TRUE(overlay.keyPressed(escape)); // leave
    EXPECT_FALSE(overlay.mapMode);
    EXPECT_TRUE(MidiMap::file().existsAsFile());

    // In map mode a press belongs to the overlay: it selects no player.
    main->mapping->setMapMode(true);
    main->pressWatcher(main->strips[3].get());
    EXPECT_EQ(main->focusSlot, 0);
    main->mapping->setMapMode(false);
    main->pressWatcher(main->strips[3].get());
    EXPECT_EQ(main->focusSlot, 3);

    // Leaving with a learn armed cancels it.
    main->mapping->setMapMode(true);
    main->mapping->armLearn("s1.vol");
    main->mapping->setMapMode(false);
    EXPECT_FALSE(map.learning);
}

TEST_F(MainComponentMappingTargets, ThePadWindowShowsOnTheScenesPanelAndPadsAreLitAfterItsMarks)
{
    auto& map = rig.midiMap;
    auto& panel = *main->scenesPanel;
    main->mapping->refreshPadWindow();
    EXPECT_EQ(panel.padRows, 0);
    main->mapping->armLearn("g.pad.0.0");
    main->mapping->apply(note(36, 100)); // mapping the first pad shows the window at once
    EXPECT_EQ(std::tuple(panel.padFirstRow, panel.padFirstCol, panel.padRows, panel.padCols), std::tuple(0, 0, 4, 4));
    map.clearTarget("g.pad.0.0");
    main->mapping->refreshPadWindow();
    EXPECT_EQ(std::tuple(panel.padFirstRow, panel.padFirstCol, panel.padRows, panel.padCols), std::tuple(0, 0, 0, 0));

    // A pad on a cell the scene actions armed blinks; the window's poll lights it.
    map.bind({"", 0, MidiMap::CtrlType::Note, 36}, "g.pad.0.0");
    main->mapRegistry.apply("g.pad.0.0", 1.0f); // captures (0, 0)
    main->slowPoll();
    EXPECT_EQ(main->mapping->padLit[0], 40);
    main->mapRegistry.apply("g.pad.0.0", 1.0f); // armed for the next bar
    main->mapping->refreshPadLights(0);
    EXPECT_EQ(main->mapping->padLit[0], 127);
    main->mapping->refreshPadLights(12);
    EXPECT_EQ(main->mapping->padLit[0], 0);
}

// A controller is answered as soon as the message loop runs, not at the interface timer's
// next tick (stopped here; at rest it comes only every 250 ms): the event its input thread
// queued is applied at once, and the timer runs fast while the controller goes on.
TEST_F(MainComponentMappingTargets, AControllerIsAnsweredAtOnceFromItsInputThreads)
{
    rig.midiMap.bind({"", 0, MidiMap::CtrlType::Note, 60}, "mod.shift");
    rig.midiMap.bindings.back().press = MidiMap::PressMode::Momentary;
    main->pace.slow = main->pace.rest = true;
    std::thread input([this] { rig.midiRouter.handleMessage(0, juce::MidiMessage::noteOn(1, 60, 0.8f)); });
    input.join();
    EXPECT_TRUE(GuiTest::pumpUntil([this] { return main->mapping->shiftHeld; }, 2000))
        << "the mapped press waited for the timer";
    EXPECT_FALSE(main->pace.slow || main->pace.rest);
    EXPECT_EQ(main->getTimerInterval(), jorv::ui::hub::intervalMs(main->pace));

    // Only one call for a burst, and none left over once the window is gone.
    int calls = 0;
    rig.midiRouter.onInput = [&calls] { ++calls; };
    std::thread burst([this] {
        for (int k = 0; k < 20; ++k)
            rig.midiRouter.handleMessage(0, juce::MidiMessage::noteOn(1, 60, 0.8f));
    });
    burst.join();
    EXPECT_TRUE(GuiTest::pumpUntil([&calls] { return calls > 0; }, 2000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_LE(calls, 2);
    main.reset();
    EXPECT_FALSE(rig.midiRouter.onInput) << "the window leaves no call behind";
}

} // namespace
