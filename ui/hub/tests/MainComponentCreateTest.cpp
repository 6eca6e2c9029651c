// A CREATE build's start on the main window with no AI key (the refusals before anything is
// asked are the flow's own, tested in ui/create/tests): the key question, whose two answers both
// build by name (the first also opens the settings on the AI page) and whose late answer is
// dropped; the build by name itself (tempo, key, one pick per family into the strips the
// settings leave open, the kit and preset locks, MIDI strips counted, the transport started);
// the panel opened and closed from the master bar and closed by a build; and the render
// request mapped to the bank on screen.
#include "tests/support/MasterRig.h"
#include "ui/hub/HubSettingsWindow.h"

#include "app/Theme.h"
#include "jorv/synth/FactoryPresets.h"
#include "tests/support/AudioFixtures.h"
#include "ui/master/BarButtons.h"
#include "ui/settings/SettingsWindow.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::MasterRigTest;
using jorv::ui::CreateSettings;

juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

class MainComponentCreateTest : public MasterRigTest {
protected:
    std::vector<std::function<void(bool)>> questions;

    MainComponent& openWindow()
    {
        MainComponent& m = open();
        m.create->askForKey = [this](std::function<void(bool)> answer) { questions.push_back(std::move(answer)); };
        return m;
    }
    // A library row of a real sound file of instrument `instrument`.
    void addRow(const std::string& name, int instrument, const char* root = nullptr)
    {
        const juce::File file = home.home().getChildFile(juce::String(name));
        ASSERT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(220.0, 1.0)));
        jorv::library::SampleTags row;
        row.path = file.getFullPathName().toStdString();
        row.kind.set(instrument < 10 ? jorv::library::Kind::OneShot : jorv::library::Kind::Loop, 1.0f,
            jorv::library::Source::User);
        row.instrument.set(instrument, 1.0f, jorv::library::Source::User);
        if (instrument >= 10)
            row.bpm.set(96, 1.0f, jorv::library::Source::User);
        if (root != nullptr)
            row.root.set(root, 1.0f, jorv::library::Source::User);
        main->tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    }
    static juce::String log()
    {
        return jorv::ui::supportFolder().getChildFile("diagnostics.log").loadFileAsString();
    }
    juce::String status() const { return main->masterBar->statusText; }
};

TEST_F(MainComponentCreateTest, WithoutAKeyBothAnswersBuildByName)
{
    MainComponent& m = openWindow();
    addRow("kick Am.wav", 0);
    addRow("bass Am.wav", 11, "A");
    addRow("keys Am.wav", 12, "A");
    m.createSettings.slots[2].source = CreateSettings::Midi; // counted, never loaded
    m.createSettings.slots[3].kit = true; // family 3 has no rows; the kit lock fills it
    const std::string preset(jorv::synth::factoryPresets().front().name);
    m.createSettings.slots[7].preset = preset; // a synth preset lock, no sample
    const auto before = m.create->build.number;

    m.create->buildTrack("moody piano at 96 bpm in A minor");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(m.create->build.number, before + 1);
    EXPECT_TRUE(log().contains(u8("build: \"moody piano at 96 bpm in A minor\" \xe2\x80\x94 no API key")));
    EXPECT_TRUE(log().contains(u8("build: settings \xe2\x80\x94 1:ai 2:ai 3:midi 4:ai(kit) 5:ai 6:ai 7:ai 8:ai(synth ")
        + juce::String(preset) + ")"));

    questions[0](false); // "Build by name"
    block(); // the tempo takes at the next block
    EXPECT_NEAR(rig.transport.bpm(), 96.0, 1e-9);
    EXPECT_EQ(m.masterBar->keyRoot, 9);
    EXPECT_EQ(m.book.samplePaths[0].fromLastOccurrenceOf("/", false, false), "kick Am.wav");
    EXPECT_EQ(m.book.samplePaths[4].fromLastOccurrenceOf("/", false, false), "bass Am.wav");
    EXPECT_EQ(m.book.samplePaths[5].fromLastOccurrenceOf("/", false, false), "keys Am.wav");
    EXPECT_TRUE(m.book.samplePaths[2].isEmpty()); // MIDI keeps its sound
    EXPECT_EQ(rig.engine.players[3]->mode.get(), static_cast<int>(jorv::PlayMode::Kit));
    EXPECT_EQ(rig.engine.players[7]->mode.get(), static_cast<int>(jorv::PlayMode::Synth));
    EXPECT_TRUE(m.book.samplePaths[7].isEmpty());
    EXPECT_EQ(status(), u8("5 of 8 at 96 \xe2\x80\x94 no model, name parser only, 1 MIDI-only strips need a key"));
    EXPECT_EQ(m.masterBar->statusColour, theme::green);
    EXPECT_TRUE(log().contains(u8("build: done \xe2\x80\x94 5 of 8 at 96")));
    EXPECT_TRUE(rig.transport.playing.load());
    const auto& served = m.tagLibrary.recent.paths;
    EXPECT_NE(std::find(served.begin(), served.end(), m.book.samplePaths[4].toStdString()), served.end());
}

TEST_F(MainComponentCreateTest, OpenAiSettingsAlsoBuildsAndALateAnswerIsDropped)
{
    MainComponent& m = openWindow();
    addRow("lead.wav", 14);
    m.create->buildTrack("a lead at 96 bpm");
    ASSERT_EQ(questions.size(), 1u);
    questions[0](true); // "Open AI settings"
    ASSERT_NE(m.settingsWindow(), nullptr);
    EXPECT_EQ(m.settingsWindow()->tabBar().getCurrentTabIndex(),
        std::max(m.settingsWindow()->tabIndices[4], 0)); // the AI page
    EXPECT_EQ(m.book.samplePaths[6].fromLastOccurrenceOf("/", false, false), "lead.wav");

    m.create->buildTrack("a lead again");
    ASSERT_EQ(questions.size(), 2u);
    m.create->build.sessionReplaced("a test");
    m.book.samplePaths[6] = {};
    questions[1](false);
    EXPECT_TRUE(m.book.samplePaths[6].isEmpty());
    EXPECT_TRUE(log().contains("build: a late build by name from build"));
}

TEST_F(MainComponentCreateTest, ThePanelFromTheBarAndItsRenderRequest)
{
    MainComponent& m = openWindow();
    auto& button = *m.masterBar->buildButton;
    m.masterBar->onCreateSettings();
    EXPECT_TRUE(m.createPanel->isVisible());
    EXPECT_TRUE(button.panelOpen);
    EXPECT_TRUE(m.masterBar->createSettingsOpen);
    m.createPanel->rows[1].number->onClick(); // a switched-off player marks the button
    EXPECT_TRUE(button.settingsChanged);
    m.createPanel->rows[1].number->onClick();
    EXPECT_FALSE(button.settingsChanged);
    m.createPanel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(m.createPanel->isVisible());
    EXPECT_FALSE(button.panelOpen);

    // A build closes the panel before it says why it cannot start.
    m.toggleCreatePanel();
    ASSERT_TRUE(m.createPanel->isVisible());
    m.create->buildTrack("dark techno");
    EXPECT_FALSE(m.createPanel->isVisible());
    EXPECT_FALSE(button.panelOpen);
    EXPECT_EQ(status(), u8("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));

    m.bindBank(1);
    m.createSettings.slots[1].on = false;
    for (int i = 3; i < 8; ++i)
        m.createSettings.slots[static_cast<std::size_t>(i)].on = false;
    m.createPanel->sync();
    m.createPanel->startRender();
    EXPECT_TRUE(log().contains("create panel: render 2 players (bounce)"));
    EXPECT_FALSE(m.createPanel->rendering); // answered at once
    EXPECT_FALSE(m.createPanel->status.isEmpty());
}

} // namespace
