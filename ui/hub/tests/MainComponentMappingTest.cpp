// MIDI mapping on the real main window: the bindings in "midi-map.json" are read once every
// target is registered, each knowing whether its target is a button, and the settings
// window's mapping tab lists them and hands MIDI MAP back to the main window. The window's
// own targets (the selected channel mirroring strip 0, channel selection, the edit window,
// the pads over the scene grid, the arrows and shift) act as registered; controller events
// move controls, complete learns without moving anything and save them; the overlay's
// Escape or a click on empty space disarms the bindings too; the pad window follows the
// mapped pads, and the pads are lit after the cells under them.
#include "app/MidiMap.h"
#include "jorv/state/engine/PlayerState.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/MappingPage.h"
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
    static MidiMap::Event cc(int number, int value, int channel = 1)
    {
        MidiMap::Event e;
        e.device = 0;
        e.channel = channel;
        e.type = MidiMap::CtrlType::Cc;
        e.number = number;
        e.value = value;
        return e;
    }
    static MidiMap::Event note(int number, int velocity)
    {
        MidiMap::Event e = cc(number, velocity);
        e.type = MidiMap::CtrlType::Note;
        e.off = velocity == 0;
        return e;
    }
    std::vector<std::string> idsFrom(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& t : main->mapRegistry.all())
            if (t.id.rfind(prefix, 0) == 0)
                out.push_back(t.id);
        return out;
    }
};

TEST_F(MainComponentMappingTargets, RegisteredInTheirOrderWithTheSelectedChannelMirroringStripZero)
{
    const auto& all = main->mapRegistry.all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().id.rfind("t.", 0), 0u) << all.front().id; // the master bar first
    EXPECT_EQ(all.back().id, "mod.shift");
    auto at = [&](const std::string& id) {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].id == id)
                return static_cast<int>(i);
        return -1;
    };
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
    for (const auto& id : strip0) {
        const auto* own = main->mapRegistry.find(id);
        const auto* twin = main->mapRegistry.find("sel." + id.substr(3));
        ASSERT_NE(twin, nullptr) << id;
        EXPECT_EQ(twin->label, own->label);
        EXPECT_EQ(twin->kind, own->kind);
        EXPECT_EQ(twin->group, "SELECTED CHANNEL");
        EXPECT_EQ(twin->highlight, nullptr);
    }
    EXPECT_EQ(idsFrom("g.pad.").size(), 64u);
    EXPECT_EQ(main->mapRegistry.find("g.pad.7.7")->label, "PAD 8-8");
}

TEST_F(MainComponentMappingTargets, SelectedChannelTargetsActOnTheSelectedStrip)
{
    auto& r = main->mapRegistry;
    main->setFocusSlot(3);
    r.apply("sel.vol", 0.7f);
    EXPECT_NEAR(volumeOf(3), 0.7f * 1.5f, 1e-5f);
    EXPECT_NEAR(r.find("sel.vol")->get(), 0.7f, 1e-5f);
    EXPECT_NE(volumeOf(0), volumeOf(3));

    struct Case {
        const char* id;
        float value;
        int focus; // the selected position afterwards
    };
    const Case cases[] = {{"focus.1", 0.4f, 3}, {"focus.1", 1.0f, 0}, {"focus.6", 0.5f, 5}, {"focus.8", 0.49f, 5}};
    for (const auto& c : cases) {
        r.apply(c.id, c.value);
        EXPECT_EQ(main->focusSlot, c.focus) << c.id << " " << c.value;
        EXPECT_EQ(r.find("focus.1")->get(), c.focus == 0 ? 1.0f : 0.0f);
    }
    main->setFocusSlot(9);
    EXPECT_EQ(main->focusSlot, 7);
    main->setFocusSlot(-2);
    EXPECT_EQ(main->focusSlot, 0);
    EXPECT_TRUE(main->strips[0]->focused);
    EXPECT_FALSE(main->strips[7]->focused);

    r.apply("win.edit", 1.0f);
    EXPECT_TRUE(main->editOpen());
    r.apply("win.edit", 1.0f); // a repeat changes nothing
    EXPECT_TRUE(main->editOpen());
    EXPECT_EQ(r.find("win.edit")->get(), 1.0f);
    r.apply("win.edit", 0.0f);
    EXPECT_FALSE(main->editOpen());

    r.apply("mod.shift", 0.5f);
    EXPECT_TRUE(main->shiftHeld);
    r.apply("mod.shift", 0.3f);
    EXPECT_FALSE(main->shiftHeld);
}

TEST_F(MainComponentMappingTargets, PadsActThroughTheOriginAndArrowsKeepItOnTheGrid)
{
    auto& r = main->mapRegistry;
    auto& grid = main->sceneGrid;
    ASSERT_EQ(grid.rowCount(), 5);
    ASSERT_EQ(grid.colCount(), 5);
    // 4 x 4 pads over 5 x 5 cells: the origin moves within 0-1 both ways.
    r.apply("g.up", 1.0f);
    r.apply("g.left", 1.0f);
    EXPECT_EQ(std::pair(main->padOriginRow, main->padOriginCol), std::pair(0, 0));
    for (int i = 0; i < 3; ++i) {
        r.apply("g.down", 1.0f);
        r.apply("g.right", 1.0f);
    }
    EXPECT_EQ(std::pair(main->padOriginRow, main->padOriginCol), std::pair(1, 1));
    r.apply("g.down", 0.2f); // below 0.5 a press does nothing
    EXPECT_EQ(main->padOriginRow, 1);

    ASSERT_FALSE(grid.cellAt(2, 1)->occupied);
    main->padOriginRow = 2; // as a bigger pad grid would leave it
    main->padOriginCol = 1;
    r.apply("g.pad.0.0", 1.0f); // empty: the current moment is captured into (2, 1)
    EXPECT_TRUE(grid.cellAt(2, 1)->occupied);
    r.apply("g.pad.4.0", 1.0f); // row 6 is off the grid: nothing
    r.apply("g.pad.0.7", 1.0f); // column 8 is off the grid: nothing
    int occupied = 0;
    for (const auto& cell : grid.cells)
        occupied += cell.occupied ? 1 : 0;
    EXPECT_EQ(occupied, 1);
    r.apply("g.pad.0.0", 1.0f); // occupied: armed for the next bar
    EXPECT_EQ(main->scenes->marks.armedRow, 2);
    EXPECT_EQ(main->scenes->marks.armedCol, 1);
}

TEST_F(MainComponentMappingTargets, EventsLearnSaveAndThenMoveControls)
{
    auto& map = rig.midiMap;
    map.bind({"", 0, MidiMap::CtrlType::Note, 50}, "s2.cue");
    main->armMapLearn("s0.vol");
    EXPECT_TRUE(map.learnArmed.get());
    EXPECT_EQ(main->mapOverlay->armedId, "s0.vol");
    const float before = volumeOf(0);
    main->applyMapEvent(note(40, 0)); // a note-off completes no learn
    EXPECT_TRUE(map.learning);
    main->applyMapEvent(cc(7, 20));
    EXPECT_FALSE(map.learning);
    EXPECT_FALSE(map.learnArmed.get());
    EXPECT_TRUE(main->mapOverlay->armedId.empty());
    EXPECT_EQ(volumeOf(0), before); // the learning move moves nothing
    EXPECT_EQ(map.bindings.front().press, MidiMap::PressMode::Momentary); // a cue is held, not toggled

    MidiMap reread;
    reread.load();
    ASSERT_EQ(reread.bindings.size(), 2u);
    EXPECT_EQ(reread.bindings[1].target, "s0.vol");

    main->applyMapEvent(cc(7, 127));
    EXPECT_NEAR(volumeOf(0), 1.5f, 1e-4f);
    main->applyMapEvent(cc(7, 0));
    EXPECT_NEAR(volumeOf(0), 0.0f, 1e-4f);

    main->armMapLearn("mod.shift");
    main->applyMapEvent(note(60, 100));
    EXPECT_EQ(map.bindings.back().target, "mod.shift");
    EXPECT_EQ(map.bindings.back().press, MidiMap::PressMode::Momentary);
    EXPECT_FALSE(main->shiftHeld);
    main->applyMapEvent(note(60, 100));
    EXPECT_TRUE(main->shiftHeld); // held while the button is down
    main->applyMapEvent(note(60, 0));
    EXPECT_FALSE(main->shiftHeld);
}

TEST_F(MainComponentMappingTargets, ANewChannelIsPickedUpBeforeItMovesUnderPickup)
{
    auto& map = rig.midiMap;
    map.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "sel.vol");
    main->setFocusSlot(0);
    main->mapRegistry.apply("s0.vol", 0.2f);
    main->mapRegistry.apply("s1.vol", 0.8f);
    main->applyMapEvent(cc(7, 25)); // close to 0.2: caught
    const float strip0 = volumeOf(0);
    main->setFocusSlot(1);
    EXPECT_FALSE(map.bindings[0].engaged);
    main->applyMapEvent(cc(7, 30)); // far below strip 1's 0.8: nothing moves
    EXPECT_NEAR(volumeOf(1), 0.8f * 1.5f, 1e-4f);
    EXPECT_EQ(volumeOf(0), strip0);
    map.takeover = MidiMap::Takeover::Jump;
    main->setFocusSlot(2);
    EXPECT_TRUE(map.bindings[0].engaged);
    main->applyMapEvent(cc(7, 127));
    EXPECT_NEAR(volumeOf(2), 1.5f, 1e-4f);
}

TEST_F(MainComponentMappingTargets, TheOverlayCancelsALearnInTheBindingsAndLeavingMapModeSaves)
{
    auto& map = rig.midiMap;
    auto& overlay = *main->mapOverlay;
    main->setMapMode(true);
    EXPECT_TRUE(overlay.mapMode);
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);

    main->armMapLearn("s0.vol");
    EXPECT_TRUE(overlay.keyPressed(escape));
    EXPECT_TRUE(overlay.mapMode);
    EXPECT_FALSE(map.learning); // the next move binds nothing
    EXPECT_FALSE(map.learnArmed.get());
    main->applyMapEvent(cc(7, 64));
    EXPECT_TRUE(map.bindings.empty());

    EXPECT_FALSE(MidiMap::file().existsAsFile());
    main->armMapLearn("s0.vol");
    EXPECT_TRUE(overlay.keyPressed(escape)); // disarm
    EXPECT_TRUE(overlay.keyPressed(escape)); // leave
    EXPECT_FALSE(overlay.mapMode);
    EXPECT_TRUE(MidiMap::file().existsAsFile());

    // In map mode a press belongs to the overlay: it selects no player.
    main->setMapMode(true);
    main->pressWatcher(main->strips[3].get());
    EXPECT_EQ(main->focusSlot, 0);
    main->setMapMode(false);
    main->pressWatcher(main->strips[3].get());
    EXPECT_EQ(main->focusSlot, 3);

    // Leaving with a learn armed cancels it.
    main->setMapMode(true);
    main->armMapLearn("s1.vol");
    main->setMapMode(false);
    EXPECT_FALSE(map.learning);
}

TEST_F(MainComponentMappingTargets, ThePadWindowFollowsTheMappedPadsAndPadsAreLitAfterTheirCells)
{
    auto& map = rig.midiMap;
    auto& panel = *main->scenesPanel;
    main->refreshPadWindow();
    EXPECT_EQ(panel.padRows, 0);
    main->armMapLearn("g.pad.0.0");
    main->applyMapEvent(note(36, 100)); // mapping the first pad shows the window at once
    EXPECT_EQ(std::tuple(panel.padFirstRow, panel.padFirstCol, panel.padRows, panel.padCols), std::tuple(0, 0, 4, 4));

    // A 6 x 3 grid keeps the origin within rows 0-2 and column 0.
    main->sceneGrid = jorv::SceneGrid({"a", "b", "c", "d", "e", "f"}, {"1", "2", "3"});
    main->padOriginRow = 5;
    main->padOriginCol = 2;
    main->refreshPadWindow();
    EXPECT_EQ(std::tuple(panel.padFirstRow, panel.padFirstCol), std::tuple(2, 0));

    map.clearTarget("g.pad.0.0");
    main->refreshPadWindow();
    EXPECT_EQ(std::tuple(panel.padFirstRow, panel.padFirstCol, panel.padRows, panel.padCols), std::tuple(0, 0, 0, 0));

    // Lights: pads bound by note, on their cells under the origin.
    main->padOriginRow = 0;
    main->padOriginCol = 0;
    map.bind({"", 0, MidiMap::CtrlType::Note, 36}, "g.pad.0.0");
    map.bind({"", 2, MidiMap::CtrlType::Note, 37}, "g.pad.0.1");
    map.bind({"", 2, MidiMap::CtrlType::Note, 38}, "g.pad.3");
    map.bind({"", 2, MidiMap::CtrlType::Cc, 39}, "g.pad.1.1"); // not a note: no light
    main->mapRegistry.apply("g.pad.0.1", 1.0f); // captures (0, 1)
    main->mapRegistry.apply("g.pad.1.1", 1.0f); // captures (1, 1)
    main->refreshPadLights();
    EXPECT_EQ(main->padLit[0], 0);
    EXPECT_EQ(main->padLit[1], 40);
    EXPECT_EQ(main->padLit[9], 0);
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
    EXPECT_TRUE(GuiTest::pumpUntil([this] { return main->shiftHeld; }, 2000))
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
