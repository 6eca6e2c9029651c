// The hooks' actions that need no window: a path is a full path, "~" the home folder or taken
// from the working folder, and names a file only when it is a regular one (a FIFO, a folder
// or nothing is none); the sample tempo, rail, slice and roll-loop hooks write what they say into a player
// and no more; the routing hooks glue a player to a MIDI channel and a row to a device input,
// held live however the device's input count was known before; a cell is named only when it
// holds a moment, a song step's bars set only for a step the row's plan has; JORV_SAVE_TO
// leaves a file and its ".bak" one step apart; a roll hook's line counts the roll's notes and
// places the newest; a JORV_MAP item binds its control to its target.
#include "automation/hooks/HookActions.h"

#include "app/tests/TestHome.h"
#include "services/project/SessionFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace jorv::ui::hooks {
namespace {

TEST(HookActionsTest, PathsNameOnlyRegularFiles)
{
    jorv::test::ScopedHome home;
    const juce::File wav = home.home().getChildFile("loop.wav");
    ASSERT_TRUE(wav.replaceWithText("RIFF"));
    const juce::File fifo = home.home().getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File folder = home.home().getChildFile("folder.wav");
    ASSERT_TRUE(folder.createDirectory());

    EXPECT_EQ(hookFile("~/loop.wav"), wav);
    EXPECT_EQ(hookFile(wav.getFullPathName().toStdString()), wav);
    EXPECT_EQ(hookFile("take.wav"), juce::File::getCurrentWorkingDirectory().getChildFile("take.wav"));
    EXPECT_EQ(hookFile(""), juce::File());
    EXPECT_EQ(hookFile("\xff\xfe.wav"), juce::File()) << "not path text";

    EXPECT_TRUE(isRegularFile(wav.getFullPathName().toStdString()));
    for (const juce::File& none : {fifo, folder, home.home().getChildFile("missing.wav")})
        EXPECT_FALSE(isRegularFile(none.getFullPathName().toStdString())) << none.getFileName();
    EXPECT_FALSE(isRegularFile(""));
}

TEST(HookActionsTest, PlayerHooksWriteWhatTheySay)
{
    PlayerState player;
    RailSettings rail;
    rail.highDb = -40.0f;
    rail.midDb = 6.0f;
    rail.lowDb = -20.0f;
    rail.hpHz = 8000.0f;
    rail.lpHz = 12000.0f;
    rail.delay = 0.5f;
    rail.reverb = 0.25f;
    rail.drive = 0.75f;
    rail.sidechain = 1.0f;
    writeRail(player, rail);
    EXPECT_EQ(player.eq.highGainDb.get(), -40.0f);
    EXPECT_EQ(player.eq.midGainDb.get(), 6.0f);
    EXPECT_EQ(player.eq.lowGainDb.get(), -20.0f);
    EXPECT_EQ(player.eq.hpFreq.get(), 8000.0f);
    EXPECT_EQ(player.eq.lpFreq.get(), 12000.0f);
    EXPECT_EQ(player.delaySend.get(), 0.5f);
    EXPECT_EQ(player.reverbSend.get(), 0.25f);
    EXPECT_EQ(player.drive.get(), 0.75f);
    EXPECT_EQ(player.sidechainAmount.get(), 1.0f);

    // A slice method without its arguments leaves the grid, the amount and the markers.
    std::vector<float> markers {0.5f};
    player.linkSL.set(true);
    player.sliceGridDiv32.set(8);
    player.transientAmount.set(0.3f);
    Slice beats;
    beats.type = 1;
    writeSlice(player, markers, beats);
    EXPECT_EQ(player.mode.get(), static_cast<int>(PlayMode::Slice));
    EXPECT_FALSE(player.linkSL.get());
    EXPECT_EQ(player.sliceType.get(), 1);
    EXPECT_EQ(player.sliceGridDiv32.get(), 8);
    EXPECT_EQ(player.transientAmount.get(), 0.3f);
    EXPECT_EQ(markers, std::vector<float> {0.5f});
    Slice all;
    all.type = 0;
    all.gridDiv32 = 16;
    all.transientAmount = 0.9f;
    all.markers = std::vector<float> {0.1f, 0.2f};
    writeSlice(player, markers, all);
    EXPECT_EQ(player.sliceGridDiv32.get(), 16);
    EXPECT_EQ(player.transientAmount.get(), 0.9f);
    EXPECT_EQ(markers, (std::vector<float> {0.1f, 0.2f}));

    writeSampleBpm(player, 98.5f);
    EXPECT_EQ(player.sampleBpm.get(), 98.5f);
    EXPECT_TRUE(player.bpmManual.get()) << "as if typed in";

    writeRollLoop(player, {150, 400, std::nullopt, std::nullopt});
    EXPECT_EQ(player.loopStartBarsX100.get(), 150);
    EXPECT_EQ(player.seqLengthBarsX100.get(), 400);
}

TEST(HookActionsTest, RoutingHooksGlueAndHoldTheirRows)
{
    MidiMatrix midi;
    midi.setOpenDevices({"Keys"});
    int told = 0;
    midi.onChange = [&told] { ++told; };
    glueMidi(midi, {3, 16});
    EXPECT_TRUE(midi.links[3].on);
    EXPECT_EQ(midi.links[3].channel, 16);
    EXPECT_GE(midi.routes[3].get(), 0);
    EXPECT_EQ(told, 1) << "republished";

    // The device's count is told before the row is routed: a later poll telling the same
    // count releases nothing.
    InputMatrix inputs;
    glueInput(inputs, 4, {25, 2, true});
    EXPECT_EQ(inputs.deviceInputs, 4);
    EXPECT_FALSE(inputs.links[25].follows);
    EXPECT_EQ(inputs.links[25].source, (InputMatrix::Source {2, true}));
    EXPECT_TRUE(inputs.glued[25].get());
    glueInput(inputs, 4, {1, 0, false});
    EXPECT_EQ(inputs.resolved[1].get(), 0);
    inputs.setDeviceInputCount(4);
    EXPECT_TRUE(inputs.glued[1].get());
    EXPECT_TRUE(inputs.glued[25].get());
}

TEST(HookActionsTest, CellNamesAndSongBarsOnlyWhereThereIsSomething)
{
    SceneGrid grid;
    grid.cellAt(0, 0)->occupied = true;
    grid.cellAt(0, 2)->occupied = true;
    nameOccupiedCell(grid, 0, 0, "INTRO");
    nameOccupiedCell(grid, 0, 1, "VERSE");
    nameOccupiedCell(grid, 9, 0, "NOWHERE");
    EXPECT_EQ(grid.cellAt(0, 0)->name, "INTRO");
    EXPECT_EQ(grid.cellAt(0, 1)->name, "");

    setSongStepBars(grid, 0, 1, 4); // the second step plays column 2
    setSongStepBars(grid, 0, 2, 16); // no third step
    setSongStepBars(grid, 0, -1, 16);
    const SongPlan plan = grid.effectiveSongPlan(0);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].bars, 8);
    EXPECT_EQ(plan.steps[1].col, 2);
    EXPECT_EQ(plan.steps[1].bars, 4);
}

TEST(HookActionsTest, RollLinesAndMapBindings)
{
    EXPECT_EQ(rollHookLine(0, "tapped", {}), "roll hook: strip 1 tapped, 0 notes");
    const std::vector<Note> notes {{0.0, 1.0, 3, 1.0f}, {2.5, 0.5, 7, 0.8f}};
    EXPECT_EQ(rollHookLine(7, "dragged", notes), "roll hook: strip 8 dragged, 2 notes, newest at beat 2.50 row 7");

    MidiMap map;
    bindMap(map, {"t.play", {3, 1, 60}});
    bindMap(map, {"t.play", {1, 0, 7}}); // the target's binding is replaced
    ASSERT_EQ(map.bindings.size(), 1u);
    EXPECT_EQ(map.bindings[0].target, "t.play");
    EXPECT_EQ(map.bindings[0].ctrl.channel, 1);
    EXPECT_EQ(map.bindings[0].ctrl.type, MidiMap::CtrlType::Cc);
    EXPECT_EQ(map.bindings[0].ctrl.number, 7);
}

TEST(HookActionsTest, SaveToLeavesTwoStatesOneStepApart)
{
    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("hooked.jorv");
    PlayerState first;
    first.pitchSemitones.set(2.0f);
    saveTwiceOneStepApart(file, first, [&first] {
        SessionData session;
        session.players.resize(1);
        session.players[0].pitchSemitones = first.pitchSemitones.get();
        return session;
    });
    EXPECT_EQ(first.pitchSemitones.get(), 3.0f);
    SessionData now, before;
    juce::String error;
    ASSERT_TRUE(SessionFile::load(file, now, error, nullptr, nullptr)) << error;
    ASSERT_TRUE(SessionFile::load(file.withFileExtension("jorv.bak"), before, error, nullptr, nullptr)) << error;
    ASSERT_FALSE(now.players.empty());
    EXPECT_FLOAT_EQ(now.players[0].pitchSemitones, 3.0f);
    EXPECT_FLOAT_EQ(before.players[0].pitchSemitones, 2.0f);
}

} // namespace
} // namespace jorv::ui::hooks
