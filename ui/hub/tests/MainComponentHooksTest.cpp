// The start-up hooks on the real main window over a rig without a device: a project opens
// before samples load over it, sounds load into their players and the loaded ones start,
// strips take their instruments, players their parts, fills and slice markers, the edit
// window its part; the players' settings, the MIDI and audio-input routing and the settings
// window take what the hook variables say; paths name only regular files; and a deferred
// hook whose window has gone does nothing.
#include "app/Diagnostics.h"
#include "services/project/SessionFile.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentHooksTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::vector<std::string> names;

    void set(const std::string& name, const juce::String& value)
    {
        ::setenv(name.c_str(), value.toRawUTF8(), 1);
        names.push_back(name);
    }
    void TearDown() override
    {
        for (const auto& n : names)
            ::unsetenv(n.c_str());
    }
    jorv::PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }
};

TEST_F(MainComponentHooksTest, PlayerHooksWriteThePlayersSettings)
{
    set("JORV_SAMPLE_BPM", "98.5");
    set("JORV_PITCH", "-3.5,,7");
    set("JORV_TS", "1,0");
    set("JORV_BARS", "2,9,-4");
    set("JORV_MODE", "shot,chop");
    set("JORV_RAIL", "0,1,0.25,1,0.5");
    set("JORV_SLICE", "3:beat:16");
    MainComponent main(rig);

    EXPECT_EQ(player(23).sampleBpm.get(), 98.5f);
    EXPECT_TRUE(player(23).bpmManual.get());
    EXPECT_EQ(player(0).pitchSemitones.get(), -3.5f);
    EXPECT_EQ(player(1).pitchSemitones.get(), 0.0f); // an empty item is 0
    EXPECT_EQ(player(2).pitchSemitones.get(), 7.0f);
    EXPECT_EQ(player(3).pitchSemitones.get(), 0.0f);
    EXPECT_FALSE(player(0).pitchMode.get()); // JORV_TS comes after JORV_MODE
    EXPECT_TRUE(player(1).pitchMode.get());
    EXPECT_TRUE(player(2).pitchMode.get()); // no item for it: as the window set it up
    EXPECT_EQ(player(0).mode.get(), 1);
    EXPECT_EQ(player(1).mode.get(), 2);
    EXPECT_EQ(player(0).loopLengthBarsX100.get(), 100);
    EXPECT_EQ(player(1).loopLengthBarsX100.get(), 0);
    EXPECT_EQ(player(2).loopLengthBarsX100.get(), 25);
    for (int p : {0, 23}) {
        EXPECT_FLOAT_EQ(player(p).eq.highGainDb.get(), -40.0f);
        EXPECT_FLOAT_EQ(player(p).eq.midGainDb.get(), 6.0f);
        EXPECT_FLOAT_EQ(player(p).eq.lowGainDb.get(), -20.0f);
        EXPECT_NEAR(player(p).eq.hpFreq.get(), 8000.0f, 0.01f);
        EXPECT_EQ(player(p).delaySend.get(), 0.5f);
        EXPECT_EQ(player(p).reverbSend.get(), 0.0f);
    }
    EXPECT_EQ(player(3).mode.get(), 2);
    EXPECT_FALSE(player(3).linkSL.get());
    EXPECT_EQ(player(3).sliceType.get(), 1);
    EXPECT_EQ(player(3).sliceGridDiv32.get(), 16);
}

TEST_F(MainComponentHooksTest, ProjectSamplesSlotsAndPartsReachTheWindow)
{
    // A project whose player 0 is a one-shot at 97 BPM, then a sound loaded over player 1.
    jorv::SessionData saved;
    saved.bpm = 97.0;
    saved.players.resize(24);
    saved.players[0].playMode = 1;
    const juce::File project = home.home().getChildFile("start.jorv");
    juce::String error;
    ASSERT_TRUE(jorv::ui::SessionFile::save(project, saved, error, false, nullptr, nullptr)) << error;
    const juce::File loop = home.home().getChildFile("loop.wav");
    ASSERT_TRUE(jorv::test::writeWav(loop.getFullPathName().toStdString(), jorv::test::sine(220.0, 1.0, 48000, 0.5f, 2),
        jorv::test::WavEncoding::pcm16));

    set("JORV_OPEN", project.getFullPathName());
    set("JORV_LOAD", " ," + loop.getFullPathName() + " ");
    set("JORV_AUTOPLAY", "1");
    set("JORV_SLOT", "2:11:Sub");
    set("JORV_SLICE", "5:man:0.5;0.2;1.7");
    set("JORV_CARD_NOTES", "3:kit,6:wide");
    set("JORV_DEMO_FILL", "4");
    set("JORV_EDITWIN", "7:roll");
    set("JORV_DEMO_PATTERN", "1");
    MainComponent main(rig);

    EXPECT_TRUE(jorv::ui::diag::readAll().contains("project: opened start.jorv"));
    EXPECT_EQ(player(0).mode.get(), 1);
    EXPECT_EQ(main.book.samples[0], nullptr);
    ASSERT_NE(main.book.samples[1], nullptr);
    EXPECT_EQ(player(1).launchCommand.load(), 1); // loaded, so started
    EXPECT_EQ(player(0).launchCommand.load(), 0);

    EXPECT_EQ(main.book.instrument[2], 11);
    EXPECT_EQ(main.book.family[2], 4);
    EXPECT_EQ(main.strips[2]->roleName, "Sub");
    EXPECT_EQ(main.strips[2]->roleInstrument, 11);

    EXPECT_EQ(player(5).mode.get(), 2);
    EXPECT_EQ(player(5).sliceType.get(), 0);
    EXPECT_EQ(main.book.mirrors[5].sliceManual, (std::vector<float> {0.2f, 0.5f, 1.0f}));

    EXPECT_EQ(main.book.notes[3].size(), 34u);
    EXPECT_EQ(main.book.notes[6].size(), 17u);
    EXPECT_EQ(main.book.fills[4].size(), 16u);
    EXPECT_EQ(main.focusStrip, 7);
    EXPECT_EQ(main.editWindow->mode, jorv::ui::EditWindow::roll);
    EXPECT_EQ(main.editWindow->notes.size(), 17u);
}

TEST_F(MainComponentHooksTest, AutoplayStartsTheTransportAndOnlyPlayersWithSomethingToPlay)
{
    set("JORV_AUTOPLAY", "1");
    MainComponent main(rig);
    EXPECT_TRUE(rig.transport.playing.load());
    for (int p = 0; p < 24; ++p)
        EXPECT_EQ(player(p).launchCommand.load(), 0) << p; // nothing is loaded
}

TEST_F(MainComponentHooksTest, RoutingHooksSetTheMatrices)
{
    rig.inputs = 4; // the matrix has not been told yet: the hook tells it
    set("JORV_MIDI_FAKE", " Keys ,Pads");
    set("JORV_MIDI_GLUE", "3:*,4:20,0:5");
    set("JORV_GLUE", "25:3+,2:1");
    MainComponent main(rig);
    EXPECT_EQ(rig.midiMatrix.openDevices, (std::vector<std::string> {"Keys", "Pads"}));
    EXPECT_TRUE(rig.midiMatrix.links[2].on);
    EXPECT_EQ(rig.midiMatrix.links[2].channel, 0);
    EXPECT_EQ(rig.midiMatrix.links[3].channel, 16);
    EXPECT_GE(rig.midiMatrix.routes[3].get(), 0);
    EXPECT_FALSE(rig.midiMatrix.links[0].on);

    const auto& in = rig.inputMatrix;
    EXPECT_FALSE(in.links[24].follows);
    EXPECT_EQ(in.links[24].source, (jorv::ui::InputMatrix::Source {2, true}));
    EXPECT_TRUE(in.glued[24].get());
    EXPECT_EQ(in.resolved[24].get(), -1); // its extra channel is off
    EXPECT_EQ(in.resolved[1].get(), 0); // player 1 on device input 1, mono
    EXPECT_TRUE(in.glued[1].get());
}

TEST_F(MainComponentHooksTest, SettingsHookOpensThePageOnTheFirstTurn)
{
    set("JORV_SETTINGS", "15");
    MainComponent main(rig);
    EXPECT_EQ(main.settingsWindow(), nullptr); // posted, not at once
    ASSERT_TRUE(pumpUntil([&main] { return main.settingsWindow() != nullptr; }));
    auto* window = main.settingsWindow();
    EXPECT_EQ(window->tabBar().getCurrentTabIndex(), std::max(window->tabIndices[10], 0));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainComponentHooksTest, PathsNameOnlyRegularFiles)
{
    const juce::File fifo = home.home().getChildFile("loop.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File folder = home.home().getChildFile("bounce.wav");
    folder.createDirectory();
    // A FIFO named like a sound file is no file to load: the window builds without hanging.
    set("JORV_LOAD", fifo.getFullPathName());
    set("JORV_OPEN", folder.getFullPathName());
    set("JORV_BOUNCE", "1:~/take.wav");
    MainComponent main(rig);
    EXPECT_EQ(main.takeFlow->bounceTarget, home.home().getChildFile("take.wav")); // "~" is the home folder
}

TEST_F(MainComponentHooksTest, ADeferredHookWhoseWindowHasGoneDoesNothing)
{
    set("JORV_BOUNCE", "0.1:" + home.home().getChildFile("b.wav").getFullPathName());
    auto main = std::make_unique<MainComponent>(rig);
    main.reset();
    pumpUntil([] { return false; }, 3300); // past the recording's start
    EXPECT_EQ(rig.starts, 0);
}

} // namespace
