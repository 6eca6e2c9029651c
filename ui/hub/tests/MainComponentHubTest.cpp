// The main window's content on a test rig, without showing it: construction builds every
// member in place (the visible and hidden panels, mirrored odd strips, the players' start
// families, the passes with their thread names, only the kind pass running), reads the
// hearing switch, makes the running flag and starts the update check; teardown ends held
// notes first, detaches from the rig, stops a running recording, keeps unsaved master takes
// and clears the flag (not for a plug-in or a second copy); the interface timer lands scene
// payloads, shows the armed strip's take, says "DROPPED " only when the count crosses zero,
// retries audition releases that found the ring full and lets go of keys held while the
// program is in the background; notices clear themselves; badges follow the shown bank; a
// crashed run's backup is offered, kept whole while the offer is open and set aside by START
// FRESH, and JORV_RESTORE=0 leaves it on offer for a later start; JORV_SAVE_TO leaves a
// file and a ".bak" one step apart; and deferred actions do nothing once the window is gone.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/SecondCopy.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "app/widgets/DrawerTab.h"
#include "services/project/SessionFile.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/HubLayout.h"
#include "ui/hub/Recovery.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/project/RecoveryBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
namespace recovery = jorv::ui::recovery;

// Sets a variable for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

class MainComponentHubTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    int updateStarts = 0;
    bool checkedNow = false;
    std::function<void(bool)> realStarter;

    void SetUp() override
    {
        realStarter = MainComponent::updateStarter();
        MainComponent::updateStarter() = [this](bool now) {
            ++updateStarts;
            checkedNow = now;
        };
    }
    void TearDown() override
    {
        MainComponent::updateStarter() = realStarter;
        jorv::ui::setSecondCopy(false);
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    static void crashedRun(const juce::String& backup)
    {
        recovery::folder().createDirectory();
        recovery::flagFile().create();
        recovery::autosaveFile().replaceWithText(backup);
    }
    // Runs the timer by hand: `n` ticks.
    static void tick(MainComponent& main, int n)
    {
        main.stopTimer();
        for (int i = 0; i < n; ++i)
            main.timerCallback();
    }
};

// A transport that only plays needs no 8 ms ticks: a second after the last move the window's
// timer ticks at the slow poll's pace, unseen too, and never rests while it plays (the slow
// polls follow the music); once it stops, the unseen window rests at the next tick.
TEST_F(MainComponentHubTest, APlayingTransportSlowsTheTimerButKeepsItFromItsRest)
{
    MainComponent main(rig);
    main.pace.seen = false;
    rig.transport.setPlaying(true);
    const std::int64_t polls = main.ticks.slowPolls;
    for (int t = 0; t < 2 * jorv::ui::hub::kTicksPerSecond; ++t)
        main.timerCallback();
    EXPECT_TRUE(main.pace.slow);
    EXPECT_FALSE(main.pace.rest);
    EXPECT_EQ(main.getTimerInterval(), jorv::ui::hub::kSlowEvery * 1000 / jorv::ui::hub::kTimerHz);
    const std::int64_t slowTicks = 2 * jorv::ui::hub::kTicksPerSecond - jorv::ui::hub::kQuietTicksBeforeSlow;
    EXPECT_GE(main.ticks.slowPolls - polls, slowTicks) << "a slow poll on every slow tick";

    rig.transport.setPlaying(false);
    main.timerCallback();
    EXPECT_TRUE(main.pace.rest);
    main.stopTimer();
}

TEST_F(MainComponentHubTest, BuildsEveryMemberInPlace)
{
    const juce::File presets = jorv::ui::supportFolder().getChildFile("synth-presets");
    presets.createDirectory();
    presets.getChildFile("Warm Pad.jorvsynth").replaceWithText("jorv-synth 1");

    MainComponent main(rig);
    EXPECT_EQ(main.getWidth(), 1420);
    EXPECT_EQ(main.getHeight(), 900);
    EXPECT_TRUE(main.isTimerRunning());
    EXPECT_EQ(main.getTimerInterval(), 8);
    EXPECT_TRUE(log().contains(jorv::ui::diag::launchLine("app")));
    EXPECT_TRUE(log().contains("library: 0 rows, 0 with no loop/one-shot answer"));

    for (juce::Component* shown :
        {static_cast<juce::Component*>(main.masterBar.get()), static_cast<juce::Component*>(main.masterFxBar.get()),
            static_cast<juce::Component*>(main.drawerTab.get())})
        EXPECT_TRUE(shown->isVisible() && shown->getParentComponent() == &main);
    // The map overlay shows only while it has something to draw (map mode, ghosts).
    for (juce::Component* hidden :
        {static_cast<juce::Component*>(main.mapOverlay.get()), static_cast<juce::Component*>(main.createPanel.get()),
            static_cast<juce::Component*>(main.scenesPanel.get()), static_cast<juce::Component*>(main.editWindow.get()),
            static_cast<juce::Component*>(main.guideOverlay.get()), static_cast<juce::Component*>(&main.eqScrim),
            static_cast<juce::Component*>(main.masterFxBar->eqPanels[0].get())})
        EXPECT_TRUE(!hidden->isVisible() && hidden->getParentComponent() == &main);
    EXPECT_EQ(main.recoveryBar, nullptr);

    for (int s = 0; s < 8; ++s) {
        const auto& strip = *main.strips[static_cast<std::size_t>(s)];
        EXPECT_TRUE(strip.isVisible());
        EXPECT_EQ(strip.railLeft, s % 2 == 1) << s;
        EXPECT_EQ(strip.trackFace.deckControls.mirrored, s % 2 == 1) << s;
        EXPECT_EQ(main.takeFlow->recordOptions[static_cast<std::size_t>(s)], (std::array<bool, 3> {true, true, false}));
    }
    for (int p : {0, 8, 16}) {
        EXPECT_EQ(main.book.family[static_cast<std::size_t>(p)], 0);
        EXPECT_EQ(main.book.instrument[static_cast<std::size_t>(p)], 0); // kick
    }
    for (int p : {7, 15, 23}) {
        EXPECT_EQ(main.book.family[static_cast<std::size_t>(p)], 7);
        EXPECT_EQ(main.book.instrument[static_cast<std::size_t>(p)], 16); // ambient
    }
    for (const auto& player : rig.engine.players) {
        EXPECT_TRUE(player->pitchMode.get());
        EXPECT_EQ(player->mode.get(), 0);
        EXPECT_EQ(player->loopLengthBarsX100.get(), 0);
    }
    for (const int note : main.keyboard->keyNote)
        EXPECT_EQ(note, 127);
    EXPECT_EQ(main.bank, 0);
    EXPECT_EQ(main.focusStrip, -1);
    EXPECT_EQ(main.decks->deckSettings[23], (std::array<int, 3> {0, 3, 5}));
    EXPECT_EQ(main.synthPresets.userPresets, juce::StringArray("WARM PAD"));
    EXPECT_TRUE(jorv::ui::supportFolder().getChildFile("Tracks").isDirectory());

    // Threads: the kind pass has nothing to settle in an empty library; the other passes and
    // the producer's own thread wait.
    EXPECT_FALSE(main.kindPass.isThreadRunning());
    EXPECT_EQ(main.kindPass.getThreadName(), "jorv-kind-pass");
    EXPECT_FALSE(main.hearPass.isThreadRunning());
    EXPECT_EQ(main.hearPass.getThreadName(), "jorv-hear-pass");
    EXPECT_EQ(main.masterListen.getThreadName(), "jorv-master-listen");
    EXPECT_EQ(main.traitsPass.getThreadName(), "jorv-traits-pass");
    EXPECT_FALSE(main.producer.isThreadRunning());
    EXPECT_EQ(main.producer.getThreadName(), "jorv-ai-producer");
    EXPECT_EQ(main.optionsPool.threadCount(), 1);
    EXPECT_EQ(main.shelf->scanPool.threadCount(), 1);
    EXPECT_EQ(main.producer.pool.threadCount(), 5);

    // Recording controls and the take callback only on a rig that can record.
    EXPECT_TRUE(main.masterFxBar->recordButton->isVisible());
    EXPECT_TRUE(static_cast<bool>(rig.onMasterTake));
    EXPECT_TRUE(recovery::flagFile().existsAsFile());
    EXPECT_EQ(updateStarts, 1);
    EXPECT_FALSE(checkedNow);
}

TEST_F(MainComponentHubTest, RigThatCannotRecordShowsNoRecordingControls)
{
    rig.canRecord = false;
    MainComponent main(rig);
    EXPECT_FALSE(main.masterFxBar->recordButton->isVisible());
    EXPECT_FALSE(main.masterFxBar->formatPill->isVisible());
    EXPECT_FALSE(static_cast<bool>(rig.onMasterTake));
}

TEST_F(MainComponentHubTest, HearingSwitchIgnoresCaseAndAPluginHearsNothing)
{
    struct Case {
        const char* value; // null: unset
        bool plugin;
        bool off;
        bool fake;
    };
    const Case cases[] = {{"OFF", false, true, false}, {"Fake", false, false, true}, {"on", false, false, false},
        {nullptr, false, false, false}, {"fake", true, true, true}, {nullptr, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            ::setenv("JORV_HEAR_PASS", c.value, 1);
        else
            ::unsetenv("JORV_HEAR_PASS");
        rig.plugin = c.plugin;
        MainComponent main(rig);
        EXPECT_EQ(main.hearingOff, c.off);
        EXPECT_EQ(main.hearPass.fake, c.fake);
    }
    ::unsetenv("JORV_HEAR_PASS");
}

TEST_F(MainComponentHubTest, HearingPollStartsThePassOnEveryHundredAndTwentiethPoll)
{
    jorv::library::SampleTags row;
    row.path = "/nowhere/lead loop.wav";
    row.kind.set(jorv::library::Kind::Loop, 0.9f, jorv::library::Source::Filename);
    row.instrument.set(14, 0.9f, jorv::library::Source::Filename);
    {
        // Switched off (a plug-in): never, however often it is asked.
        rig.plugin = true;
        MainComponent main(rig);
        main.stopTimer();
        main.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
        for (int i = 0; i < 240; ++i)
            main.pollHearing();
        EXPECT_FALSE(main.hearPass.isThreadRunning());
        rig.plugin = false;
    }
    EXPECT_FALSE(log().contains("hear pass:"));

    ScopedEnv fake("JORV_HEAR_PASS", "fake");
    MainComponent main(rig);
    main.stopTimer();
    main.tagLibrary.store.merge(std::vector<jorv::library::SampleTags> {row});
    ASSERT_TRUE(pumpUntil([&] { return !main.kindPass.isThreadRunning(); }));
    for (int i = 0; i < 119; ++i)
        main.pollHearing();
    EXPECT_FALSE(main.hearPass.isThreadRunning());
    EXPECT_FALSE(log().contains("hear pass:"));
    main.pollHearing();
    EXPECT_TRUE(log().contains("hear pass: 1 loops to hear, once each"));
    ASSERT_TRUE(pumpUntil([&] { return main.tagLibrary.store.find(row.path)->heard == 1; }));
    // Nothing waits any more: the next round starts nothing.
    ASSERT_TRUE(pumpUntil([&] { return !main.hearPass.isThreadRunning(); }));
    EXPECT_EQ(main.hearPass.waiting(main.tagLibrary), 0);
    for (int i = 0; i < 120; ++i)
        main.pollHearing();
    EXPECT_FALSE(main.hearPass.isThreadRunning());
}

TEST_F(MainComponentHubTest, TeardownEndsHeldNotesFirstAndDetachesFromTheRig)
{
    jorv::Rig::MasterTake waiting;
    {
        MainComponent main(rig);
        main.auditionNotes[2] = {5, 7, false};
        main.auditionNotes[3] = {24, 1, false}; // no such player: cleared, nothing sent
        waiting.file = home.home().getChildFile("Jorv Studio master waiting.wav");
        waiting.file.replaceWithText("unsaved take");
        waiting.seconds = 2.0;
        main.takeFlow->masterTakes.push_back(waiting);
        rig.recording = true;
    }
    jorv::VoiceEvent off;
    ASSERT_TRUE(rig.engine.players[5]->events.pop(off));
    EXPECT_EQ(off.kind, jorv::VoiceEvent::kNoteOff);
    EXPECT_EQ(off.note, 7.0f);
    EXPECT_EQ(off.velocity, 1.0f);
    for (const auto& player : rig.engine.players)
        EXPECT_FALSE(player->events.pop(off));

    EXPECT_FALSE(static_cast<bool>(rig.onMasterTake));
    EXPECT_FALSE(static_cast<bool>(rig.inputMatrix.onChange));
    EXPECT_FALSE(static_cast<bool>(rig.midiMatrix.onChange));
    EXPECT_EQ(rig.stops, 1);
    EXPECT_TRUE(log().contains("quit: master recording stopped, the take goes to the takes folder"));
    const juce::File kept = jorv::ui::takesFolderToday().getChildFile(waiting.file.getFileName());
    EXPECT_EQ(kept.loadFileAsString(), "unsaved take");
    EXPECT_TRUE(log().contains("quit: master take kept at " + kept.getFullPathName()));
    EXPECT_FALSE(recovery::flagFile().exists());
    EXPECT_TRUE(log().contains("quit: window closed, sentinel cleared"));
}

TEST_F(MainComponentHubTest, APluginAndASecondCopyLeaveTheRunningFlagAlone)
{
    for (const bool plugin : {true, false}) {
        SCOPED_TRACE(plugin ? "plug-in" : "second copy");
        recovery::folder().createDirectory();
        recovery::flagFile().replaceWithText("first copy");
        rig.plugin = plugin;
        jorv::ui::setSecondCopy(!plugin);
        {
            MainComponent main(rig);
            // A second copy writes no autosave; a plug-in's autosave writes nothing itself.
            EXPECT_EQ(main.ticks.autosaveTicks, plugin ? 14400 : 0);
            EXPECT_EQ(updateStarts, plugin ? 0 : 1);
        }
        EXPECT_EQ(recovery::flagFile().loadFileAsString(), "first copy");
        EXPECT_FALSE(log().contains("sentinel cleared"));
        updateStarts = 0;
    }
    EXPECT_TRUE(log().contains("recovery: another copy of Jorv Studio is running"));
}

TEST_F(MainComponentHubTest, AuditionReleaseRetriesWhileTheRingIsFull)
{
    MainComponent main(rig);
    auto& ring = rig.engine.players[4]->events;
    jorv::VoiceEvent filler;
    while (ring.push(filler)) { }
    main.auditionNotes[1] = {4, 3, false};
    tick(main, 1); // no mouse button is down: the release is due, the ring refuses it
    EXPECT_EQ(main.auditionNotes[1].player, 4);
    EXPECT_TRUE(main.auditionNotes[1].releasePending);
    jorv::VoiceEvent out;
    while (ring.pop(out)) { }
    tick(main, 1);
    EXPECT_EQ(main.auditionNotes[1].player, -1);
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out.kind, jorv::VoiceEvent::kNoteOff);
    EXPECT_EQ(out.note, 3.0f);
    EXPECT_EQ(main.releasedNotes, 1);
}

TEST_F(MainComponentHubTest, KeysHeldInTheBackgroundAreLetGoWithinATick)
{
    MainComponent main(rig);
    ASSERT_FALSE(juce::Process::isForegroundProcess()); // no window of ours has the focus
    main.keyboard->keyDown[65] = true;
    main.keyboard->keyNote[65] = 5;
    main.keyboard->playerKeysHeld[2] = true;
    main.keyboard->spaceHeld = true;
    main.keyboard->rHeld = true;
    main.keyboard->lastPlayerKey = 2;
    tick(main, 1);
    EXPECT_FALSE(main.keyboard->keyDown[65]);
    EXPECT_EQ(main.keyboard->keyNote[65], 127);
    EXPECT_FALSE(main.keyboard->playerKeysHeld[2]);
    EXPECT_FALSE(main.keyboard->spaceHeld);
    EXPECT_FALSE(main.keyboard->rHeld);
    EXPECT_EQ(main.keyboard->lastPlayerKey, -1);
}

TEST_F(MainComponentHubTest, SlowPollLandsScenesShowsTakesAndTempo)
{
    MainComponent main(rig);
    tick(main, 4);
    EXPECT_EQ(main.ticks.slowPolls, 0);
    tick(main, 1);
    EXPECT_EQ(main.ticks.slowPolls, 1);

    // A payload lands: the armed cell becomes the live one.
    main.captureSceneInto(1, 2);
    main.pressScene(1, 2, jorv::SceneScope::Whole);
    EXPECT_EQ(main.scenesPanel->armedRow(), 1);
    rig.engine.scenesLanded.fetch_add(1);
    // An armed audio take on strip 3, counting in.
    rig.takeRecorder.state.store(1);
    rig.takeRecorder.countInBeat.store(2);
    main.takeFlow->takeStrip = 3;
    rig.transport.applyBpm(131.0); // as the audio thread would
    main.book.fills[8] = {jorv::Note {}};
    main.slowPoll();
    EXPECT_FALSE(main.scenes->armedPending);
    EXPECT_EQ(main.scenesPanel->liveRow, 1);
    EXPECT_EQ(main.scenesPanel->liveCol, 2);
    EXPECT_EQ(main.scenesPanel->armedRow(), -1);
    for (int s = 0; s < 8; ++s) {
        const auto& button = *main.strips[static_cast<std::size_t>(s)]->controls->recordButton;
        EXPECT_EQ(button.waiting, s == 3) << s;
        EXPECT_EQ(button.countIn, s == 3 ? 2 : 0) << s;
        EXPECT_FALSE(button.recording);
        EXPECT_EQ(main.strips[static_cast<std::size_t>(s)]->masterBpm, 131.0);
    }
    EXPECT_FALSE(main.scenesPanel->fillsAvailable); // bank A shows no fills
    main.bindBank(1);
    main.slowPoll();
    EXPECT_TRUE(main.scenesPanel->fillsAvailable);

    // Recording: red on the armed strip; the MIDI recorder is read for a MIDI take.
    rig.takeRecorder.state.store(3);
    main.slowPoll();
    EXPECT_TRUE(main.strips[3]->controls->recordButton->recording);
    main.takeFlow->takeIsMidi = true;
    main.slowPoll();
    EXPECT_FALSE(main.strips[3]->controls->recordButton->recording); // the MIDI recorder is idle
}

TEST_F(MainComponentHubTest, CallbacksReachThePlayerOfTheShownBank)
{
    MainComponent main(rig);
    main.bindBank(1);
    jorv::VoiceEvent event;

    main.strips[2]->onPadHit(2, 5); // strip 2 of bank B is player 10
    ASSERT_TRUE(rig.engine.players[10]->events.pop(event));
    EXPECT_EQ(event.kind, jorv::VoiceEvent::kTrigger);
    EXPECT_EQ(event.note, 5.0f);
    EXPECT_EQ(event.velocity, 1.0f);
    main.strips[2]->onPadHit(2, 8); // no such pad
    main.editWindow->kitFace.onPadPress(1); // no strip in the edit window
    for (const auto& player : rig.engine.players)
        EXPECT_FALSE(player->events.pop(event));

    main.playerKits->keyedDucker[9] = true;
    main.strips[1]->onSidechainToggled(1);
    EXPECT_FALSE(main.playerKits->keyedDucker[9]);

    main.strips[3]->onRecordPills(3, false, true, true);
    EXPECT_EQ(main.takeFlow->recordOptions[3], (std::array<bool, 3> {false, true, true}));
    main.strips[3]->controls->onRecordPills(9, true, true, true); // no such strip
    EXPECT_EQ(main.takeFlow->recordOptions[3], (std::array<bool, 3> {false, true, true}));

    main.book.instrument[10] = 13;
    main.book.family[10] = 5;
    EXPECT_EQ(main.createPanel->instrumentOf(2), 13);
    EXPECT_EQ(main.createPanel->familyOf(2), 5);

    main.masterBar->onMetronome(true);
    main.masterBar->onClickLevel(0.25f);
    EXPECT_TRUE(rig.click.on.load());
    EXPECT_EQ(rig.click.level.load(), 0.25f);

    // The EDIT tab opens the edit window on the selected player and closes it again; the
    // layout then gives it the bottom of the strip area and marks the tab.
    main.drawerTab->onClick();
    ASSERT_TRUE(main.editOpen());
    EXPECT_TRUE(main.drawerTab->open);
    EXPECT_EQ(main.editWindow->getBottom(), main.masterFxBar->getY());
    main.drawerTab->onClick();
    EXPECT_FALSE(main.editOpen());
    EXPECT_FALSE(main.drawerTab->open);
}

TEST_F(MainComponentHubTest, DroppedPromptIsSaidWhenTheCountCrossesZero)
{
    rig.description = "Dummy, 48000 Hz, 256 fr";
    MainComponent main(rig);
    auto& bar = *main.masterBar;
    auto& prompt = *bar.promptBar;
    main.slowPoll();
    EXPECT_EQ(prompt.status, "");
    EXPECT_EQ(
        main.deviceSummary(), juce::String(juce::CharPointer_UTF8("Jorv Studio 0.2.0  \xc2\xb7  ")) + rig.description);

    rig.engine.truncatedBlocks.store(5);
    main.slowPoll();
    EXPECT_EQ(prompt.status, "DROPPED 5");
    EXPECT_EQ(prompt.dotColour, theme::red);
    rig.engine.truncatedBlocks.store(6);
    main.slowPoll();
    EXPECT_EQ(prompt.status, "DROPPED 5"); // not said again on every further block
    EXPECT_EQ(bar.droppedBlocks, 6);

    // A notice meanwhile changes the status, but the prompt keeps the dropped count.
    main.sayBriefly("saved song.jorv");
    EXPECT_EQ(bar.statusText, "saved song.jorv");
    EXPECT_EQ(prompt.status, "DROPPED 6");
    rig.engine.truncatedBlocks.store(0);
    main.slowPoll();
    EXPECT_EQ(prompt.status, "saved song.jorv");
    EXPECT_EQ(prompt.dotColour, theme::green);
}

TEST_F(MainComponentHubTest, NoticeClearsItselfUnlessALaterOneTookOver)
{
    MainComponent main(rig);
    auto& bar = *main.masterBar;
    auto& prompt = *bar.promptBar;
    main.sayBriefly("first");
    EXPECT_EQ(prompt.status, "first");
    prompt.status = "marker";
    main.sayBriefly("first"); // the same green notice is not said again
    EXPECT_EQ(prompt.status, "marker");
    main.sayBriefly("second");
    EXPECT_EQ(prompt.status, "second");
    // The first clearing finds "second" and leaves it; the second clears it.
    ASSERT_TRUE(pumpUntil([&bar] { return bar.statusText.isEmpty(); }, 15000));
    EXPECT_EQ(prompt.status, "");
    EXPECT_FALSE(prompt.showDot);
    EXPECT_EQ(bar.statusColour, theme::green);
}

TEST_F(MainComponentHubTest, BadgesFollowTheRoutingOfTheShownBank)
{
    MainComponent main(rig);
    auto& inputs = rig.inputMatrix;
    inputs.setDeviceInputCount(4);
    inputs.links[9].follows = false;
    inputs.links[9].source = {0, true};
    inputs.links[10].follows = false;
    inputs.links[10].source = {2, false};
    inputs.setDefaultSource({1, false}); // re-resolves; player 1 follows it: no badge
    rig.midiMatrix.routes[9].set(10);
    rig.midiMatrix.routes[11].set(32 + 0);
    main.refreshInputBadges();
    EXPECT_EQ(main.strips[1]->inputTag, "");
    main.bindBank(1);
    EXPECT_EQ(main.strips[1]->inputTag, "A1+2");
    EXPECT_EQ(main.strips[1]->midiTag, "M10");
    EXPECT_EQ(main.strips[2]->inputTag, "A3");
    EXPECT_EQ(main.strips[3]->midiTag, "M*");
    EXPECT_EQ(main.strips[0]->inputTag, "");
    main.bindBank(0);
    EXPECT_EQ(main.strips[1]->midiTag, "");
}

TEST_F(MainComponentHubTest, LayoutAndTheWindowWideHelpers)
{
    MainComponent main(rig);
    main.setSize(1100, 640);
    jorv::ui::hub::LayoutIn in;
    in.width = 1100;
    in.height = 640;
    in.editWordWidth = MainComponent::editWordWidth();
    const auto expected = jorv::ui::hub::layOut(in);
    EXPECT_EQ(main.masterBar->getBounds(), juce::Rectangle<int>(0, 0, 1100, 52));
    EXPECT_EQ(main.drawerTab->getBounds(), expected.editTab);
    EXPECT_EQ(main.masterFxBar->getBounds(), expected.masterFx);
    for (std::size_t s = 0; s < 8; ++s)
        EXPECT_EQ(main.strips[s]->getBounds(), expected.strips[s]) << s;
    EXPECT_EQ(main.mapOverlay->getBounds(), main.getLocalBounds());
    EXPECT_GT(MainComponent::editWordWidth(), 0);

    // The scrim closes the open EQ panel and the more panel; a key with no callback goes on.
    main.masterFxBar->eqOpen = 1;
    main.masterFxBar->moreOpen = 0;
    main.eqScrim.mouseDown(
        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
            &main.eqScrim, &main.eqScrim, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ(main.masterFxBar->eqOpen, -1);
    EXPECT_EQ(main.masterFxBar->moreOpen, -1);
    MainComponent::WindowInput bare;
    EXPECT_FALSE(bare.keyPressed(juce::KeyPress('a'), nullptr));
}

TEST_F(MainComponentHubTest, CrashedRunsBackupIsOfferedKeptWholeAndSetAside)
{
    crashedRun("not a project: the restore fails");
    ScopedEnv period("JORV_AUTOSAVE_SECS", "1");
    MainComponent main(rig);
    ASSERT_NE(main.recoveryBar, nullptr);
    EXPECT_TRUE(main.recoveryBar->isVisible());
    EXPECT_TRUE(log().contains("recovery: offering last run's autosave"));
    EXPECT_EQ(main.ticks.autosaveTicks, 120);
    EXPECT_EQ(main.recoveryBar->getBounds(), juce::Rectangle<int>(0, 52, 1420, 34));
    EXPECT_EQ(main.recoveryFlow->offered, recovery::offeredFile());
    EXPECT_FALSE(recovery::autosaveFile().exists()); // this run's autosave cannot write over it

    // A restore that does not go through keeps the offer open, and the backup with it.
    juce::String warned;
    main.dialogs.warn = [&warned](const juce::String& title, const juce::String&) { warned = title; };
    main.recoveryBar->restore.onClick();
    EXPECT_EQ(warned, "Could not open");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_NE(main.recoveryBar, nullptr);
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), "not a project: the restore fails");

    main.recoveryBar->startFresh.onClick();
    EXPECT_NE(main.recoveryBar, nullptr); // removed on a later turn, not inside its own click
    EXPECT_TRUE(pumpUntil([&main] { return main.recoveryBar == nullptr; }));
    EXPECT_TRUE(log().contains("recovery: declined, snapshot set aside"));
    EXPECT_EQ(recovery::declinedFile().loadFileAsString(), "not a project: the restore fails");
    EXPECT_FALSE(recovery::offeredFile().exists());
    EXPECT_EQ(main.strips[0]->getY(), 52); // laid out again without the bar
}

TEST_F(MainComponentHubTest, RestoreHookZeroKeepsTheBackupOnOfferForALaterStart)
{
    crashedRun("kept for later");
    {
        ScopedEnv restore("JORV_RESTORE", "0");
        ScopedEnv period("JORV_AUTOSAVE_SECS", "1");
        MainComponent main(rig);
        EXPECT_EQ(main.recoveryBar, nullptr);
        rig.engine.players[0]->pitchSemitones.set(3.0f); // work of this run's own, autosaved
        tick(main, 120);
        EXPECT_TRUE(recovery::autosaveFile().existsAsFile());
        EXPECT_EQ(recovery::offeredFile().loadFileAsString(), "kept for later");
    }
    EXPECT_FALSE(log().contains("recovery: offering"));
    // That run ended in order without an answer: the backup is offered again, and that run's
    // own autosave is set aside.
    {
        MainComponent main(rig);
        ASSERT_NE(main.recoveryBar, nullptr);
        EXPECT_EQ(main.recoveryFlow->offered, recovery::offeredFile());
        EXPECT_EQ(recovery::offeredFile().loadFileAsString(), "kept for later");
        jorv::SessionData own;
        juce::String error;
        ASSERT_TRUE(jorv::ui::SessionFile::load(recovery::previousFile(), own, error, nullptr, nullptr)) << error;
        EXPECT_EQ(own.players.at(0).pitchSemitones, 3.0f);
    }
    EXPECT_TRUE(log().contains("recovery: offering last run's autosave"));
}

TEST_F(MainComponentHubTest, SaveToHookLeavesTwoStatesOneStepApart)
{
    const juce::File target = home.home().getChildFile("new folder/hooked.jorv");
    target.getParentDirectory().createDirectory();
    ScopedEnv save("JORV_SAVE_TO", target.getFullPathName().toRawUTF8());
    MainComponent main(rig);
    jorv::SessionData now, before;
    juce::String error;
    ASSERT_TRUE(jorv::ui::SessionFile::load(target, now, error, nullptr, nullptr)) << error;
    ASSERT_TRUE(jorv::ui::SessionFile::load(target.withFileExtension("jorv.bak"), before, error, nullptr, nullptr))
        << error;
    ASSERT_FALSE(now.players.empty());
    EXPECT_FLOAT_EQ(now.players[0].pitchSemitones, before.players[0].pitchSemitones + 1.0f);
    EXPECT_FLOAT_EQ(rig.engine.players[0]->pitchSemitones.get(), 1.0f);
}

TEST_F(MainComponentHubTest, UpdateCheckAtOnceOnlyWhenAsked)
{
    {
        ScopedEnv check("JORV_CHECK_UPDATES", ""); // the empty value counts
        MainComponent main(rig);
        EXPECT_EQ(updateStarts, 1);
        EXPECT_TRUE(checkedNow);
    }
    rig.plugin = true;
    ScopedEnv check("JORV_CHECK_UPDATES", "1");
    MainComponent plugin(rig);
    EXPECT_EQ(updateStarts, 1); // a plug-in starts no update check
}

TEST_F(MainComponentHubTest, DeferredActionsDoNothingOnceTheWindowIsGone)
{
    {
        ScopedEnv script("JORV_SHORTCUT", "wait=30,stab,wait=30,esc");
        ScopedEnv click("JORV_MAP_CLICK", "0.5,0.5");
        ScopedEnv mode("JORV_MAP_MODE", "1");
        auto main = std::make_unique<MainComponent>(rig);
        main->sayBriefly("going");
        main.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    SUCCEED();
}

} // namespace
