// MIDI mapping on a fake host: the targets are registered in their fixed order with the
// window's own in their places and the selected channel mirroring strip 0; the selected
// channel, the channel selection, the edit window, shift and every player's pan, mute and
// solo act as registered; the pads act on the cells under the origin and the arrows keep it
// on the grid; controller events complete learns without moving anything and save them, then
// move controls; a newly selected channel is picked up before it moves under pickup; map mode
// saves on leaving and cancels an armed learn; the pad window follows the mapped pads and the
// pads are lit after the cells under them; the start-up hooks' MIDI takes a controller's road
// once the master take records and is logged when it is played.
#include "ui/mapping/tests/MappingRig.h"

#include "automation/hooks/LastHooks.h"
#include "jorv/state/engine/PlayerState.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace jorv::ui::test {
namespace {

TEST_F(MappingFlowTest, TargetsAreRegisteredInTheirOrder)
{
    const auto& all = registry().all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().id, "t.bar"); // the master bar first
    EXPECT_EQ(all.back().id, "mod.shift");
    const auto at = [this](const std::string& id) { return indexOfTarget(registry(), id); };
    const char* order[] = {"s7.cue", "sel.vol", "focus.1", "focus.8", "win.edit", "p1.pan", "p24.solo", "m.volume",
        "g.pad.0.0", "g.pad.7.7", "g.up", "g.right", "t.hold", "mod.shift"};
    for (std::size_t k = 1; k < std::size(order); ++k) {
        EXPECT_GE(at(order[k - 1]), 0) << order[k - 1];
        EXPECT_LT(at(order[k - 1]), at(order[k])) << order[k - 1] << " before " << order[k];
    }
    EXPECT_EQ(at("g.pad.7.7") + 1, at("g.up"));
    EXPECT_EQ(at("t.hold") + 1, at("mod.shift"));

    EXPECT_EQ(idsFrom("sel."), (std::vector<std::string> {"sel.vol", "sel.cue"}));
    expectSelectedTwinsOfStripZero(registry());
    EXPECT_EQ(idsFrom("g.pad.").size(), 64u);
    EXPECT_EQ(registry().find("g.pad.7.7")->label, "PAD 8-8");
    EXPECT_EQ(registry().find("g.pad.2.5")->group, "SCENES GRID");

    // The map is read once the targets are there: a binding knows whether it is a button.
    MidiMap saved;
    saved.bind({"", 1, MidiMap::CtrlType::Note, 36}, "s3.cue");
    saved.bind({"", 1, MidiMap::CtrlType::Cc, 7}, "m.volume");
    saved.save();
    flow().readMap();
    ASSERT_EQ(map().bindings.size(), 2u);
    EXPECT_TRUE(map().bindings[0].isButton);
    EXPECT_FALSE(map().bindings[1].isButton);
    EXPECT_TRUE(map().noteBound(0, 36));
}

TEST_F(MappingFlowTest, PlayersPanMuteAndSoloAreMapped)
{
    auto& players = m().rig.engine.players;
    const auto* solo = registry().find("p24.solo");
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(solo->label, "PLAYER 24 SOLO");
    EXPECT_EQ(solo->group, "MIXER");
    EXPECT_EQ(solo->kind, static_cast<int>(TargetKind::toggle));
    EXPECT_EQ(solo->highlight, nullptr);
    solo->set(0.5f);
    EXPECT_TRUE(players[23]->solo.get());
    EXPECT_EQ(solo->get(), 1.0f);
    solo->set(0.49f);
    EXPECT_FALSE(players[23]->solo.get());
    const auto* pan = registry().find("p1.pan");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->kind, static_cast<int>(TargetKind::value));
    pan->set(0.25f);
    EXPECT_FLOAT_EQ(players[0]->pan.get(), -0.5f);
    EXPECT_FLOAT_EQ(pan->get(), 0.25f);
    const auto* mute = registry().find("p12.mute");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->label, "PLAYER 12 MUTE");
    mute->set(1.0f);
    EXPECT_TRUE(players[11]->mute.get());
    EXPECT_EQ(registry().find("p25.pan"), nullptr);
}

TEST_F(MappingFlowTest, SelectedChannelTargetsActOnTheSelectedStrip)
{
    auto& r = registry();
    host().selectPlayer(3);
    r.apply("sel.vol", 0.7f);
    EXPECT_FLOAT_EQ(host().volume[3], 0.7f);
    EXPECT_FLOAT_EQ(r.find("sel.vol")->get(), 0.7f);
    EXPECT_EQ(host().volume[0], 0.0f);

    struct Case {
        const char* id;
        float value;
        int focus; // the selected position afterwards
    };
    const Case cases[] = {{"focus.1", 0.4f, 3}, {"focus.1", 1.0f, 0}, {"focus.6", 0.5f, 5}, {"focus.8", 0.49f, 5}};
    for (const auto& c : cases) {
        r.apply(c.id, c.value);
        EXPECT_EQ(host().selected, c.focus) << c.id << " " << c.value;
        EXPECT_EQ(r.find("focus.1")->get(), c.focus == 0 ? 1.0f : 0.0f);
    }

    r.apply("win.edit", 1.0f);
    EXPECT_TRUE(host().edit);
    r.apply("win.edit", 1.0f); // a repeat changes nothing
    EXPECT_EQ(host().editToggles, 1);
    EXPECT_EQ(r.find("win.edit")->get(), 1.0f);
    r.apply("win.edit", 0.0f);
    EXPECT_FALSE(host().edit);

    r.apply("mod.shift", 0.5f);
    EXPECT_TRUE(flow().shiftHeld);
    r.apply("mod.shift", 0.3f);
    EXPECT_FALSE(flow().shiftHeld);
}

TEST_F(MappingFlowTest, PadsActThroughTheOriginAndArrowsKeepItOnTheGrid)
{
    auto& r = registry();
    auto& grid = m().grid;
    ASSERT_EQ(grid.rowCount(), 5);
    ASSERT_EQ(grid.colCount(), 5);
    // 4 x 4 pads over 5 x 5 cells: the origin moves within 0-1 both ways.
    r.apply("g.up", 1.0f);
    r.apply("g.left", 1.0f);
    EXPECT_EQ(std::pair(flow().padOriginRow, flow().padOriginCol), std::pair(0, 0));
    for (int i = 0; i < 3; ++i) {
        r.apply("g.down", 1.0f);
        r.apply("g.right", 1.0f);
    }
    EXPECT_EQ(std::pair(flow().padOriginRow, flow().padOriginCol), std::pair(1, 1));
    r.apply("g.down", 0.2f); // below 0.5 a press does nothing
    EXPECT_EQ(flow().padOriginRow, 1);

    flow().padOriginRow = 2; // as a bigger pad grid would leave it
    flow().padOriginCol = 1;
    r.apply("g.pad.0.0", 1.0f); // empty: the current moment is captured into (2, 1)
    EXPECT_EQ(host().captured, (std::vector<std::pair<int, int>> {{2, 1}}));
    r.apply("g.pad.4.0", 1.0f); // row 6 is off the grid: nothing
    r.apply("g.pad.0.7", 1.0f); // column 8 is off the grid: nothing
    EXPECT_EQ(host().captured.size(), 1u);
    EXPECT_TRUE(host().armed.empty());
    r.apply("g.pad.0.0", 1.0f); // occupied: armed for the next bar
    r.apply("mod.shift", 1.0f);
    r.apply("g.pad.0.0", 1.0f); // with shift: its players only
    using Arm = std::tuple<int, int, SceneScope>;
    EXPECT_EQ(host().armed, (std::vector<Arm> {{2, 1, SceneScope::Whole}, {2, 1, SceneScope::Players}}));
}

TEST_F(MappingFlowTest, EventsLearnSaveAndThenMoveControls)
{
    map().bind({"", 0, MidiMap::CtrlType::Note, 50}, "s2.cue");
    flow().armLearn("s0.vol");
    EXPECT_TRUE(map().learnArmed.get());
    EXPECT_EQ(host().mapOverlay.armedId, "s0.vol");
    EXPECT_TRUE(log().contains("midi map: learn s0.vol"));
    flow().apply(note(40, 0)); // a note-off completes no learn
    EXPECT_TRUE(map().learning);
    flow().apply(cc(7, 20));
    EXPECT_FALSE(map().learning);
    EXPECT_FALSE(map().learnArmed.get());
    EXPECT_TRUE(host().mapOverlay.armedId.empty());
    EXPECT_EQ(host().volume[0], 0.0f); // the learning move moves nothing
    EXPECT_EQ(map().bindings.front().press, MidiMap::PressMode::Momentary); // a cue is held, not toggled
    EXPECT_TRUE(log().contains("midi map: learned s0.vol from "));

    MidiMap reread;
    reread.load();
    ASSERT_EQ(reread.bindings.size(), 2u);
    EXPECT_EQ(reread.bindings[1].target, "s0.vol");

    flow().apply(cc(7, 127));
    EXPECT_NEAR(host().volume[0], 1.0f, 1e-4f);
    flow().apply(cc(7, 0));
    EXPECT_NEAR(host().volume[0], 0.0f, 1e-4f);

    flow().armLearn("mod.shift");
    flow().apply(note(60, 100));
    EXPECT_EQ(map().bindings.back().target, "mod.shift");
    EXPECT_EQ(map().bindings.back().press, MidiMap::PressMode::Momentary);
    EXPECT_FALSE(flow().shiftHeld);
    flow().apply(note(60, 100));
    EXPECT_TRUE(flow().shiftHeld); // held while the button is down
    flow().apply(note(60, 0));
    EXPECT_FALSE(flow().shiftHeld);

    flow().armLearn(""); // nothing to learn
    EXPECT_FALSE(map().learnArmed.get());
}

TEST_F(MappingFlowTest, ANewChannelIsPickedUpBeforeItMovesUnderPickup)
{
    map().bind({"", 1, MidiMap::CtrlType::Cc, 7}, "sel.vol");
    host().selectPlayer(0);
    registry().apply("s0.vol", 0.2f);
    registry().apply("s1.vol", 0.8f);
    flow().apply(cc(7, 25)); // close to 0.2: caught
    const float strip0 = host().volume[0];
    EXPECT_NEAR(strip0, 25.0f / 127.0f, 1e-4f);
    host().selectPlayer(1);
    EXPECT_FALSE(map().bindings[0].engaged);
    flow().apply(cc(7, 30)); // far below strip 1's 0.8: nothing moves
    EXPECT_FLOAT_EQ(host().volume[1], 0.8f);
    EXPECT_EQ(host().volume[0], strip0);
    map().takeover = MidiMap::Takeover::Jump;
    host().selectPlayer(2);
    EXPECT_TRUE(map().bindings[0].engaged);
    flow().apply(cc(7, 127));
    EXPECT_NEAR(host().volume[2], 1.0f, 1e-4f);
}

TEST_F(MappingFlowTest, LeavingMapModeSavesAndCancelsALearn)
{
    auto& overlay = host().mapOverlay;
    flow().setMapMode(true);
    EXPECT_TRUE(overlay.mapMode);
    EXPECT_TRUE(log().contains("midi map: map mode on"));

    flow().armLearn("s0.vol");
    flow().cancelLearn(); // the overlay's Escape or a click on empty space
    EXPECT_FALSE(map().learning); // the next move binds nothing
    EXPECT_FALSE(map().learnArmed.get());
    flow().apply(cc(7, 64));
    EXPECT_TRUE(map().bindings.empty());

    EXPECT_FALSE(MidiMap::file().existsAsFile());
    flow().armLearn("s1.vol");
    flow().setMapMode(false);
    EXPECT_FALSE(overlay.mapMode);
    EXPECT_FALSE(map().learning);
    EXPECT_TRUE(MidiMap::file().existsAsFile());
    EXPECT_EQ(host().windowFocused, 1);
    EXPECT_TRUE(log().contains("midi map: map mode off"));

    // UNMAP: the target's bindings go, saved at once.
    map().bind({"", 1, MidiMap::CtrlType::Cc, 9}, "m.volume");
    flow().unmap("m.volume");
    EXPECT_TRUE(map().bindings.empty());
    MidiMap reread;
    reread.load();
    EXPECT_TRUE(reread.bindings.empty());
    EXPECT_TRUE(log().contains("midi map: unmapped m.volume"));
}

TEST_F(MappingFlowTest, ThePadWindowFollowsTheMappedPadsAndPadsAreLitAfterTheirCells)
{
    auto& window = host().padWindow;
    flow().refreshPadWindow();
    EXPECT_EQ(window, std::tuple(0, 0, 0, 0));
    flow().armLearn("g.pad.0.0");
    flow().apply(note(36, 100)); // mapping the first pad shows the window at once
    EXPECT_EQ(window, std::tuple(0, 0, 4, 4));

    // A 6 x 3 grid keeps the origin within rows 0-2 and column 0.
    m().grid = SceneGrid({"a", "b", "c", "d", "e", "f"}, {"1", "2", "3"});
    flow().padOriginRow = 5;
    flow().padOriginCol = 2;
    flow().refreshPadWindow();
    EXPECT_EQ(window, std::tuple(2, 0, 4, 4));
    EXPECT_EQ(std::pair(flow().padOriginRow, flow().padOriginCol), std::pair(2, 0));

    map().clearTarget("g.pad.0.0");
    flow().refreshPadWindow();
    EXPECT_EQ(window, std::tuple(0, 0, 0, 0));

    // Lights: pads bound by note, on their cells under the origin.
    flow().padOriginRow = 0;
    flow().padOriginCol = 0;
    map().bind({"", 0, MidiMap::CtrlType::Note, 36}, "g.pad.0.0");
    map().bind({"", 2, MidiMap::CtrlType::Note, 37}, "g.pad.0.1");
    map().bind({"", 2, MidiMap::CtrlType::Note, 38}, "g.pad.3");
    map().bind({"", 2, MidiMap::CtrlType::Cc, 39}, "g.pad.1.1"); // not a note: no light
    registry().apply("g.pad.0.1", 1.0f); // captures (0, 1)
    registry().apply("g.pad.1.1", 1.0f); // captures (1, 1)
    flow().refreshPadLights(0);
    EXPECT_EQ(flow().padLit[0], 0);
    EXPECT_EQ(flow().padLit[1], 40);
    EXPECT_EQ(flow().padLit[9], 0);

    // The cell waiting for its bar blinks by the polls; the one that landed is lit full.
    host().marks = {0, 1, 0, 0};
    flow().refreshPadLights(0);
    EXPECT_EQ(flow().padLit[1], 127);
    EXPECT_EQ(flow().padLit[0], 127);
    flow().refreshPadLights(12);
    EXPECT_EQ(flow().padLit[1], 0);
    host().marks = {-1, -1, 0, 1};
    flow().refreshPadLights(12);
    EXPECT_EQ(flow().padLit[1], 127);
    EXPECT_EQ(flow().padLit[0], 0);
}

// JORV_MAP_MIDI's items go into the router's input as from a controller, up to each pause and
// then the rest; they wait for the master take while one is asked for.
TEST_F(MappingFlowTest, TheHooksMidiTakesAControllersRoad)
{
    map().bind({"", 0, MidiMap::CtrlType::Note, 36}, "s1.cue");
    m().rig.midiRouter.onInput = [this] {
        MidiMap::Event event;
        while (m().rig.midiRouter.popMapEvent(event))
            flow().apply(event);
    };
    const auto items
        = std::make_shared<const std::vector<hooks::MapMidiItem>>(hooks::parseMapMidi("note36=100,wait=80,note36=0"));

    flow().playHookMidi(items, 3); // no take records: it waits for it, three looks at most
    jorv::test::pumpFor(20);
    EXPECT_FALSE(host().cue[1]);
    ASSERT_TRUE(pumpUntil([] { return log().contains("midi map: hook played"); }, 10000));
    EXPECT_TRUE(host().cue[1]);
    EXPECT_TRUE(log().contains("midi map: hook played, s1.cue 1.000"));

    m().rig.recording = true; // the take records: played at once, up to the pause
    flow().playHookMidi(items, 3);
    ASSERT_TRUE(pumpUntil([this] { return !host().cue[1]; }, 10000));
    m().rig.midiRouter.onInput = nullptr;
}

} // namespace
} // namespace jorv::ui::test
